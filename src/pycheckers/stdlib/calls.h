// The standard-library checks chosen by the callee's qualified name: environment
// lookups, copies of os.environ, subprocess calls, unittest assertions on constants
// and threads without a target.
#pragma once

#include "pycheckers/common/call_values.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_getenv_call(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts);
void check_environ_copy(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts);
void check_popen_preexec_fn(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts);
void check_run_without_check(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts);
void check_redundant_unittest_assert(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                                     const Value& callee);
void check_thread_without_target(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts);

} // namespace vexorin
