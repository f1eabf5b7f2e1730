/*
 * Finds loops that fetch by index what the loop could hand over directly, and loops that iterate a
 * set display. The four index checks share one path: syntax and inference narrow down what the
 * loop iterates, the Subscript nodes of its body or whole comprehension are collected, and each is
 * matched against the loop's names and the text of the iterated object. The enumerate and dict-key
 * checks settle on the first matching subscript and report the loop. The two lookup checks report
 * the subscripts themselves, and hold their findings back while the body contains another loop,
 * since a later write can still cancel them.
 */
#include "pycheckers/refactoring/loops.h"

#include <optional>
#include <string>
#include <vector>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/subtree_nodes.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/checker.h"
#include "pycheckers/refactoring/nodes.h"
#include "pycheckers/refactoring/queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

const Node& node_at(const ModuleGraph& graph, ModId m, NodeId n) {
    return module_tree(graph, m).node(n);
}

// The positional arguments of a call (starred ones included).
NodeList positional_args(const ModuleGraph& graph, ModId m, NodeId call) {
    return node_at(graph, m, call).as<nodes::Call>().args;
}

// The statements of a For body, or every child of a comprehension clause's owner.
std::vector<NodeId> loop_children(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind == K::For)
        return node.as<nodes::For>().body;
    // A comprehension clause has no body of its own, so the search goes one level up to the
    // comprehension that owns it. In `[d[k] for k, v in d.items() if d[k]]` the children then
    // cover both the element and the clause with its condition. A clause without an owner in the
    // same module gives an empty list, so the lookup checks find nothing.
    const std::optional<GNode> parent = node_parent(graph, {m, n});
    if (!parent || parent->m != m)
        return {};
    std::vector<NodeId> children;
    for_each_child(tree, parent->n, [&](NodeId child) { children.push_back(child); });
    return children;
}

// Stops at the first node of a wanted kind and leaves the remaining roots unvisited; the roots
// count too, so a body statement that is itself a While is found. An empty list of roots gives
// false.
bool any_subtree_has_kind(const ModuleGraph& graph, ModId m, std::span<const NodeId> roots,
                          KindSet wanted) {
    const Tree& tree = module_tree(graph, m);
    for (NodeId root : roots) {
        // The walk's result is negated because a callback that returns Stop makes it come back
        // false, which here means that a node was found.
        const bool found = !walk_subtree(tree, root, [&](NodeId at) {
            return wanted.has(tree.node(at).kind) ? WalkStep::Stop : WalkStep::Descend;
        });
        if (found)
            return true;
    }
    return false;
}

// Looks for loop statements only. Comprehension clauses are not among the kinds, so a
// comprehension inside a For body does not count as a nested loop and does not delay the reports.
bool any_subtree_has_loop(const ModuleGraph& graph, ModId m, std::span<const NodeId> roots) {
    return any_subtree_has_kind(graph, m, roots, kinds({K::For, K::AsyncFor, K::While}));
}

// Matches If statements, not conditional expressions, which are a different kind of node in
// Python's syntax tree.
bool any_subtree_has_if(const ModuleGraph& graph, ModId m, std::span<const NodeId> roots) {
    return any_subtree_has_kind(graph, m, roots, kinds({K::If}));
}

