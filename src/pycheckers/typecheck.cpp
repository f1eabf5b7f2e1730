#include "pycheckers/typecheck.h"

namespace vexorin {

void check_call(CheckerCtx&, ModId, NodeId) {}
void check_assign_from_call(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
