// The object model of functions: the attributes every function object has
// (`__name__`, `__doc__`, `__defaults__`, `__annotations__`, `__get__` ...), one
// value per name, without inference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The value the function object `f` has for `name`, or none when functions have no
// such attribute.  Names that exist but carry nothing useful give a reference to a
// fresh `Unknown` node (a new synthetic module each time).
std::optional<Value> function_model_attribute(ModuleGraph& graph, GNode f, std::string_view name);

// The default expressions of a function's or lambda's positional parameters.
std::vector<GNode> default_value_nodes(const ModuleGraph& graph, GNode f);

Value const_string_value(std::string text);

} // namespace vexorin
