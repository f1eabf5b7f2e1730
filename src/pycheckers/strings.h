// The string-formatting checker: %-formatting, str.format calls and f-strings.
//
// The walk calls these hooks at the node kinds they handle; their checks are not
// built yet and the hooks do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin {

void strings_check_str_call(CheckerCtx& ctx, ModId m, NodeId n);
void strings_check_percent_format(CheckerCtx& ctx, ModId m, NodeId n);
void check_fstring_without_interpolation(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
