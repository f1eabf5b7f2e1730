// Whether a used name is already bound at its use by something around it: a loop
// or comprehension target, an assignment in an `if` body, a `with` target, a
// handler's name, a parameter or a function's own name; or by an earlier
// statement on the same line.
#pragma once

#include <optional>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// The node that defines `name` within the enclosing node, for the use `use`.
std::optional<GNode> definition_in_enclosing_node(const ModuleGraph& graph, GNode use, SymId name,
                                                  GNode enclosing);
bool bound_earlier_on_same_line(const ModuleGraph& graph, GNode use);

} // namespace vexorin
