// The smaller lookups that class and instance attribute rules share: where an
// attribute is assigned on instances, the definitions of a name in one scope,
// whether a class attribute is user code's own, and the synthetic nodes of the
// implicit class attributes "__module__", "__qualname__" and "__annotations__".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

enum class ImplicitAttributeKind : std::uint8_t { Module = 0, Qualname = 1, Annotations = 2 };

// The nodes that assign `name` on instances of `cls` (and of its ancestors), or on
// the one instance `instance_id` of a synthetic callable class; deletions dropped.
// `Attribute` when none is left.
std::variant<std::vector<GNode>, InferenceErrorKind>
instance_attribute_definitions(ModuleGraph& graph, GNode cls,
                               std::optional<std::uint64_t> instance_id, SymId name,
                               const ContextRef& ctx);

// A copy of the class's instance-attribute map, in recorded order.
AttributeNames class_instance_attributes(const ModuleGraph& graph, GNode cls);

// The scope's recorded definitions of the name, in order.
std::vector<GNode> local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name);
// Whether the scope records a definition of the name; read in place.
bool has_local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name);

// 0: defined only by the builtins (or the first definition has no node); 1: by
// user code; 2: not found.
std::uint8_t class_attribute_user_defined(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                          std::string_view name);

// The module of the root reached through the parents (overrides included).
ModId root_module_of_node(const ModuleGraph& graph, GNode node);

// The one synthetic node that stands for the implicit attribute of the class.
GNode implicit_class_attribute_node(ModuleGraph& graph, GNode cls, ImplicitAttributeKind kind);

} // namespace vexorin
