// Functions registered on a single-dispatch function through its `register`
// attribute, as the definition checks and the checks of unused arguments and of
// decorators ask for them.
#pragma once

#include <optional>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

class ModuleGraph;

// The object whose `register` a decorator (or decorator call) uses.
std::optional<GNode> singledispatch_register_target(const ModuleGraph& graph, GNode decorator);
// Some decorator of the function registers it on a single-dispatch function.
bool is_singledispatch_registration(ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
