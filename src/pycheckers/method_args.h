// The method-argument checks of calls: a missing timeout on calls that take one and
// positional-only parameters passed by keyword.
#pragma once

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin {

void check_method_args(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
