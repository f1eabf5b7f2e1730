// What the basic checkers keep while a module is walked.
#pragma once

#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

// The Try statements that enclose the node being walked, innermost last.
using TryStack = std::vector<GNode>;

} // namespace vexorin
