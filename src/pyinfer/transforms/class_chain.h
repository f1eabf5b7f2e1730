// The class chain of the transform pass.  No class transform is registered yet:
// a class runs an empty chain (its position is still recorded and traced).
#pragma once

#include "pyinfer/graph/fxhash.h"

namespace vexorin {

class ModuleGraph;

inline void run_class_transforms(ModuleGraph&, GNode) {}

} // namespace vexorin
