/*
 * Judges one name use at a time by looking up its definitions and testing where they sit in the
 * syntax tree. The loop-variable check narrows the definitions to a single loop binding, drops
 * uses that the binding's position or the loop's `else` already explains, and only then infers the
 * iterated value to see whether it may be empty. The closure check asks instead whether the use's
 * function is created inside the loop that binds the name. Both take their definitions from the
 * same cached lookup and give up when it yields no nodes. Inference comes last because the tree
 * tests settle most uses without it.
 */
#include "pycheckers/variables/loops.h"

#include <algorithm>
#include <span>

#include "platform/small_vec.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using namespace vars;

// A use is reached by a few definitions: the usual counts stand in place.
using DefinitionNodes = SmallVec<GNode, 8>;

// Definitions that carry no node are dropped, so the result can be empty even though the lookup
// found something. `scope` may be null; otherwise it is written before the filtering and is set
// even for an empty result.
DefinitionNodes lookup_nodes(ModuleGraph& graph, GNode use, SymId name, GNode* scope) {
    LookupResultRef found = cached_name_lookup(graph, use.m, use.n, name);
    if (scope)
        *scope = found->scope;
    DefinitionNodes defs;
    for (const Definition& d : found->definitions)
        if (const GNode* g = d.as_node())
            defs.push_back(*g);
    return defs;
}

bool is_scope_function(const ModuleGraph& graph, GNode scope) {
    const NodeKind k = kind_of(graph, scope);
    return is_function_kind(k) || k == NodeKind::Lambda;
}

// Whether the use sits in a function (or lambda) that itself holds the scope of
// one of the definitions.
bool bound_in_use_function(const ModuleGraph& graph, GNode use, std::span<const GNode> defs) {
    // `node_within` takes the enclosing node first, so this asks whether a definition's scope
    // contains the function the use sits in. A use at module or class level answers false.
    const GNode use_scope = node_scope(graph, use);
    if (!is_scope_function(graph, use_scope))
        return false;
    return std::any_of(defs.begin(), defs.end(), [&](GNode d) {
        return node_within(graph, node_scope(graph, d), use_scope);
    });
}

// The loop bindings that may reach the use from after their loop.
std::vector<GNode> candidate_loop_bindings(const ModuleGraph& graph, GNode use,
                                           std::span<const GNode> defs) {
    std::vector<GNode> kept;
    // `defs` must not be empty; the caller returns early in that case.
    const GNode d0 = defs.front();
    const std::optional<GNode> p0 = node_lookup::node_parent(graph, d0);
    const bool root_parent = p0 && *p0 == GNode{d0.m, 0} && node_within(graph, *p0, use);
    // The first definition is dropped when its own statement encloses the use. For `for i in xs:
    // print(i)` the For holds the use, so `i` is skipped; for a `print(i)` after the loop it does
    // not, and the binding is kept.
    const bool skip0 = root_parent || node_is_statement(graph, d0) ||
                       (p0 && kind_of(graph, *p0) != NodeKind::Module &&
                        node_within(graph, statement_of_node(graph, d0), use));
    if (!skip0)
        kept.push_back(d0);
    for (std::size_t i = 1; i < defs.size(); ++i) {
        const GNode prev = defs[i - 1], d = defs[i];
        const std::optional<GNode> ps = enclosing_statement(graph, prev);
        if (!ps)
            continue;
        // A definition nested in the previous one's statement, such as a rebinding in the loop
        // body, adds no separate candidate. The loop's `else` is the exception, since it runs
        // after the iteration has finished.
        if (node_within(graph, *ps, d)) {
            const Node& s = node_lookup::graph_node(graph, *ps);
            if (s.kind == NodeKind::For &&
                in_statements(graph, s.as<nodes::For>().orelse, ps->m, d))
                kept.push_back(d);
        } else {
            kept.push_back(d);
        }
    }
    return kept;
}

bool is_never_type_name(std::string_view q) {
    return q == "typing.Never" || q == "typing.NoReturn" || q == "typing._SpecialForm" ||
           q == "typing_extensions.Never" || q == "typing_extensions.NoReturn";
}

