// The names through which checkers speak of inferred values: a value's short name,
// its own qualified name, the qualified name of its Python type, and the module that
// owns a node.  Pure reads of the value and the tree; nothing is inferred.
#pragma once

#include <optional>
#include <string>

#include "pyinfer/base/treeutil.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

std::optional<std::string> value_name(const ModuleGraph& graph, const Value& v);
std::optional<std::string> value_qualified_name(const ModuleGraph& graph, const Value& v);
std::optional<std::string> value_type_qname(ModuleGraph& graph, const Value& v);
// The same two names, to be compared in place: the text is built only when asked for.
std::optional<QualifiedNameRef> value_qualified_name_ref(const ModuleGraph& graph, const Value& v);
std::optional<QualifiedNameRef> value_type_qname_ref(ModuleGraph& graph, const Value& v);
// The module reached by climbing the node's parents (overrides followed) to the top.
std::string owning_module_name(const ModuleGraph& graph, GNode node);

} // namespace vexorin
