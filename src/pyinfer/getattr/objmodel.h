// The object-model attributes of a value (the special attributes every object of
// its kind has), with an optional fall-back to the attributes of its class.
#pragma once

#include "pyinfer/getattr/attribute_lookup.h"
#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// `ctx` may be empty; with `lookup_class` the value's class is searched as well.
AttributeLookup special_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                  const ContextRef& ctx, bool lookup_class);

} // namespace vexorin
