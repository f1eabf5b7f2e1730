// The protocol checks of the type checker: values used where Python needs an
// iterable, a mapping, a container, a hashable, a subscriptable, a context manager,
// an operand or a metaclass, and the tests they share with other checkers.
#pragma once

#include <optional>
#include <string>

#include "pycheckers/common/protocols.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// E1133 for one iterated expression (plain or asynchronous iteration).
void check_not_iterable(CheckerCtx& ctx, ModId m, NodeId n, ProtocolKind kind);
// Membership, or failing that iteration.
bool value_allows_in_test(ModuleGraph& graph, CheckerCache& cache, const Value& v);

// False only when every value is known to have `__hash__` set to None.
bool node_may_be_hashable(ModuleGraph& graph, ModId m, NodeId n);
// E1127 for the bad bounds of one slice and E1144 for a zero step.
void check_slice_indices(CheckerCtx& ctx, ModId m, NodeId n);
// Whether the value can be subscripted in a load context at that subscript of the
// walked module; `future_annotations`: that module imports annotations from
// __future__.
bool has_class_getitem(ModuleGraph& graph, CheckerCache& cache, const Value& v,
                       bool future_annotations, GNode subscript);
// The first definition of the member on the value's type.
std::optional<GNode> type_member_lookup(ModuleGraph& graph, const Value& v, SymId name);
// The first definition in the class's own body, else in its ancestors' (walk order).
std::optional<GNode> class_or_ancestor_member(ModuleGraph& graph, GNode cls, SymId name);

void report_invalid_metaclass(ModId m, NodeId cls, CheckerCtx& ctx, std::string text);

// The expression as messages quote it.
std::string expression_text(const ModuleGraph& graph, GNode node);
// A message at the node's own line and column.

} // namespace vexorin
