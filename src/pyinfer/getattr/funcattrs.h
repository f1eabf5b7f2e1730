// Attributes of function-like owners: function nodes, bound and unbound methods,
// the function a partial or a property wraps, `lru_cache` wrappers, and slice
// nodes.  Attributes assigned on a function come first, then what its object model
// says.
#pragma once

#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/rc.h"
#include "pyinfer/getattr/attribute_lookup.h"

namespace vexorin {

class ModuleGraph;

InferOutcome function_attribute(ModuleGraph& graph, GNode f, SymId name, const ContextRef& ctx,
                                ValueConsumer consumer);

// `function_attribute` with its values collected.
AttributeValues callable_object_attribute(ModuleGraph& graph, GNode f, SymId name,
                                          const ContextRef& ctx);

// "cache_info", "cache_clear" and "__wrapped__" of a function wrapped by
// `lru_cache`, else the function's object model.
AttributeValues lru_cache_attribute(ModuleGraph& graph, GNode f, SymId name, const ContextRef& ctx);

// `receiver` is the bound value of a bound method, empty for an unbound one.
AttributeValues method_attribute(ModuleGraph& graph, GNode f, const Rc<Value>& receiver, SymId name,
                                 const ContextRef& ctx);

// "start", "stop", "step" of a `Slice` node, else the `slice` class's attributes.
AttributeValues slice_attribute(ModuleGraph& graph, GNode s, SymId name, const ContextRef& ctx);

} // namespace vexorin
