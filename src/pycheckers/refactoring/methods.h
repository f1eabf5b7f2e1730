// The refactoring checks about method calls on dicts and strings: iterating or
// testing membership in `d.keys()`, splitting a whole string for its first or last
// piece, and formatting a literal with str.format or `%` where an f-string would do.
#pragma once

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// C0201 for a `keys()` call in a loop or membership position.
void check_consider_iterating_dictionary(CheckerCtx& ctx, ModId m, NodeId n);
// C0207 for `s.split(sep)[0]` and `s.split(sep)[-1]`.
void check_use_maxsplit_arg(CheckerCtx& ctx, ModId m, NodeId n);
// C0209 for a str literal formatted by str.format or `%`.
void check_consider_fstring(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