// The Subscript nodes of the roots' subtrees, root by root, each in pre-order.
std::vector<GNode> subscripts_of(const ModuleGraph& graph, ModId m, std::span<const NodeId> roots) {
    std::vector<GNode> found;
    for (NodeId root : roots) {
        std::vector<GNode> more = collect_subtree_subscripts(graph, m, root);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// Whether the node, climbed through enclosing List and Tuple displays, is a target
// of an Assign or AugAssign.
bool is_part_of_assignment_target(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> parent = node_parent(graph, node);
    while (parent) {
        const K k = graph_node(graph, *parent).kind;
        if (k != K::List && k != K::Tuple)
            break;
        // The node moves up together with its parent, so that the test below compares the
        // outermost display. For `a, (b, d[k]) = v` it ends on the outer Tuple, which is the
        // Assign's target. For `x = [d[k]]` it ends on the List, which is the assigned value and
        // no target, so the answer is false.
        node = *parent;
        parent = node_parent(graph, node);
    }
    if (!parent)
        return false;
    const Node& p = graph_node(graph, *parent);
    if (p.kind == K::Assign) {
        // An Assign can have several targets, as in `a = d[k] = v`, and a match with one of them
        // is enough.
        for (NodeId t : p.as<nodes::Assign>().targets)
            if (parent->m == node.m && t == node.n)
                return true;
        return false;
    }
    return p.kind == K::AugAssign && parent->m == node.m &&
           p.as<nodes::AugAssign>().target == node.n;
}

// Looks at the direct parent only, so `del d[k]` counts while a subscript deeper inside the
// deleted expression, such as `d[k]` in `del d[k][0]`, does not.
bool parent_is_delete(const ModuleGraph& graph, GNode node) {
    const std::optional<GNode> parent = node_parent(graph, node);
    return parent && graph_node(graph, *parent).kind == K::Delete;
}

// Whether the name is bound again after the loop's header line.
bool rebound_after(ModuleGraph& graph, ModId m, NodeId at, std::string_view name,
                   std::uint32_t loop_line) {
    const std::optional<std::uint32_t> line = last_definition_line(graph, m, at, name);
    return line && *line > loop_line;
}

// The constant an enumerate start stands for: a unary operation's Const operand (its
// operator ignored), a Const, or the single inferred constant.
std::optional<ConstValue> start_constant(CheckerCtx& ctx, GNode arg) {
    const Node& node = graph_node(ctx.graph, arg);
    // The unary case comes before inference, so `-1` yields 1. That is enough for the caller,
    // which only asks whether the start is zero, and a minus sign does not change the answer.
    if (node.kind == K::UnaryOp) {
        const Node& operand = node_at(ctx.graph, arg.m, node.as<nodes::UnaryOp>().operand);
        if (operand.kind != K::Const)
            return std::nullopt;
        return operand.as<nodes::Const>().value;
    }
    if (node.kind == K::Const)
        return node.as<nodes::Const>().value;
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, arg);
    if (!v)
        return std::nullopt;
    return value_constant(ctx.graph, *v);
}

// Tells whether the index is shifted away from the real position. A start that is absent, or whose
// constant cannot be determined, counts as no start, so the check goes on. `enumerate(xs, 1)`
// gives true, `enumerate(xs, 0)` and `start=False` give false, and a constant that is neither
// bool, integer nor float gives true.
bool enumerate_has_start(CheckerCtx& ctx, ModId m, NodeId call) {
    const std::optional<GNode> arg = call_argument(ctx.graph, m, call, 1, "start");
    if (!arg)
        return false;
    const std::optional<ConstValue> c = start_constant(ctx, *arg);
    if (!c)
        return false;
    if (const bool* b = std::get_if<bool>(&c->data))
        return *b;
    if (const auto* i = std::get_if<std::int64_t>(&c->data))
        return *i != 0;
    if (const double* f = std::get_if<double>(&c->data))
        return !(*f == 0.0);
    return true;
}

// Turns the key's text into the value's text for a loop over pairs: `item[0]` becomes `item[1]`.
// Searching from the end leaves digits in the name alone, so `p0[0]` becomes `p0[1]`. Text without
// a zero comes back unchanged, which happens when the index is a name that only stands for zero.
std::string replace_last_zero_with_one(std::string text) {
    const std::size_t at = text.rfind('0');
    if (at != std::string::npos)
        text[at] = '1';
    return text;
}

// Whether the slice of a subscript `d[item[0]]` stands for zero.
bool slice_stands_for_zero(CheckerCtx& ctx, GNode slice) {
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, slice);
    if (!v)
        return false;
    // Inference can give back either a reference to a literal in the source or a computed
    // constant, and both have to be recognised. A computed constant passes only as an integer
    // zero.
    if (v->kind() == ValueKind::NodeRef)
        return graph_node(ctx.graph, v->node()).kind == K::Const &&
               const_equals_zero(ctx.graph, v->node().m, v->node().n);
    if (v->kind() != ValueKind::Const)
        return false;
    const auto* i = std::get_if<std::int64_t>(&v->constant()->data);
    return i && *i == 0;
}

