// The constraints a context carries by name: what an enclosing `if` test puts on
// a use.  Inference works them out (infer/constraint.h).
#pragma once

#include <cstdint>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

enum class ConstraintKind : std::uint8_t { IsNone = 0, Truthy = 1 };

// IsNone: the value must be None (negated: anything but None).  Truthy: the value
// must be true (negated: false).
struct Constraint {
    ConstraintKind kind = ConstraintKind::IsNone;
    bool negated = false;
    friend bool operator==(Constraint, Constraint) = default;
};

// The constraints one `If` or `IfExp` test puts on a use.
struct ConstraintEntry {
    GNode node;
    std::vector<Constraint> constraints;
};

} // namespace vexorin
