// What the logging checkers keep while a module is walked.
#pragma once

#include <string>
#include <unordered_set>

namespace vexorin {

// The names bound to the logging module in the module being walked.
using LoggingState = std::unordered_set<std::string>;

} // namespace vexorin
