// f-strings: a replacement field infers to the texts Python's format gives its
// values, the whole f-string to the joined texts of its parts.
#pragma once

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

InferOutcome infer_formatted_value_node(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx, ValueConsumer consumer);

InferOutcome infer_joined_str_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                   ValueConsumer consumer);

} // namespace vexorin
