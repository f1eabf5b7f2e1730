// The tree transforms run on every freshly built module.  None is registered yet:
// running them changes nothing.
#pragma once

#include "pyinfer/graph/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Applies the registered transforms to the module's tree (none yet).
inline void run_module_transforms(ModuleGraph&, ModId) {}

} // namespace vexorin
