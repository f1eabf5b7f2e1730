// The object-model attributes of an instance-like value (an instance, an
// exception, a constant, a container, a generator, a literal node): attributes
// assigned on instances of its class, the names its kind provides ("args" of an
// exception, `dict.keys`, a generator's `__enter__`, "__class__", "__dict__" and
// the others), and, when asked, its class's own attributes.  Nothing is inferred
// beyond what an answer needs.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/value.h"
#include "pyinfer/getattr/attribute_lookup.h"

namespace vexorin {

// `ctx` may be empty; with `lookup_class` the class's attributes (instance
// context) answer too.
AttributeLookup special_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                  const ContextRef& ctx, bool lookup_class);

// The `object.__new__` and `object.__init__` stand-ins (built once per engine);
// none when they cannot be built.
std::optional<std::pair<GNode, GNode>> object_method_stubs(ModuleGraph& graph);

// The first value of the class attribute.
FirstValue first_class_attribute_value(ModuleGraph& graph, GNode cls, SymId name,
                                       const ContextRef& ctx, bool class_context);

// The constant of node `id` of the module when it is a `Const` node.
std::optional<ConstValue> doc_node_constant(const GraphModule& module, NodeId id);

// The first definition of `name` in a module's root scope.
std::optional<GNode> root_scope_definition(const ModuleGraph& graph, std::string_view name,
                                           const ModuleScopes::View& root_scope);

// Per attribute name with a non-empty node list, in order: the name as a str and a
// reference to its last node.
DictEntries instance_dict_pairs(const ModuleGraph& graph, const AttributeNames& attributes);

} // namespace vexorin
