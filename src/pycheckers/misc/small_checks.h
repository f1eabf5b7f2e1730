// The small checkers: nested min/max, unnecessary dunder calls, bad chained
// comparisons, lambda expressions and useless locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_useless_with_lock(CheckerCtx& ctx, NodeId n);
void check_unnecessary_dunder_call(CheckerCtx& ctx, NodeId n);
void check_direct_lambda_call(CheckerCtx& ctx, NodeId n);
void check_lambda_assignment(CheckerCtx& ctx, NodeId n);
void check_lambda_namedexpr(CheckerCtx& ctx, NodeId n);
void check_nested_min_max(CheckerCtx& ctx, NodeId n);
void check_bad_chained_comparison(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
