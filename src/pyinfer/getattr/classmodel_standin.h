// Stand-ins for the class-model lookups that attribute inference needs and that
// are not built yet: the least each answer can be (a class's own definitions and
// those of the classes its walk reaches, decorator names by inference, no
// metaclass, no object-method stubs).  They live in their own namespace so that
// the real lookups replace them by a change of include.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyinfer/getattr/attribute_lookup.h"
#include "pyinfer/graph/ctx.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/infer/value.h"

namespace vexorin::standin {

AttributeLookup class_getattr(ModuleGraph& graph, GNode cls, SymId name, const ContextRef& ctx,
                              bool class_context);
FunctionKind function_type(ModuleGraph& graph, GNode f);
std::vector<std::optional<std::string>> decorator_qualified_names(ModuleGraph& graph, GNode f,
                                                                  const ContextRef& ctx);
bool decorators_make_property(ModuleGraph& graph, GNode f, const ContextRef& ctx);
std::optional<Value> class_metaclass(ModuleGraph& graph, GNode cls, const ContextRef& ctx);
std::vector<GNode> local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name);
// 0 builtins only, 1 user code, 2 not found.
std::uint8_t class_attribute_user_defined(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                          std::string_view name);
std::optional<std::pair<GNode, GNode>> object_method_stubs(ModuleGraph& graph);
std::optional<ConstValue> doc_node_constant(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin::standin
