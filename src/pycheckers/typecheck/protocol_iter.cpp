// Iterating, mapping and membership contexts: `for`, `async for`, comprehension
// clauses, `yield from`, `*` and `**` arguments, `in` tests, and `for` loops that
// unpack two names straight from a dictionary.
#include "platform/small_vec.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/typecheck/checker.h"
#include "pycheckers/typecheck/protocol.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/asstr.h"

namespace vexorin {

namespace {

// The renderer's view of the engine: its trees, and parents with the overrides.
class EngineTrees final : public RenderTrees {
  public:
    explicit EngineTrees(const ModuleGraph& graph) : graph_(graph) {}
    const Tree& tree(ModId m) const override { return module_tree(graph_, m); }
    std::optional<GNode> node_parent(ModId m, NodeId n) const override {
        return vexorin::node_parent(graph_, GNode{m, n});
    }

  private:
    // Held by reference, so the graph must outlive this object. expression_text builds it as a
    // temporary for a single rendering.
    const ModuleGraph& graph_;
};

bool is_comprehension_value(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef &&
           is_comprehension_scope_kind(node_kind(graph, v.node()));
}

bool is_function_ref(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, v.node());
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// A missing value and an uninferable one are treated alike: nothing is known, so the checks below
// stay silent.
bool usable(const std::optional<Value>& v) {
    return v && !v->is_uninferable();
}

// A call of a function decorated with the old asyncio coroutine decorator.
bool is_legacy_coroutine_call(CheckerCtx& ctx, GNode expr) {
    ModuleGraph& graph = ctx.graph;
    if (node_kind(graph, expr) != NodeKind::Call)
        return false;
    // Works on the callee, not the call's result: the function expression is inferred, and its
    // definition gives the decorators to look at.
    const GNode func{expr.m, graph_node(graph, expr).as<nodes::Call>().func};
    std::optional<Value> callee = infer_single_value_cached(graph, ctx.cache, func);
    if (!callee || !is_function_ref(graph, *callee))
        return false;
    // Decorators are matched by the function they infer to, not by their spelling, so one imported
    // under another name still counts. A decorator that cannot be inferred is passed over.
    for (GNode decorator : decorator_nodes(graph, callee->node())) {
        std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, decorator);
        if (v && is_function_ref(graph, *v) &&
            value_type_name(graph, *v) ==
                std::optional<std::string>("asyncio.coroutines.coroutine"))
            return true;
    }
    return false;
}

// Counterpart of check_not_iterable for `**` arguments. It likewise stays silent inside abstract
// classes, where the real value may come from a subclass.
void check_mapping_argument(CheckerCtx& ctx, GNode value) {
    ModuleGraph& graph = ctx.graph;
    if (inside_abstract_class(ctx.cache, graph, value))
        return;
    // A dictionary comprehension gives a dictionary by its syntax, so there is nothing to infer.
    if (node_kind(graph, value) == NodeKind::DictComp)
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, value);
    if (!usable(v) || value_supports_protocol(graph, ctx.cache, *v, ProtocolKind::Mapping))
        return;
    report(ctx, msg::not_a_mapping, value, Where::Stored, {expression_text(graph, value)});
}

// A tuple reaches this point in two forms: as a sequence value built by the engine, or as a
// reference to the tuple node in the source. Both must be tested.
bool is_tuple_key(const ModuleGraph& graph, const Value& key) {
    if (key.kind() == ValueKind::SequenceValue)
        return key.sequence_kind() == SequenceKind::Tuple;
    return key.kind() == ValueKind::NodeRef && node_kind(graph, key.node()) == NodeKind::Tuple;
}

// True for a dictionary with no entries, as the loop finds nothing against it. The caller then
// gives no message.
bool dict_value_keys_all_tuples(const ModuleGraph& graph, const DictEntries& pairs) {
    for (const auto& [key, value] : pairs)
        if (!is_tuple_key(graph, key))
            return false;
    return true;
}

// Judges the keys by syntax alone, without inference: {(1, 2): 3} passes, while {k: 3} does not,
// even where k is bound to a tuple. An empty literal passes.
bool dict_node_keys_all_tuples(const Tree& tree, const nodes::Dict& dict) {
    for (const nodes::DictItem& item : dict.items)
        if (tree.nodes[item.key].kind != NodeKind::Tuple)
            return false;
    return true;
}

} // namespace

std::string expression_text(const ModuleGraph& graph, GNode node) {
    return node_as_string(EngineTrees(graph), node.m, node.n);
}

// Shared by the loop, comprehension, `yield from` and `*` checks, which differ in the kind they
// pass. The expression is quoted in the message as its source form, not as the inferred value.
void check_not_iterable(CheckerCtx& ctx, ModId m, NodeId n, ProtocolKind kind) {
    ModuleGraph& graph = ctx.graph;
    const GNode expr{m, n};
    if (inside_abstract_class(ctx.cache, graph, expr))
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, expr);
    // A reference to a comprehension passes before the protocol is asked, whichever kind of
    // iteration was requested.
    if (!usable(v) || is_comprehension_value(graph, *v) ||
        value_supports_protocol(graph, ctx.cache, *v, kind))
        return;
    report(ctx, msg::not_an_iterable, expr, Where::Stored, {expression_text(graph, expr)});
}

// Python's `in` falls back to iterating when the object has no __contains__, so either protocol is
// enough.
bool value_allows_in_test(ModuleGraph& graph, CheckerCache& cache, const Value& v) {
    return value_supports_protocol(graph, cache, v, ProtocolKind::Membership) ||
           value_supports_protocol(graph, cache, v, ProtocolKind::Iteration);
}

