// The one entry point of inference and its wrappers.  Every rule that infers a
// node goes through `infer_node`, which applies the depth limit, the value-bound
// nodes, the per-node and per-chain value limits and the result cache before the
// per-kind rules.
#pragma once

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

#include <optional>

namespace vexorin {

class ModuleGraph;

// At most this many real values per node; the next one becomes one Uninferable.
inline constexpr std::uint64_t kMaxValuesPerNode = 100;
// Once a chain has counted more than this many values, each further node yields
// one Uninferable.
inline constexpr std::uint32_t kMaxValuesPerChain = 100;

// Infers (m, n) under `ctx` and hands every value to `consumer`.
InferOutcome infer_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                        ValueConsumer consumer);

// The lower half of `infer_node`: tips, the result cache, then the per-kind rules
// behind the value limits.  Called only by `infer_node`.
InferOutcome infer_node_uncached(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                 ValueConsumer consumer);

// The result-cache key of a request for `node` under `ctx`.
InferenceCacheKey inference_cache_key(GNode node, const InferenceContext& ctx);

// Every value of one run; `Done` for Done and Stopped, else the raised kind.
InferredValues infer_all_values(ModuleGraph& graph, GNode node, const ContextRef& ctx);

// The first value of one run.
FirstValue infer_first_value(ModuleGraph& graph, GNode node, const ContextRef& ctx);

// As `infer_first_value`, under a new context released afterwards.
FirstValue first_value_fresh_context(ModuleGraph& graph, GNode node);

// Every value a value stands for (`infer_value`), collected as `infer_all_values`
// collects.
InferredValues collect_values_of_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx);

// The first value of attribute `name` of `owner`.
FirstValue first_attribute_value(ModuleGraph& graph, const Value& owner, SymId name,
                                 const ContextRef& ctx);

// The first result of calling `callee`, one depth level deeper; Recursion without
// calling when the depth limit is reached already.
FirstValue first_call_result(ModuleGraph& graph, const Value& callee, std::optional<GNode> caller,
                             const ContextRef& ctx);

// The only value of a run that ended Done with exactly one value.
std::optional<Value> infer_only_value(ModuleGraph& graph, GNode node, const ContextRef& ctx);

InferredValues uninferable_result();
InferredValues single_value_result(Value v);

// Hands each value on in order; Stopped when the consumer stops, else the stored
// outcome (also a raised one after values were handed out).
InferOutcome replay_inferred_values(InferredValues values, ValueConsumer consumer);

} // namespace vexorin
