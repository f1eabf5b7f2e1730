// Module finishing: a registered source module gets its import bindings in its
// scope tables and the attributes its code assigns recorded, is marked finished,
// and has the tree transforms applied.
#pragma once

#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The post-build steps, then `finished`, then the transforms.
void finish_module(ModuleGraph& graph, ModId id);

// The post-build steps, in this order, over the nodes one walk of the tree gathers:
// every from-import is entered under the names it binds (a star import: the imported
// module's public names as they stand now; names the enclosing function declares
// global go to the module scope); then the owner of every attribute assignment outside
// an except handler is inferred and the assignment recorded where attribute lookup
// looks for that owner.
void run_post_build_steps(ModuleGraph& graph, ModId id);

// Appends `definition` to the scope's list for `name`, kept in line order.
void add_scope_definition(ModuleGraph& graph, GNode scope, SymId name, GNode definition);

// Stable sort by each node's line (read from the node's own module).
void sort_nodes_by_position(const ModuleGraph& graph, std::vector<GNode>& nodes);

// The consumer of an assignment's owner values: records the `AssignAttr` node
// `assign` for `attribute` under each owner that can carry it.  Always `Go`.
Flow record_assigned_attribute(ModuleGraph& graph, GNode assign, SymId attribute, const Value& v);

// Whether instances of `cls` may carry `name`: not past a non-empty slot list, and
// never on `object` itself.
bool can_assign_attribute(ModuleGraph& graph, GNode cls, SymId name);

} // namespace vexorin
