/*
 * Gives the str.format hook an empty body that reports nothing.
 */
#include "pycheckers/strings_format.h"

namespace vexorin {

void check_str_format_call(CheckerCtx&, ModId, NodeId, const Value&) {}

} // namespace vexorin
