// The one entry point of inference and its wrappers.  Every rule that infers a
// node goes through `infer_node`, which applies the depth limit, the value-bound
// nodes, the per-node limits and the result cache before the per-kind rules.
#pragma once

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

#include <optional>

namespace vexorin {

class ModuleGraph;

// Infers (m, n) under `ctx` and hands every value to `consumer`.
InferOutcome infer_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                        ValueConsumer consumer);

// Every value of one run; `Done` for Done and Stopped, else the raised kind.
InferredValues infer_all_values(ModuleGraph& graph, GNode node, const ContextRef& ctx);

// The first value of one run.
FirstValue infer_first_value(ModuleGraph& graph, GNode node, const ContextRef& ctx);

// As `infer_first_value`, under a new context released afterwards.
FirstValue first_value_fresh_context(ModuleGraph& graph, GNode node);

// The only value of a run that ended Done with exactly one value.
std::optional<Value> infer_only_value(ModuleGraph& graph, GNode node, const ContextRef& ctx);

InferredValues uninferable_result();
InferredValues single_value_result(Value v);

} // namespace vexorin
