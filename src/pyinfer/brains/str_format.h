// template.format(...) on a constant template with constant arguments: the
// formatted text as a str constant, Uninferable when anything is unknown.
#pragma once

#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

std::optional<InferredValues> brain_str_format(ModuleGraph& graph, GNode call,
                                               const ContextRef& ctx);

} // namespace vexorin
