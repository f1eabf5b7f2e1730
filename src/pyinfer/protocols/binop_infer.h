// BinOp nodes and augmented assignments: every pair of operand values through the
// binary operator protocol, left values outer, each result handed on as it comes.
#pragma once

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// An Uninferable operand value ends the node after one Uninferable; a pair the
// protocol fails on gives one Uninferable and the next pair is still tried.
InferOutcome infer_binop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer);

// The target's current values are the left operand, under the in-place operator.
InferOutcome infer_augassign_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer);

// The current values of an augmented assignment's target.
InferredValues augassign_target_values(ModuleGraph& graph, ModId m, NodeId target,
                                       const ContextRef& ctx);

} // namespace vexorin
