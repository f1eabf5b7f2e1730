// The Python type of inferred values, the answer to type(x): the class of one
// value, the one type that all values of a node share, and the type of one operand
// of a binary operator.
#pragma once

#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

std::optional<GNode> type_of_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx);

// A reference to the class every value of the node has; for a node whose one value
// is a dict view, a list of the view's elements; else Uninferable.
Value common_type_of_node(ModuleGraph& graph, GNode node, const ContextRef& ctx);

// A node reference is typed by the common type of its node's values; any other
// value by its own type.
std::optional<GNode> operand_type(ModuleGraph& graph, const Value& v);

} // namespace vexorin
