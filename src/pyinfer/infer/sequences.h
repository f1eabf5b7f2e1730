// Sequence displays, conditional expressions and the boolean operators.
#pragma once

#include <cstdint>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

class ModuleGraph;

// More operand combinations than this make a boolean operator yield one
// Uninferable for the rest: the product of the operands' value lists can be vast.
inline constexpr std::uint64_t kMaxBoolOpCombinations = 10000;

// A List, Tuple or Set display: itself, unless it holds a starred or walrus element.
InferOutcome infer_sequence_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                 ValueConsumer consumer);

// The branch (or both) that the test's truth selects; the caller applies the
// nothing-inferred rule.
InferOutcome infer_ifexp_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer);

// `and` / `or` per combination of operand values; run in the guarded form.
InferOutcome infer_boolop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                               ValueConsumer consumer);

// Folds the truth of every value it receives into one: the common truth, or
// Unknown once one is unknown or two differ (and when there was none).
struct MergeTruthValues {
    ModuleGraph& graph;
    TruthValue merged = TruthValue::Unknown;
    bool any = false;
    Flow operator()(Value v);
};

} // namespace vexorin
