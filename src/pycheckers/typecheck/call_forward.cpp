// Calls whose arguments cannot be counted from the call alone: those that pass on
// the enclosing function's `*args` or `**kwargs`, and callees wrapped by decorators
// whose wrappers take any keyword.
#include <vector>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/typecheck/call.h"
#include "pycheckers/typecheck/call_args.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/signature.h"

namespace vexorin {
namespace {

// Chooses which syntax node wrapped_by looks for around the call.
enum class VariadicMode { StarArgs, StarKwargs };

std::vector<GNode> unnamed_keywords(const ModuleGraph& graph, const CallNodeParts& parts) {
    std::vector<GNode> out;
    for (GNode k : parts.keywords)
        if (!keyword_parts(graph, k).name)
            out.push_back(k);
    return out;
}

// The empty tuple or dict a variadic parameter holds when nothing is passed.
bool is_empty_variadic_default(const ModuleGraph& graph, const Value& v, bool lam) {
    // An empty value can arrive as a computed sequence, a computed dict or a literal node in the
    // tree. Only the literal needs the owner test at the end, which separates the parameter's own
    // default from an empty literal written in the body.
    if (v.kind() == ValueKind::SequenceValue)
        return v.elements() && v.elements()->empty();
    if (v.kind() == ValueKind::Dict)
        return v.entries() && v.entries()->empty();
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const GNode literal = v.node();
    const Node& node = graph_node(graph, literal);
    if (node.kind == NodeKind::Dict) {
        if (!node.as<nodes::Dict>().items.empty())
            return false;
    } else if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple) {
        if (!node.as<nodes::Elts>().elts.empty())
            return false;
    } else {
        return false;
    }
    std::optional<GNode> owner;
    std::optional<GNode> parent = node_parent(graph, literal);
    // A lambda is an expression, so enclosing_statement would climb past it to the statement
    // around it. Its default is therefore traced through the Arguments node to the lambda. For a
    // `def`, the enclosing statement is the function itself, while for `x = ()` in a body it is
    // the assignment, which is refused.
    if (lam && parent && node_kind(graph, *parent) == NodeKind::Arguments)
        owner = node_parent(graph, *parent);
    else
        owner = enclosing_statement(graph, literal);
    return owner && is_function_like(graph, *owner);
}

std::optional<GNode> candidate_value(const ModuleGraph& graph, GNode candidate) {
    const Node& node = graph_node(graph, candidate);
    if (node.kind == NodeKind::Starred)
        return GNode{candidate.m, node.as<nodes::Starred>().value};
    if (node.kind == NodeKind::Keyword)
        return GNode{candidate.m, node.as<nodes::Keyword>().value};
    return std::nullopt;
}

bool at_or_below(const ModuleGraph& graph, GNode node, GNode top) {
    return node == top || node_within(graph, top, node);
}

// A `*` (or `**`) around the call, strictly between it and its statement.
bool wrapped_by(const ModuleGraph& graph, GNode call, GNode statement, VariadicMode mode) {
    // Both `name=value` and `**value` are Keyword nodes, so either kind around the call satisfies
    // the keyword mode.
    const NodeKind wanted = mode == VariadicMode::StarArgs ? NodeKind::Starred : NodeKind::Keyword;
    ParentClimb climb(graph, call);
    for (std::optional<GNode> at = climb.parent(call); at && *at != statement;
         at = climb.parent(*at))
        if (node_kind(graph, *at) == wanted)
            return true;
    return false;
}

// Looks through the whole statement of the call for uses of the variadic name. A use counts only
// if it still infers to the empty default: after `args = (1,)` the name no longer stands for what
// the caller passed. It must then lie inside a candidate, as in `g(*args)`, or the call itself
// must sit under a star or keyword, as in `h(*g(args))`.
bool forwards_enclosing_variadic(ModuleGraph& graph, CheckerCache& cache, GNode call,
                                 std::optional<SymId> name, VariadicMode mode,
                                 const std::vector<GNode>& candidates) {
    // An enclosing function without the variadic parameter has nothing to forward.
    if (!name)
        return false;
    const bool lam = node_kind(graph, node_scope(graph, call)) == NodeKind::Lambda;
    std::optional<GNode> statement = enclosing_statement(graph, call);
    if (!statement)
        return false;
    for (GNode d : node_descendants(graph, *statement)) {
        if (node_kind(graph, d) != NodeKind::Name || node_name_id(graph, d) != name)
            continue;
        std::optional<Value> v = infer_single_value_cached(graph, cache, d);
        if (!v || !is_empty_variadic_default(graph, *v, lam))
            continue;
        for (GNode c : candidates) {
            std::optional<GNode> value = candidate_value(graph, c);
            if (value && at_or_below(graph, d, *value))
                return true;
        }
        // This test does not look at where the name was found, only at what surrounds the call,
        // but it is reached only after a use of the name has passed the test for the empty
        // default.
        if (wrapped_by(graph, call, *statement, mode))
            return true;
    }
    return false;
}

// The call whose keywords say what a statement passes on: the value of a return,
// an assignment or an expression statement when it is a call.
std::optional<GNode> statement_value_call(const ModuleGraph& graph, GNode statement) {
    const Node& node = graph_node(graph, statement);
    std::optional<NodeId> value;
    if (node.kind == NodeKind::Return)
        value = node.as<nodes::OptValue>().value;
    else if (node.kind == NodeKind::Assign)
        value = node.as<nodes::Assign>().value;
    else if (node.kind == NodeKind::Expr)
        value = node.as<nodes::Value>().value;
    // `return` without a value and values other than calls give nothing.
    if (!value || node_kind(graph, {statement.m, *value}) != NodeKind::Call)
        return std::nullopt;
    return GNode{statement.m, *value};
}

// The returned wrapper of a decorator takes the keyword.
bool wrapper_accepts(ModuleGraph& graph, const Value& w, SymId keyword) {
    // A decorator may also return a class, an instance or a lambda; those count as not taking the
    // keyword, which lets the caller's report stand.
    if (w.kind() != ValueKind::NodeRef)
        return false;
    const GNode f = w.node();
    const NodeKind k = node_kind(graph, f);
    if (k != NodeKind::FunctionDef && k != NodeKind::AsyncFunctionDef)
        return false;
    std::optional<Signature> s = signature_of_node(graph, f.m, f.n);
    if (!s)
        return false;
    // A `**kwargs` parameter takes any name, so the positional names need no look.
    if (s->kwarg || s->vararg == keyword)
        return true;
    for (GNode p : positional_parameters(*s))
        if (assign_name_id(graph, p) == keyword)
            return true;
    return false;
}

} // namespace

