/*
 * Defines seven node checks with empty bodies: calling one reads nothing, reports nothing and
 * leaves the context as it was, whatever node it gets.
 */
#include "pycheckers/smallck.h"

namespace vexorin {

void check_useless_with_lock(CheckerCtx&, ModId, NodeId) {}
void check_unnecessary_dunder_call(CheckerCtx&, ModId, NodeId) {}
void check_direct_lambda_call(CheckerCtx&, ModId, NodeId) {}
void check_lambda_assignment(CheckerCtx&, ModId, NodeId) {}
void check_lambda_namedexpr(CheckerCtx&, ModId, NodeId) {}
void check_nested_min_max(CheckerCtx&, ModId, NodeId) {}
void check_bad_chained_comparison(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