// A finding held back until the whole body has been scanned, with the text that fills in its
// message.
struct PendingLookup {
    GNode subscript;
    std::string argument;
};

// Reports in the order in which the findings were collected, which is the order of the subscript
// search.
void report_lookups(CheckerCtx& ctx, MsgIndex msgid, const std::vector<PendingLookup>& found) {
    for (const PendingLookup& p : found)
        report(ctx, msgid, p.subscript, Where::Reported, {p.argument});
}

// The argument of R1733 for one subscript of an items() loop; none passes it over.
std::optional<std::string> dict_lookup_argument(CheckerCtx& ctx, ModId m, NodeId loop,
                                                bool is_for_statement, GNode sub,
                                                std::string_view dict_text) {
    const nodes::Subscript s = graph_node(ctx.graph, sub).as<nodes::Subscript>();
    // The target is dereferenced unchecked, so this may only be called for a node that has a loop
    // target; the caller has already obtained an iterated expression from the same node.
    const GNode target = *loop_target_node(ctx.graph, m, loop);
    const std::uint32_t loop_line = node_lineno(ctx.graph, {m, loop});
    const K slice_kind = node_at(ctx.graph, m, s.slice).kind;
    // First shape, `for k, v in d.items()` with `d[k]`: the slice must be the first target name,
    // and the suggestion is the source text of the second target, here `v`. The dict is matched by
    // source text, so the same dict reached through another name is passed over.
    if (slice_kind == K::Name) {
        const Node& t = graph_node(ctx.graph, target);
        if (t.kind != K::Tuple)
            return std::nullopt;
        const NodeList elts = t.as<nodes::Elts>().elts;
        if (elts.size() < 2)
            return std::nullopt;
        const std::optional<std::string> key = assign_name_string(ctx.graph, m, elts[0]);
        if (!key || name_node_string(ctx.graph, m, s.slice) != *key ||
            node_source_text(ctx.graph, {m, s.value}) != dict_text)
            return std::nullopt;
        // If the key was rebound inside the body, `d[k]` may no longer be the value the loop
        // handed over. A comprehension clause skips this test.
        if (is_for_statement && rebound_after(ctx.graph, m, s.slice, *key, loop_line))
            return std::nullopt;
        return node_source_text(ctx.graph, {m, elts[1]});
    }
    // Second shape, `for item in d.items()` with `d[item[0]]`: the target is one plain name and
    // the slice is itself a subscript of that name. The index must stand for zero, the key's place
    // in the pair, and the suggestion becomes `item[1]`.
    if (slice_kind != K::Subscript)
        return std::nullopt;
    const nodes::Subscript key = node_at(ctx.graph, m, s.slice).as<nodes::Subscript>();
    const std::optional<std::string> item = assign_name_string(ctx.graph, m, target.n);
    if (!item || name_node_string(ctx.graph, m, key.value) != *item ||
        node_source_text(ctx.graph, {m, s.value}) != dict_text)
        return std::nullopt;
    if (is_for_statement && rebound_after(ctx.graph, m, key.value, *item, loop_line))
        return std::nullopt;
    if (!slice_stands_for_zero(ctx, {m, key.slice}))
        return std::nullopt;
    return replace_last_zero_with_one(node_source_text(ctx.graph, {m, s.slice}));
}

// The subscripts of a For body whose value and slice are checked by C0200 and C0206.
std::vector<GNode> body_subscripts(const ModuleGraph& graph, ModId m, NodeId loop) {
    return subscripts_of(graph, m, node_at(graph, m, loop).as<nodes::For>().body);
}

} // namespace

// The name is compared with that of the inferred definition, not with the spelling at the node, so
// an alias that inference resolves to the builtin is accepted. A failed inference gives false.
bool is_builtin_named(ModuleGraph& graph, CheckerCache& cache, ModId m, NodeId n,
                      std::string_view name) {
    const std::optional<Value> v = infer_single_value_cached(graph, cache, {m, n});
    if (!v || !is_builtins_value(graph, *v) || v->kind() != ValueKind::NodeRef)
        return false;
    return node_name_string(graph, v->node()) == name;
}

