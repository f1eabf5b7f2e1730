// Whether a statement is sure to leave its function: a return, a raise that nothing
// around it catches and survives, a call that never returns, or a compound statement
// all of whose ways out do so.
#pragma once

#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

bool statement_always_exits(CheckerCtx& ctx, ModId m, NodeId n);

// The handlers of the nearest enclosing Try that name the exception; empty when the
// nearest Try or handler above the node is a handler, or there is none.
std::vector<GNode> exception_handlers_for(const ModuleGraph& graph, GNode node,
                                          std::string_view exception_name);

} // namespace vexorin
