// The function chain of the transform pass: functions wrapped by `lru_cache`
// (recorded, ending the chain, no wipe), hypothesis composite strategies and the
// `NamedTuple` and `TypedDict` functions of typing (a wipe each).
#pragma once

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

void run_function_transforms(ModuleGraph& graph, GNode function);

} // namespace vexorin
