// Attributes of `super()` objects: looked up in the classes after the super's own
// class in the resolution order of what it is bound to.
#pragma once

#include <variant>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The classes after `this_class` in the resolution order of the super's object's
// type, or the error `Super`.
std::variant<std::vector<GNode>, InferenceErrorKind> super_mro(ModuleGraph& graph,
                                                               const Value& owner);

InferOutcome infer_super_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer);

// A bound method of `function` on a copy of `receiver`.
Value bound_method_on_value(GNode function, const Value& receiver);

} // namespace vexorin
