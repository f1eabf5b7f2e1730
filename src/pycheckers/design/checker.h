// The design checker: counts of statements, branches, returns, arguments, locals,
// ancestors, attributes and public methods against fixed limits.
//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/design/state.h"

namespace vexorin {

void design_check_class(CheckerCtx& ctx, NodeId n);
// `keep_counters`: the leave hook will run (its gate is open), so the function's
// return and statement counters are opened.
void design_enter_function(DesignCounters& state, CheckerCtx& ctx, NodeId n, bool keep_counters);
void design_on_if(DesignCounters& state, CheckerCtx& ctx, NodeId n);
void design_on_loop(DesignCounters& state, CheckerCtx& ctx, NodeId n);
void design_on_try(DesignCounters& state, CheckerCtx& ctx, NodeId n);
void design_on_match(DesignCounters& state, CheckerCtx& ctx, NodeId n);
// A `return` counts for the innermost open function.
void design_on_return(DesignCounters& state);
void design_check_public_methods(CheckerCtx& ctx, NodeId n);
void design_leave_function(DesignCounters& state, CheckerCtx& ctx, NodeId n);

// Counts the node as a statement for every open function.
void design_count_statement(DesignCounters& state, const Node& node);
// Adds to the branch count of the node's scope when that scope is a function.
void add_function_branches(DesignCounters& state, const ModuleGraph& graph, ModId m, NodeId n,
                           std::int64_t amount);
// The operands of a boolean operation, nested ones flattened; 0 for other nodes.
std::int64_t count_boolean_expressions(const CheckerCtx& ctx, ModId m, NodeId n);
// The methods the class defines itself, in first-binding order.
std::vector<GNode> class_own_methods(ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
