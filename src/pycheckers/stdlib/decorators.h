// The decorator checks of function definitions: unbounded caches on methods, which
// keep every instance alive, and single-dispatch decorators on the wrong kind of
// function.
#pragma once

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_function_decorators(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