// An `else` statement of the loop that leaves before the use can be reached.
bool orelse_leaves(CheckerCtx& ctx, std::span<const NodeId> orelse, ModId m) {
    ModuleGraph& graph = ctx.graph;
    // Only the direct statements of the `else` are examined, so a `return` nested in an `if` there
    // does not count.
    for (NodeId e : orelse) {
        const Node& node = node_lookup::graph_node(graph, {m, e});
        switch (node.kind) {
        case NodeKind::Return:
        case NodeKind::Raise:
        case NodeKind::Break:
        case NodeKind::Continue:
            return true;
        case NodeKind::Expr: {
            const GNode value{m, node.as<nodes::Value>().value};
            // These breaks leave the switch only; the search goes on with the next `else`
            // statement.
            if (kind_of(graph, value) != NodeKind::Call)
                break;
            const GNode func{m, node_lookup::graph_node(graph, value).as<nodes::Call>().func};
            std::optional<Value> c = infer_single_value_cached(graph, ctx.cache, func);
            if (!c || c->kind() != ValueKind::NodeRef || !is_function(graph, c->node()))
                break;
            const OptNodeId returns =
                node_lookup::graph_node(graph, c->node()).as<nodes::FunctionDef>().returns;
            if (!returns)
                break;
            // The annotation belongs to the callee, so it is inferred in the callee's module,
            // which may differ from the loop's.
            std::optional<Value> r =
                infer_single_value_cached(graph, ctx.cache, {c->node().m, *returns});
            if (!r)
                break;
            // An annotation such as `NoReturn` may infer to an instance of `typing._SpecialForm`
            // or to a function node with a matching qualified name, so both shapes are tested.
            if ((r->kind() == ValueKind::Instance || r->kind() == ValueKind::ExceptionInstance) &&
                value_type_name(graph, *r) == "typing._SpecialForm")
                return true;
            if (r->kind() == ValueKind::NodeRef && is_function(graph, r->node()) &&
                is_never_type_name(node_qualified_name(graph, r->node())))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

bool walrus_in_comprehension_local(const ModuleGraph& graph, GNode use, SymId name) {
    // Climbs from the use to a walrus, from there to a comprehension clause, and on to the
    // comprehension that owns it. The name must be local to that comprehension, and the use must
    // share the scope surrounding it.
    auto w = nearest_ancestor(graph, use, [](NodeKind k) { return k == NodeKind::NamedExpr; });
    if (!w)
        return false;
    auto c =
        nearest_ancestor(graph, w->first, [](NodeKind k) { return k == NodeKind::Comprehension; });
    if (!c)
        return false;
    auto cs = nearest_ancestor(graph, c->first, is_comprehension_scope_kind);
    if (!cs)
        return false;
    const std::optional<GNode> parent = node_lookup::node_parent(graph, cs->first);
    return parent && node_scope(graph, *parent) == node_scope(graph, use) &&
           scope_has_local(graph, cs->first, name);
}

// Whether the iterated value may be empty (or cannot be told).
bool may_be_empty(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const Node& node = node_lookup::graph_node(graph, v.node());
        switch (node.kind) {
        case NodeKind::Dict:
            return node.as<nodes::Dict>().items.empty();
        case NodeKind::Set:
        case NodeKind::List:
        case NodeKind::Tuple:
            return node.as<nodes::Elts>().elts.empty();
        // A node that is not a literal display has no countable elements here, so it counts as
        // possibly empty.
        default:
            return true;
        }
    }
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet: {
        std::optional<ValueList> elts = sequence_elements(graph, v);
        return !elts || elts->empty();
    }
    case ValueKind::Dict: {
        std::optional<DictEntries> items = dict_items_of_value(graph, v);
        return !items || items->empty();
    }
    default:
        return true;
    }
}

} // namespace

// Only the callee position counts: a lambda in `(lambda: i)()` matches, one passed as an argument
// does not. The test compares bare node ids, so the caller must check first that both nodes are in
// the same module.
bool is_call_with_func(const ModuleGraph& graph, NodeId callee, GNode node) {
    const Node& n = node_lookup::graph_node(graph, node);
    return n.kind == NodeKind::Call && n.as<nodes::Call>().func == callee;
}

void check_undefined_loop_variable(CheckerCtx& ctx, GNode use, SymId name) {
    if (!ctx.callbacks.enabled(msg::undefined_loop_variable))
        return;
    ModuleGraph& graph = ctx.graph;
    const DefinitionNodes defs = lookup_nodes(graph, use, name, nullptr);
    if (defs.empty())
        return;
    // The tree tests below only read the tree, so the rare loop binding is found
    // before the climbs to every definition's scope.
    const std::vector<GNode> kept = candidate_loop_bindings(graph, use, defs);
    // With `i = 0` ahead of `for i in xs`, neither statement encloses the other, both definitions
    // stay, and the name has a value even if the loop never runs.
    if (kept.size() != 1)
        return;
    const GNode assign = binding_statement(graph, kept.front());
    const NodeKind ak = kind_of(graph, assign);
    if (ak != NodeKind::For && ak != NodeKind::GeneratorExp && ak != NodeKind::Comprehension)
        return;
    // This spares a use inside the same comprehension that binds the name, since both then belong
    // to one statement.
    if (statement_of_node(graph, assign) == statement_of_node(graph, use))
        return;
    if (bound_in_use_function(graph, use, defs))
        return;
    // Comprehension variables do not outlive their comprehension, so the length of the iterable is
    // irrelevant.
    if (ak != NodeKind::For) {
        report(ctx, msg::undefined_loop_variable, use, Where::Own, {name_text(ctx.graph, name)});
        return;
    }
    const nodes::For loop = node_lookup::graph_node(graph, assign).as<nodes::For>();
    if (orelse_leaves(ctx, loop.orelse, assign.m))
        return;
    if (walrus_in_comprehension_local(graph, use, name))
        return;
    FirstValue first = first_value_fresh_context(graph, {assign.m, loop.iter});
    // An iterable that cannot be inferred is treated as one that may be empty.
    if (!first.value || first.error) {
        report(ctx, msg::undefined_loop_variable, use, Where::Own, {name_text(ctx.graph, name)});
        return;
    }
    Value v = *first.value;
    // An `enumerate` object does not reveal its length, so its first argument is judged in its
    // place. For `enumerate([1, 2])`, `v` becomes the two-element list and nothing is reported;
    // for `enumerate([])` the use is reported. Of a conditional expression only the `if` arm is
    // followed.
    if (v.kind() == ValueKind::Instance && value_type_name(graph, v) == "builtins.enumerate") {
        GNode call{assign.m, loop.iter};
        if (kind_of(graph, call) == NodeKind::IfExp)
            call = {call.m, node_lookup::graph_node(graph, call).as<nodes::IfExp>().body};
        const Node& cn = node_lookup::graph_node(graph, call);
        if (cn.kind == NodeKind::Call && !cn.as<nodes::Call>().args.empty()) {
            FirstValue arg =
                first_value_fresh_context(graph, {call.m, cn.as<nodes::Call>().args[0]});
            if (!arg.value || arg.error) {
                report(ctx, msg::undefined_loop_variable, use, Where::Own,
                       {name_text(ctx.graph, name)});
                return;
            }
            v = *arg.value;
        }
    }
    // A range ends the check whatever its arguments are.
    if (v.kind() == ValueKind::Instance && value_type_name(graph, v) == "builtins.range")
        return;
    if (may_be_empty(graph, v))
        report(ctx, msg::undefined_loop_variable, use, Where::Own, {name_text(ctx.graph, name)});
}

void check_cell_var_from_loop(CheckerCtx& ctx, GNode use, SymId name) {
    if (!ctx.callbacks.enabled(msg::cell_var_from_loop))
        return;
    ModuleGraph& graph = ctx.graph;
    GNode f = frame_of_node(graph, use);
    // Parameter defaults are evaluated when the `def` or lambda is executed, in the surrounding
    // frame. The `i` on the right in `lambda i=i: i` is therefore judged against that outer frame.
    if (in_parameter_defaults(graph, use, f))
        if (std::optional<GNode> up = node_lookup::node_parent(graph, f))
            f = frame_of_node(graph, *up);
    // A name local to the function is not a free variable, and code outside a function or lambda
    // captures nothing.
    if (!is_scope_function(graph, f) || scope_has_local(graph, f, name))
        return;
    GNode scope;
    const DefinitionNodes defs = lookup_nodes(graph, use, name, &scope);
    if (defs.empty() || !node_within(graph, scope, f))
        return;
    // The comprehension itself plays the part of the loop here, so no climb to a For is needed.
    if (is_comprehension_scope_kind(kind_of(graph, scope))) {
        report(ctx, msg::cell_var_from_loop, use, Where::Own, {name_text(ctx.graph, name)});
        return;
    }
    // The climb starts at the first definition, so a name assigned in a loop body counts as well
    // as the loop's target. The nearest For decides the outcome, and the climb ends at the scope
    // holding the definition, because a loop around that whole scope is not the one rebinding the
    // name.
    for (std::optional<GNode> at = defs.front(); at; at = node_lookup::node_parent(graph, *at)) {
        if (kind_of(graph, *at) == NodeKind::For) {
            const std::optional<GNode> parent = node_lookup::node_parent(graph, f);
            const std::optional<GNode> stmt = enclosing_statement(graph, f);
            // A function called on the spot reads the variable during the current iteration, and
            // one made in a `return` statement leaves the loop with it, so neither sees a later
            // value.
            if (node_within(graph, *at, f) && parent &&
                !(parent->m == f.m && is_call_with_func(graph, f.n, *parent)) &&
                !kind_is(graph, stmt, NodeKind::Return))
                report(ctx, msg::cell_var_from_loop, use, Where::Own, {name_text(ctx.graph, name)});
            return;
        }
        if (*at == scope)
            return;
    }
}

} // namespace vexorin
