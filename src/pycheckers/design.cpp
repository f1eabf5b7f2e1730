/*
 * Empty definitions of the design hooks: they leave their parameters unnamed, read no node, report
 * nothing and leave the counters as they were, so the order in which they are called has no
 * effect.
 */
#include "pycheckers/design.h"

namespace vexorin {

void design_check_class(CheckerCtx&, ModId, NodeId) {}
void design_enter_function(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_on_if(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_on_loop(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_on_try(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_on_match(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_check_public_methods(CheckerCtx&, ModId, NodeId) {}
void design_leave_function(DesignCounters&, CheckerCtx&, ModId, NodeId) {}
void design_count_statement(DesignCounters&, const Node&) {}

} // namespace vexorin
