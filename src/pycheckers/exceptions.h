// The exceptions checker: raise and try statements and operators in except clauses.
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

void exceptions_check_raise(CheckerCtx& ctx, ModId m, NodeId n);
void exceptions_check_try(CheckerCtx& ctx, ModId m, NodeId n);
void exceptions_check_binop(CheckerCtx& ctx, ModId m, NodeId n);
void exceptions_check_compare(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
