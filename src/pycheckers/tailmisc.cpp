/*
 * Gives nine checker hooks empty bodies: a call to one returns at once, reports nothing and leaves
 * the context as it was. The parameters have no names because no body reads them.
 */
#include "pycheckers/tailmisc.h"

#include "pycheckers/ckutils.h"

namespace vexorin {

void check_dataclass_field_call(CheckerCtx&, ModId, NodeId) {}
void check_yield_in_async_function(CheckerCtx&, ModId, NodeId) {}
void check_async_with_context_manager(CheckerCtx&, ModId, NodeId) {}
void check_unnecessary_ellipsis(CheckerCtx&, ModId, NodeId) {}
void check_bare_name_capture(CheckerCtx&, ModId, NodeId) {}
void check_match_class_patterns(CheckerCtx&, ModId, NodeId) {}
void check_match_class_bind_self(CheckerCtx&, ModId, NodeId) {}
void check_match_args_definition(CheckerCtx&, ModId, NodeId) {}
void moditer_check_for(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
