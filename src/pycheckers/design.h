// The design checker: counts of statements, branches, returns, arguments, locals,
// ancestors, attributes and public methods against fixed limits.
//
// The walk calls these hooks at the node kinds they handle; their checks are not
// built yet and the hooks do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin {

void design_check_class(CheckerCtx& ctx, ModId m, NodeId n);
void design_enter_function(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);
void design_on_if(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);
void design_on_loop(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);
void design_on_try(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);
void design_on_match(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);
void design_check_public_methods(CheckerCtx& ctx, ModId m, NodeId n);
void design_leave_function(DesignCounters& state, CheckerCtx& ctx, ModId m, NodeId n);

// Counts the node as a statement for every open function.
void design_count_statement(DesignCounters& state, const Node& node);

} // namespace vexorin
