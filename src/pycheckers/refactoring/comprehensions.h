// The comprehension checks of the refactoring checker: a comprehension over a dict's
// keys that looks each value up, and one that only copies its iterable.
#pragma once

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// C0206 for a comprehension clause over a dictionary's keys.
void check_comprehension_dict_items(CheckerCtx& ctx, ModId m, NodeId n);
// R1721 for a clause whose comprehension rebuilds its iterable unchanged.
void check_unnecessary_comprehension(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
