// Classes of the attrs package: their attribute declarations stand for values no
// one can infer, each bound to a placeholder of its own.
#pragma once

#include "pyinfer/core/fxhash.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {

class ModuleGraph;

// Fires for a class with an attrs class decorator: gives it `__attrs_attrs__` and
// a placeholder per declared attribute (class local and instance attribute).
// Ends the chain when it fired.
ChainStep attrs_class(ModuleGraph& graph, GNode cls);

} // namespace vexorin
