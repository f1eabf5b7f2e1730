// Starting the program's child processes so that none outlives the program: each is
// sent SIGKILL by the kernel when the thread that started it ends (the process's end
// included, however it ends), and an interrupt or termination of the program kills
// and waits for them before the program ends with that signal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vexorin {

// Where a child's standard streams go.  The descriptors are the program's and stay
// open; all of them lie above 3.
struct ChildStreams {
    int input = -1;              // -1: /dev/null as standard input
    int input_target = 0;        // the child's descriptor for `input`: 0, or 3
    int output = -1;             // the child's standard output
    bool discard_errors = false; // standard error to /dev/null, else the program's
};

// The variables the program publishes for its own engines; no child reads them, and
// one of them can outgrow what the system lets a child's environment hold.
inline constexpr const char* kInProcessVariables[] = {"VEXORIN_EXTRA_SYSPATH",
                                                      "VEXORIN_PYENV_JSON"};

// Why a child did not start.
struct SpawnFailure {
    int error = 0; // the error number
    // Whether the command names no program that can be run (rather than a program that
    // the system could not start for another reason, such as a lack of memory).
    bool program_missing() const;
};

// Starts `command` (looked up on PATH when it holds no "/") with `args`, the
// program's environment less kInProcessVariables, and `streams`.
std::optional<SpawnFailure> spawn_child(pid_t& pid, const std::string& command,
                                        const std::vector<std::string>& args,
                                        const ChildStreams& streams);

// Whether the child has ended; it is then reaped and its status forgotten.
bool child_has_ended(pid_t pid);

// Waits for the child to end and reaps it: its exit status, or 128 + the signal that
// ended it; -1 when it cannot be waited for.
int reap_child(pid_t pid);

} // namespace vexorin
