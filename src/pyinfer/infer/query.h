// Questions asked of an inferred value without inferring anything further.
#pragma once

#include <optional>

#include "pyast/const_value.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// The constant of a `Const` value or of a reference to a `Const` node.
std::optional<ConstValue> value_constant(const ModuleGraph& graph, const Value& v);

// The class of the value: the builtins class of literals, constants and the
// container kinds, the class of an instance.
std::optional<GNode> class_of_value(const ModuleGraph& graph, const Value& v);

} // namespace vexorin
