// Scope records of the variables checker: how a record is seeded from a scope's
// locals, the pushes and pops of the scope stack, the module-level built-in
// redefinition check, and the small scope-table queries the other units share.
#pragma once

#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

// A fresh record for the scope node; a class record starts with the implicit
// `__module__`, `__qualname__` and `__annotations__` nodes.
ScopeRecord new_scope_record(ModuleGraph& graph, ModId m, NodeId n, ScopeKind kind);

// Records that a use consumed `consumed` of the name's definitions in the record.
void mark_names_used(ScopeRecord& record, SymId name, std::vector<GNode> consumed);

// The name's definitions in the scope's locals table (a copy; empty when absent).
std::vector<GNode> scope_locals_lookup(const ModuleGraph& graph, GNode scope, SymId name);
// Whether the scope's locals table lists the name at all.
bool scope_has_local(const ModuleGraph& graph, GNode scope, SymId name);

// A from-import of "io", "builtins", "six.moves", "past.builtins" or
// "future.builtins": its names do not redefine built-ins.
bool is_builtins_import_from(const ModuleGraph& graph, GNode node);

// Pushes a record of the given kind for the node.
void push_scope_record(VariablesState& state, CheckerCtx& ctx, ModId m, NodeId n, ScopeKind kind);

} // namespace vexorin
