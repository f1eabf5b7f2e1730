/*
 * Defines the hooks that take a module id with empty bodies, so calling them reports nothing.
 */
#include "pycheckers/exceptions.h"

namespace vexorin {

void exceptions_check_raise(CheckerCtx&, ModId, NodeId) {}
void exceptions_check_try(CheckerCtx&, ModId, NodeId) {}
void exceptions_check_binop(CheckerCtx&, ModId, NodeId) {}
void exceptions_check_compare(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