void check_comprehension_iterables(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    NodeList clauses;
    // Dictionary comprehensions have their own node layout, so their clauses must be read through
    // DictComp. The other comprehension kinds share Comp.
    if (node.kind == NodeKind::DictComp)
        clauses = node.as<nodes::DictComp>().generators;
    else if (is_comprehension_scope_kind(node.kind))
        clauses = node.as<nodes::Comp>().generators;
    else
        return;
    for (NodeId clause : clauses) {
        // Fetched anew by id in each round, because the check at the end of the round infers and
        // may move the tables a reference points into.
        const Node& c = graph_node(ctx.graph, {m, clause});
        if (c.kind != NodeKind::Comprehension)
            continue;
        const auto& comp = c.as<nodes::Comprehension>();
        // The kind is chosen clause by clause. In `[y async for x in a for y in x]`, a must
        // support asynchronous iteration and x the plain one.
        check_not_iterable(ctx, m, comp.iter,
                           comp.is_async ? ProtocolKind::AsyncIteration : ProtocolKind::Iteration);
    }
}

void check_for_iterable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind == NodeKind::For)
        check_not_iterable(ctx, m, node.as<nodes::For>().iter, ProtocolKind::Iteration);
}

void check_async_for_iterable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    // AsyncFor nodes are stored in the same layout as For, hence the read through nodes::For; the
    // node kind alone tells the two apart.
    if (node.kind == NodeKind::AsyncFor)
        check_not_iterable(ctx, m, node.as<nodes::For>().iter, ProtocolKind::AsyncIteration);
}

void check_yield_from_iterable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::YieldFrom)
        return;
    const GNode value{m, node.as<nodes::Value>().value};
    // Such coroutines were written to be waited on with `yield from`, so the call is let through
    // before its result is tested for iteration.
    if (is_legacy_coroutine_call(ctx, value))
        return;
    check_not_iterable(ctx, m, value.n, ProtocolKind::Iteration);
}

void check_call_star_arguments(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The values unpacked by `*` and by `**`, read before the checks infer (which
    // may move the tables); inline for the usual few.
    SmallVec<NodeId, 4> starred, double_starred;
    {
        const Node& node = graph_node(ctx.graph, {m, n});
        if (node.kind != NodeKind::Call)
            return;
        for (NodeId arg : node.as<nodes::Call>().args) {
            const Node& a = graph_node(ctx.graph, {m, arg});
            if (a.kind == NodeKind::Starred)
                starred.push_back(a.as<nodes::Starred>().value);
        }
        for (NodeId kw : node.as<nodes::Call>().keywords) {
            const Node& k = graph_node(ctx.graph, {m, kw});
            // A keyword without a name is a `**` argument. For `f(*a, k=1, **b)` a goes to
            // starred, b to double_starred, and k=1 to neither.
            if (k.kind == NodeKind::Keyword && !k.as<nodes::Keyword>().arg)
                double_starred.push_back(k.as<nodes::Keyword>().value);
        }
    }
    for (NodeId value : starred)
        check_not_iterable(ctx, m, value, ProtocolKind::Iteration);
    for (NodeId value : double_starred)
        check_mapping_argument(ctx, {m, value});
}

void check_dict_iteration_unpacking(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    NodeId iter = 0;
    {
        const Node& node = graph_node(graph, {m, n});
        if (node.kind != NodeKind::For)
            return;
        const auto& loop = node.as<nodes::For>();
        const Node& target = graph_node(graph, {m, loop.target});
        // The target must be a tuple of exactly two elements, and the iterated expression a bare
        // name. `for k, v in d` goes on; `for k, v in d.items()` stops here, since its iterable is
        // a call.
        if (target.kind != NodeKind::Tuple || target.as<nodes::Elts>().elts.size() != 2 ||
            graph_node(graph, {m, loop.iter}).kind != NodeKind::Name)
            return;
        // Just the id leaves this block. The references to node, target and loop end with it,
        // before the inference below can move the tables.
        iter = loop.iter;
    }
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, {m, iter});
    if (!usable(v))
        return;
    if (v->kind() == ValueKind::Dict) {
        // Keys that are all tuples can be unpacked into two names, so the loop may be right as
        // written. A value whose entries are not available is not excused.
        if (v->entries() && dict_value_keys_all_tuples(graph, *v->entries()))
            return;
    } else if (v->kind() == ValueKind::NodeRef) {
        // The dictionary may be written in another module than the loop, so its tree is looked up
        // by the value's own module id, not by m.
        const Tree& tree = module_tree(graph, v->node().m);
        const Node& target = tree.nodes[v->node().n];
        if (target.kind != NodeKind::Dict ||
            dict_node_keys_all_tuples(tree, target.as<nodes::Dict>()))
            return;
    } else {
        return;
    }
    report(ctx, msg::dict_iter_missing_items, {m, n}, Where::Stored);
}

void check_membership_test(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    NodeId right = 0;
    {
        const Node& node = graph_node(graph, {m, n});
        if (node.kind != NodeKind::Compare)
            return;
        const auto& cmp = node.as<nodes::Compare>();
        // Chained comparisons are left alone: `a in b in c` has two operators and stops here.
        if (cmp.ops.size() != 1 || !is_membership(cmp.ops[0].op))
            return;
        right = cmp.ops[0].comparator;
    }
    const GNode expr{m, right};
    // The comprehension test looks at the written expression, before any inference, unlike
    // check_not_iterable, which tests the inferred value.
    if (inside_abstract_class(ctx.cache, graph, expr) ||
        is_comprehension_scope_kind(node_kind(graph, expr)))
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, expr);
    if (!usable(v) || value_allows_in_test(graph, ctx.cache, *v))
        return;
    report(ctx, msg::unsupported_membership_test, expr, Where::Stored,
           {expression_text(graph, expr)});
}

} // namespace vexorin
