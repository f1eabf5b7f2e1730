// functools.partial(f, ...) as a partial-function value over f with the argument
// nodes bound so far; a partial of a partial is flattened over the innermost
// function.
#pragma once

#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

std::optional<InferredValues> brain_functools_partial(ModuleGraph& graph, ModId m, NodeId n,
                                                      const ContextRef& ctx);

} // namespace vexorin
