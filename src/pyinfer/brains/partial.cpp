/*
 * Models a functools.partial call as a value that pairs the wrapped function with the nodes its
 * arguments bind. The call's arguments are split into positional and keyword lists, the first
 * positional is inferred as the callable, and the rest are gathered for the payload. If the
 * callable is itself a partial, the arguments it already holds go in front of the new ones. A call
 * that doesn't fit answers nullopt instead of a partial value.
 */
#include "pyinfer/brains/partial.h"

#include <algorithm>
#include <unordered_set>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/builtins.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

using KeywordNodes = std::vector<std::pair<SymId, GNode>>;

// Whether every keyword names a parameter of the function (`*args` and `**kwargs`
// take none here).
bool keywords_name_parameters(const ModuleGraph& graph, GNode function,
                              const std::vector<std::pair<SymId, Definition>>& keywords) {
    // With no signature to check against, the keywords are accepted. An empty keyword list passes
    // as well, since all_of over nothing is true.
    std::optional<Signature> sig = signature_of_node(graph, function.m, function.n);
    if (!sig)
        return true;
    std::unordered_set<SymId> names;
    for (const auto* list : {&sig->args, &sig->posonlyargs, &sig->kwonlyargs})
        for (GNode p : *list)
            if (std::optional<SymId> id = assign_name_id(graph, p))
                names.insert(*id);
    return std::ranges::all_of(keywords, [&](const auto& k) { return names.contains(k.first); });
}

std::optional<Value> first_entry_value(ModuleGraph& graph, const Definition& e,
                                       const ContextRef& ctx) {
    if (const GNode* g = e.as_node())
        return first_value_under(graph, *g, ctx);
    return *e.as_value();
}

// Later keywords win but keep the earlier position, as in a Python dict: a=1, b=2 merged with a=3,
// c=4 gives a=3, b=2, c=4.
void merge_keywords(KeywordNodes& into, const KeywordNodes& more) {
    for (const auto& [name, node] : more) {
        auto it = std::ranges::find(into, name, &std::pair<SymId, GNode>::first);
        if (it != into.end())
            it->second = node;
        else
            into.emplace_back(name, node);
    }
}

} // namespace

std::optional<InferredValues> brain_functools_partial(ModuleGraph& graph, ModId m, NodeId n,
                                                      const ContextRef& ctx) {
    CallArguments a = inferred_call_arguments(graph, m, n, ctx);
    std::vector<Definition> positional = inferable_positional_arguments(a);
    std::vector<std::pair<SymId, Definition>> keywords = inferable_keyword_arguments(a);
    // A partial needs a callable and at least one bound argument, so partial() and partial(f) both
    // stop here, while partial(f, 1) and partial(f, x=1) go on.
    if (positional.empty() || (positional.size() == 1 && keywords.empty()))
        return std::nullopt;
    std::optional<Value> f = first_entry_value(graph, positional[0], ctx);
    if (!f)
        return std::nullopt;
    GNode function;
    if (f->kind() == ValueKind::NodeRef &&
        (node_kind(graph, f->node()) == NodeKind::FunctionDef ||
         node_kind(graph, f->node()) == NodeKind::AsyncFunctionDef)) {
        function = f->node();
        if (!keywords_name_parameters(graph, function, keywords))
            return std::nullopt;
    } else if (f->kind() == ValueKind::PartialFunction && keywords.empty()) {
        // For a partial value, node() is used as the function, so the result points at that
        // function and not at the intermediate partial.
        function = f->node();
    } else {
        return std::nullopt;
    }
    // Index 0 is the callable, so the bound arguments start at 1. The payload stores nodes, hence
    // the as_node() test.
    std::vector<GNode> bound;
    for (std::size_t i = 1; i < positional.size(); ++i)
        if (const GNode* g = positional[i].as_node())
            bound.push_back(*g);
    KeywordNodes named;
    for (const auto& [name, entry] : keywords)
        if (const GNode* g = entry.as_node())
            named.emplace_back(name, *g);
    std::optional<Value> inner;
    if (const GNode* g = positional[0].as_node())
        infer_node(graph, g->m, g->n, new_inference_context(graph), KeepFirstValue{inner});
    else
        inner = *positional[0].as_value();
    if (inner && inner->kind() == ValueKind::PartialFunction && inner->partial()) {
        const PartialPayload& p = *inner->partial();
        // The inner arguments come first because they were bound first: partial(partial(f, 1), 2)
        // starts with bound = [2] and ends with [1, 2]. The inner lists are copied, so the inner
        // partial's own payload stays unchanged.
        std::vector<GNode> all = p.args ? *p.args : std::vector<GNode>{};
        all.insert(all.end(), bound.begin(), bound.end());
        KeywordNodes merged = p.keywords ? *p.keywords : KeywordNodes{};
        merge_keywords(merged, named);
        bound = std::move(all);
        named = std::move(merged);
    }
    auto payload = make_rc<PartialPayload>(
        PartialPayload{node_parent(graph, {m, n}), make_rc<std::vector<GNode>>(std::move(bound)),
                       make_rc<KeywordNodes>(std::move(named))});
    return single_value_result(Value::partial_function(function, std::move(payload)));
}

} // namespace vexorin
