// Inferring an attribute of a class: looked up on the class and its ancestors, and
// in class context on its metaclass, each definition inferred in turn.
#pragma once

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Hands each value of attribute `name` of class (m, n) to `consumer`.  `ctx` may be
// empty; `class_context` is true when the class itself is asked.
InferOutcome infer_class_attribute(ModuleGraph& graph, ModId m, NodeId n, SymId name,
                                   const ContextRef& ctx, bool class_context,
                                   ValueConsumer consumer);

} // namespace vexorin
