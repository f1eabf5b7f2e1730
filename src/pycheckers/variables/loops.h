// The loop-variable warnings: a loop variable read after a loop that may have run
// zero times (W0631), and a function made in a loop that reads the loop's variable
// as a free variable (W0640).  Each runs only while its message is enabled.
#pragma once

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// `name` is the use's own name.
void check_undefined_loop_variable(CheckerCtx& ctx, GNode use, SymId name);
void check_cell_var_from_loop(CheckerCtx& ctx, GNode use, SymId name);
// The node is a Call whose callee is node `callee` of the same module.
bool is_call_with_func(const ModuleGraph& graph, NodeId callee, GNode node);

} // namespace vexorin
