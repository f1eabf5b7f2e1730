// Calls of the builtins the tips know by name (`kBuiltinCallBrains`): the value a
// call of len, int, bool, the container constructors, str and the object-model
// builtins gives, worked out from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// The answer of call (m, n) of builtin `name`, or none when ordinary call
// inference goes on.
std::optional<InferredValues> infer_builtin_call(ModuleGraph& graph, std::string_view name, ModId m,
                                                 NodeId n, const ContextRef& ctx);

// What len() gives for one argument entry (a node still to infer, or a value).
std::optional<std::int64_t> length_of_value(ModuleGraph& graph, const Definition& entry,
                                            const ContextRef& ctx);

// One entry per argument node: its only value, or none.
std::vector<std::optional<Value>>
slice_argument_values(ModuleGraph& graph, const std::vector<GNode>& args, const ContextRef& ctx);

// int(text) as CPython reads a str in base 10: surrounding white space, a sign,
// decimal digits of any script with single underscores between them, at most 4300
// digits.  None where CPython raises.
std::optional<ConstValue> python_int_of_text(std::string_view utf8);

// The first value of a node under `ctx`, none when it yields none or raises.
std::optional<Value> first_value_under(ModuleGraph& graph, GNode node, const ContextRef& ctx);

} // namespace vexorin
