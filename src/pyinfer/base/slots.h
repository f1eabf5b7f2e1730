// A class's slots as the engine keeps them: the attribute names the instances of a
// class may carry when the class and all its ancestors declare `__slots__`.  They
// are worked out by `class_slots` (getattr/slots.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pyinfer/core/rc.h"

namespace vexorin {

using SlotNames = Rc<const std::vector<std::string>>;

// The answer for one class: no order could be computed, or the sorted, duplicate-
// free union of the slot names (none when some class leaves its slots open).
struct ClassSlots {
    bool failed = false;
    std::optional<SlotNames> names;
};

} // namespace vexorin