// Recurses only into Set displays that are direct elements: `{1, {*a}}` gives true, while
// `{(*a,)}` gives false because Tuple is not followed.
bool set_has_starred_element(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = node_at(graph, m, n);
    if (node.kind != K::Set)
        return false;
    for (NodeId e : node.as<nodes::Elts>().elts) {
        const K k = node_at(graph, m, e).kind;
        if (k == K::Starred || (k == K::Set && set_has_starred_element(graph, m, e)))
            return true;
    }
    return false;
}

// Matches `for i in range(len(x))` and `range(0, len(x))` whose body contains `x[i]`, and reports
// the loop once, however many subscripts match. The object must be a Name or an Attribute and the
// target a plain name.
void check_consider_using_enumerate(CheckerCtx& ctx, ModId m, NodeId n) {
    if (node_at(ctx.graph, m, n).kind != K::For)
        return;
    const nodes::For& loop = node_at(ctx.graph, m, n).as<nodes::For>();
    const NodeId iter = loop.iter, target = loop.target;
    if (node_at(ctx.graph, m, iter).kind != K::Call)
        return;
    const NodeList args = positional_args(ctx.graph, m, iter);
    if (args.empty() || args.size() > 2)
        return;
    if (!is_builtin_named(ctx.graph, ctx.cache, m,
                          node_at(ctx.graph, m, iter).as<nodes::Call>().func, "range"))
        return;
    // With two arguments the first must be zero, or the index would not start at the first
    // element. A third argument was already turned away above, so the `len` call is the last
    // argument in both accepted forms.
    if (args.size() == 2 && !const_equals_zero(ctx.graph, m, args[0]))
        return;
    const NodeId len_call = args.back();
    if (node_at(ctx.graph, m, len_call).kind != K::Call)
        return;
    const NodeList len_args = positional_args(ctx.graph, m, len_call);
    if (len_args.size() != 1 ||
        !is_builtin_named(ctx.graph, ctx.cache, m,
                          node_at(ctx.graph, m, len_call).as<nodes::Call>().func, "len"))
        return;
    const NodeId object = len_args[0];
    const K object_kind = node_at(ctx.graph, m, object).kind;
    if (object_kind != K::Name && object_kind != K::Attribute)
        return;
    // Inside `__iter__`, `enumerate(self)` would call `__iter__` again and recurse, so a loop over
    // `self` there is exempt.
    const GNode scope = node_scope(ctx.graph, {m, n});
    if (name_node_string(ctx.graph, m, object) == "self" &&
        function_def_name(ctx.graph, scope.m, scope.n) == "__iter__")
        return;
    const std::optional<std::string> var = assign_name_string(ctx.graph, m, target);
    if (!var)
        return;
    const auto object_name = object_kind == K::Name ? name_node_string(ctx.graph, m, object)
                                                    : attribute_attr_string(ctx.graph, m, object);
    for (GNode sub : body_subscripts(ctx.graph, m, n)) {
        const nodes::Subscript& s = graph_node(ctx.graph, sub).as<nodes::Subscript>();
        if (node_at(ctx.graph, sub.m, s.value).kind != object_kind ||
            node_at(ctx.graph, sub.m, s.slice).kind != K::Name)
            continue;
        // A subscript in another scope, such as a nested function, may use names that are bound
        // differently there, so it does not count.
        if (node_scope(ctx.graph, {sub.m, s.value}) != scope)
            continue;
        if (name_node_string(ctx.graph, sub.m, s.slice) != *var)
            continue;
        const auto value_name = object_kind == K::Name
                                    ? name_node_string(ctx.graph, sub.m, s.value)
                                    : attribute_attr_string(ctx.graph, sub.m, s.value);
        if (value_name != object_name)
            continue;
        report(ctx, msg::consider_using_enumerate, {m, n}, Where::Reported);
        return;
    }
}

