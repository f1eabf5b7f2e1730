// The value a registered `field(...)`-style call stands for in its assignment, from
// its `default` or `default_factory` keyword: the default's values, or what calling
// the factory gives, the factory rebuilt as a small stub under the assignment so
// that its names resolve where the call stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

std::string wrap_lambda_call_text(std::string_view text);

std::optional<InferredValues> brain_defaultdict_factory(ModuleGraph& graph, ModId m, NodeId n,
                                                        const ContextRef& ctx);

} // namespace vexorin
