// Calls of the builtins the tips know by name (`kBuiltinCallBrains`): the value a
// call of len, int, bool, the container constructors, str and the object-model
// builtins gives, worked out from its arguments.
#pragma once

#include <optional>
#include <string_view>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// The answer of call (m, n) of builtin `name`, or none when ordinary call
// inference goes on.
std::optional<InferredValues> infer_builtin_call(ModuleGraph& graph, std::string_view name, ModId m,
                                                 NodeId n, const ContextRef& ctx);

} // namespace vexorin
