/*
 * Defines the call hook with an empty body: it reports nothing.
 */
#include "pycheckers/method_args.h"

namespace vexorin {

void check_method_args(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
