/*
 * Each hook takes the module and the node separately and returns without reporting.
 */
#include "pycheckers/strings.h"

namespace vexorin {

void strings_check_str_call(CheckerCtx&, ModId, NodeId) {}
void strings_check_percent_format(CheckerCtx&, ModId, NodeId) {}
void check_fstring_without_interpolation(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
