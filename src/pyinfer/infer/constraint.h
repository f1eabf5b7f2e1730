// Constraints that enclosing `if` tests put on a name.  A stand-in until the
// inference core defines them: contexts already carry the per-name constraint sets.
#pragma once

namespace vexorin {

struct Constraint {};

} // namespace vexorin
