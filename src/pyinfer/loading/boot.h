// The boot of an engine: what it starts from before the first module of the run is
// built.
#pragma once

#include <memory>
#include <string_view>

#include "pyinfer/base/state/graph.h"

namespace vexorin {

// Boots an engine for the project root: probe, search path, limits, the builtins
// module from its snapshot, the synthetic builtins module, the well-known classes.
// Ends the program when no builtins snapshot can be loaded.
std::unique_ptr<ModuleGraph> new_module_graph(std::string_view root);

} // namespace vexorin