bool call_forwards_star_args(ModuleGraph& graph, CheckerCache& cache, GNode call, GNode function) {
    std::optional<CallNodeParts> parts = call_node_parts(graph, call);
    if (!parts)
        return false;
    std::vector<GNode> candidates;
    for (GNode a : parts->args)
        if (node_kind(graph, a) == NodeKind::Starred)
            candidates.push_back(a);
    // `**` expressions are candidates too, so the use of `args` in `g(**dict(args))` counts as
    // passing it on.
    for (GNode k : unnamed_keywords(graph, *parts))
        candidates.push_back(k);
    std::optional<Signature> s = signature_of_node(graph, function.m, function.n);
    std::optional<SymId> name = s ? s->vararg : std::nullopt;
    return forwards_enclosing_variadic(graph, cache, call, name, VariadicMode::StarArgs,
                                       candidates);
}

bool call_forwards_star_kwargs(ModuleGraph& graph, CheckerCache& cache, GNode call,
                               GNode function) {
    std::optional<CallNodeParts> parts = call_node_parts(graph, call);
    if (!parts)
        return false;
    const bool lam = node_kind(graph, function) == NodeKind::Lambda;
    std::optional<GNode> statement = enclosing_statement(graph, call);
    std::vector<GNode> candidates;
    if (!statement) {
        if (lam)
            candidates = unnamed_keywords(graph, *parts);
    } else {
        const NodeKind k = node_kind(graph, *statement);
        // In a lambda or a `with` statement the keywords of the call itself are used. Elsewhere
        // they come from the call that is the statement's whole value: for `g(x)` inside `return
        // f(g(x), **kwargs)` the candidate is the `**kwargs` given to `f`. Other statements leave
        // the list empty, so only a keyword around the call can match.
        if (lam || k == NodeKind::With || k == NodeKind::AsyncWith) {
            candidates = unnamed_keywords(graph, *parts);
        } else if (std::optional<GNode> outer = statement_value_call(graph, *statement)) {
            if (std::optional<CallNodeParts> op = call_node_parts(graph, *outer))
                candidates = unnamed_keywords(graph, *op);
        }
    }
    std::optional<Signature> s = signature_of_node(graph, function.m, function.n);
    std::optional<SymId> name = s ? s->kwarg : std::nullopt;
    return forwards_enclosing_variadic(graph, cache, call, name, VariadicMode::StarKwargs,
                                       candidates);
}

bool decorators_accept_keyword(ModuleGraph& graph, CheckerCache& cache, GNode function,
                               SymId keyword) {
    const DecoratorNodes decorators = decorator_nodes(graph, function);
    // Without a decorator the written signature is final, and the unexpected keyword is to be
    // reported.
    if (decorators.empty())
        return false;
    for (GNode deco : decorators) {
        std::optional<Value> v = infer_single_value_cached(graph, cache, deco);
        // An unknown decorator could return anything, so the keyword gets the benefit of the
        // doubt. Decorators are read in order and the first one that settles the answer wins: a
        // class used as a decorator ahead of an unknown one gives false before the unknown one is
        // reached.
        if (!v || v->is_uninferable())
            return true;
        if (v->kind() != ValueKind::NodeRef)
            return false;
        const NodeKind k = node_kind(graph, v->node());
        if (k != NodeKind::FunctionDef && k != NodeKind::AsyncFunctionDef)
            return false;
        ValueList returned;
        // Runs the decorator without a call site to collect the wrappers it can return. If it
        // raises after giving some values, those values are still used.
        InferOutcome outcome = infer_function_call(graph, v->node(), std::nullopt, ContextRef(),
                                                   CollectValue{returned});
        if (is_raised(outcome) && returned.empty())
            return false;
        // Every returned wrapper must take the keyword. A decorator that returns `wrapper(**kw)`
        // on one path and `wrapper(a)` on another refuses the keyword `b`, as the call may reach
        // either one.
        for (const Value& w : returned)
            if (!wrapper_accepts(graph, w, keyword))
                return false;
    }
    return true;
}

} // namespace vexorin
