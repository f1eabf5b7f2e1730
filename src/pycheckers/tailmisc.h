// The remaining small checkers: modified iteration, match statements, async
// statements, dataclass fields and unnecessary ellipses.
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

void check_dataclass_field_call(CheckerCtx& ctx, ModId m, NodeId n);
void check_yield_in_async_function(CheckerCtx& ctx, ModId m, NodeId n);
void check_async_with_context_manager(CheckerCtx& ctx, ModId m, NodeId n);
void check_unnecessary_ellipsis(CheckerCtx& ctx, ModId m, NodeId n);
void check_bare_name_capture(CheckerCtx& ctx, ModId m, NodeId n);
void check_match_class_patterns(CheckerCtx& ctx, ModId m, NodeId n);
void check_match_class_bind_self(CheckerCtx& ctx, ModId m, NodeId n);
void check_match_args_definition(CheckerCtx& ctx, ModId m, NodeId n);
void moditer_check_for(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
