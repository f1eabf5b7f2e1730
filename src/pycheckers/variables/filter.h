// Definition filtering: which of a scope record's pending definitions of a name
// can have run before a use, and which of them are only maybe bound there (those
// go to the record's uncertain definitions).
#pragma once

#include <optional>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

// None: the record has no pending definition of the name that counts here; empty:
// it has some, none reaching the use; else the reaching ones in pending order.
// The record is state.scopes[index].
std::optional<std::vector<GNode>> filter_scope_definitions(VariablesState& state, std::size_t index,
                                                           CheckerCtx& ctx, GNode use);

// Whether the statement may read the name it binds within the same statement.
bool may_read_own_binding(const ModuleGraph& graph, GNode statement);
// The node is one of the loop's body statements or lies inside one.
bool lies_in_loop_body(const ModuleGraph& graph, GNode node, GNode loop);
// A `continue` in the statement outside nested loops and outside the break node.
bool statement_has_continue(const ModuleGraph& graph, GNode statement, GNode break_node);
// A `nonlocal` of the use's name among the frame's direct body statements, before
// the use.
bool declared_nonlocal_before(VariablesState& state, const ModuleGraph& graph, GNode use,
                              GNode frame);

} // namespace vexorin