// Matches `for k in d` whose body reads `d[k]`. The first subscript that passes all the filters
// settles the outcome, whether it is a read or a write.
void check_for_dict_items(CheckerCtx& ctx, ModId m, NodeId n) {
    if (node_at(ctx.graph, m, n).kind != K::For)
        return;
    const NodeId iter = node_at(ctx.graph, m, n).as<nodes::For>().iter;
    const std::optional<std::string> dict = iterating_dict_name(ctx.graph, ctx.cache, m, iter);
    if (!dict)
        return;
    const std::optional<std::string> var =
        assign_name_string(ctx.graph, m, node_at(ctx.graph, m, n).as<nodes::For>().target);
    if (!var)
        return;
    const std::uint32_t loop_line = node_lineno(ctx.graph, {m, n});
    for (GNode sub : body_subscripts(ctx.graph, m, n)) {
        const nodes::Subscript s = graph_node(ctx.graph, sub).as<nodes::Subscript>();
        const K value_kind = node_at(ctx.graph, sub.m, s.value).kind;
        if (value_kind != K::Name && value_kind != K::Attribute)
            continue;
        if (name_node_string(ctx.graph, sub.m, s.slice) != *var)
            continue;
        if (node_source_text(ctx.graph, {sub.m, s.value}) != *dict)
            continue;
        if (rebound_after(ctx.graph, sub.m, s.slice, *var, loop_line))
            continue;
        const std::optional<GNode> parent = node_parent(ctx.graph, sub);
        if (!parent)
            continue;
        const Node& p = graph_node(ctx.graph, *parent);
        // A subscript that is deleted or assigned to needs the dict itself, so no `items()` value
        // could replace it. As the check returns either way, a body that begins with `d[k] = 0` is
        // not reported even if it reads `d[k]` afterwards.
        bool written = p.kind == K::Delete;
        if (p.kind == K::Assign)
            for (NodeId t : p.as<nodes::Assign>().targets)
                written = written || (parent->m == sub.m && t == sub.n);
        if (p.kind == K::AugAssign)
            written = parent->m == sub.m && p.as<nodes::AugAssign>().target == sub.n;
        if (!written)
            report(ctx, msg::consider_using_dict_items, {m, n}, Where::Reported);
        return;
    }
}

// Reports the set display, not the loop. A display with a starred element is left alone.
void check_set_literal_iteration(CheckerCtx& ctx, ModId m, NodeId n) {
    const std::optional<GNode> iter = loop_iter_node(ctx.graph, m, n);
    if (!iter || graph_node(ctx.graph, *iter).kind != K::Set)
        return;
    if (set_has_starred_element(ctx.graph, iter->m, iter->n))
        return;
    report(ctx, msg::use_sequence_for_iteration, *iter, Where::Reported);
}

// Handles loops over `x.items()` where `items` is inferred to be a bound method, and reports each
// subscript that fetches the value the loop already hands over.
void check_unnecessary_dict_index_lookup(CheckerCtx& ctx, ModId m, NodeId n,
                                         bool is_for_statement) {
    const std::optional<GNode> iter = loop_iter_node(ctx.graph, m, n);
    if (!iter || graph_node(ctx.graph, *iter).kind != K::Call)
        return;
    const NodeId func = graph_node(ctx.graph, *iter).as<nodes::Call>().func;
    if (attribute_attr_string(ctx.graph, m, func) != "items")
        return;
    const std::optional<Value> method = infer_single_value_cached(ctx.graph, ctx.cache, {m, func});
    if (!method || method->kind() != ValueKind::BoundMethod)
        return;
    const std::string dict_text =
        node_source_text(ctx.graph, {m, node_at(ctx.graph, m, func).as<nodes::Attribute>().value});
    const std::vector<NodeId> children = loop_children(ctx.graph, m, n);
    const bool nested_loops = any_subtree_has_loop(ctx.graph, m, children);
    std::vector<PendingLookup> pending;
    for (GNode sub : subscripts_of(ctx.graph, m, children)) {
        const NodeId value = graph_node(ctx.graph, sub).as<nodes::Subscript>().value;
        const K value_kind = node_at(ctx.graph, sub.m, value).kind;
        if (value_kind != K::Name && value_kind != K::Attribute)
            continue;
        // A written or deleted subscript ends the whole check, even if it belongs to another
        // object, as long as its value is a Name or Attribute. Pending findings are dropped with
        // it, while those already reported stay. The assignment test applies only to For
        // statements, since a comprehension cannot hold an assignment statement.
        if ((is_for_statement && is_part_of_assignment_target(ctx.graph, sub)) ||
            parent_is_delete(ctx.graph, sub))
            return;
        std::optional<std::string> argument =
            dict_lookup_argument(ctx, m, n, is_for_statement, sub, dict_text);
        if (!argument)
            continue;
        // In a body with an inner loop, a write further down can run before this lookup is reached
        // again, so the finding waits until the scan has finished without meeting one.
        if (nested_loops)
            pending.push_back({sub, std::move(*argument)});
        else
            report(ctx, msg::unnecessary_dict_index_lookup, sub, Where::Reported, {*argument});
    }
    report_lookups(ctx, msg::unnecessary_dict_index_lookup, pending);
}

