// The standard-library checker: calls of standard-library callables (open and its
// family, environment lookups, subprocesses, copies, unittest assertions, threads)
// and the decorators of function definitions.
#pragma once

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void stdlib_check_call(CheckerCtx& ctx, NodeId n);
void stdlib_check_function_decorators(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
