// What the type checkers keep while a module is walked.
#pragma once

#include <cstdint>

namespace vexorin {

// 1 when the module being walked imports annotations from __future__.
using TypecheckState = std::uint8_t;

} // namespace vexorin
