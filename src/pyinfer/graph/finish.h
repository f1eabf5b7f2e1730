// Module finishing: a registered source module gets its import bindings in its
// scope tables and the attributes its code assigns recorded, is marked finished,
// and has the tree transforms and its extender applied.
#pragma once

#include "pyinfer/graph/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The post-build steps, then `finished`, then the transforms and the extender.
void finish_module(ModuleGraph& graph, ModId id);

} // namespace vexorin
