// The string-formatting checker: %-formatting, str.format calls and f-strings.
//
// The walk calls `strings_check_percent_format` for every `%` operation,
// `strings_check_str_call` for every call (the str and bytes methods strip, lstrip,
// rstrip and format are checked) and `check_fstring_without_interpolation` for every
// f-string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void strings_check_str_call(CheckerCtx& ctx, NodeId n);
void strings_check_percent_format(CheckerCtx& ctx, NodeId n);
void check_fstring_without_interpolation(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
