// The few class-model questions the operator protocols ask: a class's metaclass,
// the definitions of a name in one class body, and a class attribute lookup.
//
// Until the class model answers these itself, they are answered here in the
// least form: no class has a metaclass, a body's definitions are its scope's
// recorded ones, and a class attribute is the first body along the resolution
// order (the class alone when that order fails) that defines the name, and the
// resolution order is the C3 merge over bases that infer to one class each.
#pragma once

#include <optional>
#include <vector>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

namespace class_queries {

// A reference to the class's declared or inherited metaclass, or none.
std::optional<Value> metaclass_of(ModuleGraph& graph, GNode cls, const ContextRef& ctx);

// The nodes that define `name` in the class's own body, in order.
std::vector<GNode> own_body_definitions(const ModuleGraph& graph, GNode cls, SymId name);

// The definition nodes of the class attribute `name`, in class context; empty when
// the name is not found.
std::vector<GNode> class_attribute_nodes(ModuleGraph& graph, GNode cls, SymId name);

// The class's method resolution order, the class first; none when it cannot be
// built.
std::optional<std::vector<GNode>> resolution_order(ModuleGraph& graph, GNode cls);

} // namespace class_queries

} // namespace vexorin
