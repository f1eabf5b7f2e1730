// The str.format checks: the template against the call's arguments, and the
// attribute and index steps of its fields against the inferred arguments.
#pragma once

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin {

// A call of `format` bound to a str, bytes or unicode object; `object` is the bound
// object's value.
void check_str_format_call(CheckerCtx& ctx, ModId m, NodeId call, const Value& object);

} // namespace vexorin
