// Small tests over the tree that several refactoring checks share: whether an
// inferred value comes from the builtins module, whether a node is tested for
// truth by its parent, whether a node calls a plain name, and the identifier of an
// assignment name.  None infers, keeps state or emits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/base/value.h"

namespace vexorin {

// The value is a node, instance or exception instance whose node climbs to the
// builtins module's root.
bool is_builtins_value(const ModuleGraph& graph, const Value& value);
// Whether the node is tested for truth by `parent` (by default its own parent):
// the test of an if, while, assert or if expression (a node nested under that test
// counts when an ancestor is passed), an if-condition of a comprehension, or
// anything inside a call of the plain name `bool`.
bool is_truth_tested(const ModuleGraph& graph, ModId m, NodeId n,
                     std::optional<GNode> parent = std::nullopt);
// A Call whose callee is a Name spelled exactly `name` (no inference: a shadowed
// name still counts, an attribute callee does not).
bool is_call_to_plain_name(const ModuleGraph& graph, ModId m, NodeId n, std::string_view name);
// The identifier of an AssignName node; none for every other kind.
std::optional<std::string> assign_name_string(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
