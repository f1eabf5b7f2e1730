/*
 * Sends one function through four steps in a fixed order, each returning `ChainStep::Go` or
 * `ChainStep::End`. The first step records functions with an `lru_cache` decorator in
 * `graph.transforms.lru_cache_functions` and is the only one that can end the chain. The other
 * three empty the inference caches on a match and return `Go` either way, so for them the order
 * has no effect on one another.
 */
#include "pyinfer/transforms/function_transforms.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/import_predicates.h"
#include "pyinfer/transforms/transforms.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

constexpr std::string_view kHypothesisCompositeNames[] = {
    "composite", "st.composite", "strategies.composite", "hypothesis.strategies.composite"};

// `@functools.lru_cache(...)`, `@lru_cache(...)` or `@<anything>.lru_cache`; a bare
// `@lru_cache` is none of these.
bool is_lru_cache_decorator(const ModuleGraph& graph, GNode d) {
    // An attribute decides at once, with no check of what is before the dot.
    // `@functools.lru_cache(...)` is a Call, so it passes on to the stricter test below, where the
    // owner must be the plain name `functools`.
    if (auto a = attribute_parts(graph, d.m, d.n))
        return a->attrname == "lru_cache";
    const std::optional<GNode> callee = call_func_node(graph, d.m, d.n);
    if (!callee)
        return false;
    if (auto a = attribute_parts(graph, callee->m, callee->n))
        return a->attrname == "lru_cache" &&
               name_id_text(graph, a->value.m, a->value.n) == "functools";
    return name_id_text(graph, callee->m, callee->n) == "lru_cache";
}

ChainStep lru_cache_function(ModuleGraph& graph, GNode f) {
    const std::vector<GNode> decorators = node_decorators(graph, f.m, f.n);
    if (std::none_of(decorators.begin(), decorators.end(),
                     [&](GNode d) { return is_lru_cache_decorator(graph, d); }))
        return ChainStep::Go;
    graph.transforms.lru_cache_functions.write()->insert(f);
    return ChainStep::End;
}

// The first regular positional parameter as the source spells it: the builder
// drops a composite strategy's leading `draw`, and records that it did.
bool first_parameter_is_draw(const ModuleGraph& graph, GNode f) {
    const Tree& tree = transform_tree(graph, f.m);
    // Asked first because a stripped `draw` is no longer in the argument list, and the tree alone
    // would give the wrong answer.
    if (tree.draw_stripped_functions().count(f.n))
        return true;
    const IdList& args =
        tree.node(tree.node(f.n).as<nodes::FunctionDef>().args).as<nodes::Arguments>().args;
    if (args.empty())
        return false;
    const Node& first = tree.node(args.front());
    return first.kind == NodeKind::AssignName &&
           atom_view(tree, first.as<nodes::Name>().name) == "draw";
}

ChainStep hypothesis_composite_function(ModuleGraph& graph, GNode f) {
    if (!first_parameter_is_draw(graph, f))
        return ChainStep::Go;
    for (GNode d : node_decorators(graph, f.m, f.n)) {
        const std::optional<std::string> dotted = dotted_name_of_node(graph, d.m, d.n);
        if (dotted &&
            std::find(std::begin(kHypothesisCompositeNames), std::end(kHypothesisCompositeNames),
                      *dotted) != std::end(kHypothesisCompositeNames)) {
            wipe_inference_caches(graph);
            // One match is enough; stopping here keeps a function with two such decorators from
            // emptying the caches twice.
            break;
        }
    }
    return ChainStep::Go;
}

ChainStep typing_namedtuple_function(ModuleGraph& graph, GNode f) {
    // The module has to be `typing` as well, so a function that merely shares the name elsewhere
    // is passed over.
    if (node_name_string(graph, f) == "NamedTuple" && module_by_id(graph, f.m)->name == "typing")
        wipe_inference_caches(graph);
    return ChainStep::Go;
}

ChainStep typing_typeddict_function(ModuleGraph& graph, GNode f) {
    if (node_qualified_name_is(graph, f, "typing.TypedDict") ||
        node_qualified_name_is(graph, f, "typing_extensions.TypedDict"))
        wipe_inference_caches(graph);
    return ChainStep::Go;
}

} // namespace

void run_function_transforms(ModuleGraph& graph, GNode function) {
    // `lru_cache_function` must stay first: a function it records skips the remaining steps, so no
    // cache is emptied for it.
    for (auto* step : {lru_cache_function, hypothesis_composite_function,
                       typing_namedtuple_function, typing_typeddict_function})
        if (step(graph, function) == ChainStep::End)
            return;
}

} // namespace vexorin
