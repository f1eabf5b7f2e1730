// f-strings: a replacement field infers to the texts Python's format gives its
// values, the whole f-string to the joined texts of its parts.
#pragma once

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

InferOutcome infer_formatted_value_node(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx, ValueConsumer consumer);

// The field as a part of a longer f-string, whose values are read for their text
// only: a string under the empty format spec is handed on as it is.
InferOutcome infer_formatted_value_text(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx, ValueConsumer consumer);

InferOutcome infer_joined_str_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                   ValueConsumer consumer);

} // namespace vexorin
