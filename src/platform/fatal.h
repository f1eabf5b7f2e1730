// The end of the process on a broken invariant: a fault of the program, never of
// its input.
#pragma once

#include <string_view>

namespace vexorin {

// Exit status of a run that met an internal error.
inline constexpr int kInternalErrorExit = 70;

// Flushes standard output, prints "vexorin: internal error: <text>" on standard
// error and ends the process with status 70 (no destructors run).
[[noreturn]] void internal_error(std::string_view text);

} // namespace vexorin