// Matches `for i, x in enumerate(xs)` where `xs[i]` is fetched although `x` already holds it. The
// callee is recognised by its spelled name, and the sequence must be a plain name.
void check_unnecessary_list_index_lookup(CheckerCtx& ctx, ModId m, NodeId n) {
    const std::optional<GNode> iter = loop_iter_node(ctx.graph, m, n);
    if (!iter || graph_node(ctx.graph, *iter).kind != K::Call)
        return;
    const bool is_for_statement = node_at(ctx.graph, m, n).kind == K::For;
    const NodeId func = graph_node(ctx.graph, *iter).as<nodes::Call>().func;
    if (name_node_string(ctx.graph, m, func) != "enumerate")
        return;
    std::optional<GNode> seq = call_argument(ctx.graph, m, iter->n, 0, "iterable");
    if (!seq)
        seq = unpacked_dict_argument(ctx, m, iter->n, "iterable");
    if (!seq)
        return;
    const std::optional<std::string> seq_name = name_node_string(ctx.graph, seq->m, seq->n);
    if (!seq_name)
        return;
    const GNode target = *loop_target_node(ctx.graph, m, n);
    if (graph_node(ctx.graph, target).kind != K::Tuple)
        return;
    const NodeList elts = graph_node(ctx.graph, target).as<nodes::Elts>().elts;
    if (elts.size() < 2)
        return;
    const std::optional<std::string> index = assign_name_string(ctx.graph, m, elts[0]);
    const std::optional<std::string> element = assign_name_string(ctx.graph, m, elts[1]);
    if (!index || !element)
        return;
    // A shifted index points at a different element: for `enumerate(xs, 1)` over `[a, b]` the
    // first pass has index 1 and element `a`, while `xs[1]` is `b`.
    if (enumerate_has_start(ctx, m, iter->n))
        return;
    const std::vector<NodeId> children = loop_children(ctx.graph, m, n);
    const bool nested_loops = any_subtree_has_loop(ctx.graph, m, children);
    const bool has_ifs = any_subtree_has_if(ctx.graph, m, children);
    const std::uint32_t loop_line = node_lineno(ctx.graph, {m, n});
    std::vector<PendingLookup> pending;
    for (GNode sub : subscripts_of(ctx.graph, m, children)) {
        if ((is_for_statement && is_part_of_assignment_target(ctx.graph, sub)) ||
            parent_is_delete(ctx.graph, sub))
            return;
        const nodes::Subscript s = graph_node(ctx.graph, sub).as<nodes::Subscript>();
        if (name_node_string(ctx.graph, sub.m, s.slice) != *index ||
            node_source_text(ctx.graph, {sub.m, s.value}) != *seq_name)
            continue;
        // Both names must still hold what the header gave them: a rebound index selects another
        // element, and a rebound element is no longer a substitute for `xs[i]`.
        if (is_for_statement && (rebound_after(ctx.graph, sub.m, s.slice, *index, loop_line) ||
                                 rebound_after(ctx.graph, sub.m, s.slice, *element, loop_line)))
            continue;
        // An If in the body suppresses the direct report. Findings in a body with an inner loop
        // are collected regardless of it and reported after the scan.
        if (nested_loops)
            pending.push_back({sub, *element});
        else if (!has_ifs)
            report(ctx, msg::unnecessary_list_index_lookup, sub, Where::Reported, {*element});
    }
    report_lookups(ctx, msg::unnecessary_list_index_lookup, pending);
}

} // namespace vexorin
