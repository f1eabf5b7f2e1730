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

// The same end for a run that cannot go on through no fault of the program (a limit
// of the machine): "vexorin: <text>" on standard error, then status `status`.
[[noreturn]] void fatal_exit(std::string_view text, int status);

// Makes an exception that nothing catches, on any thread (a library that fails to
// start a thread of its own throws one), end the process through internal_error.
void route_uncaught_exceptions_to_internal_error();

} // namespace vexorin
