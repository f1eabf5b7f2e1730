// The checkers as the run sees them: the run's gates and parse-phase flags, the
// parse-phase contract, the worker's checker state and end-of-run messages, and the
// steps of one file's check that file_check.h runs (its duplicate-code lines, the walk
// of its module).  The driver includes this, file_check.h and the messages alone.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/message_list.h"
#include "pycheckers/messages/raw_message.h"
#include "pycheckers/parse_phase/results.h"
#include "pycheckers/walk/checkerset.h"
#include "pycheckers/walk/walker.h"

namespace vexorin {

// The run's gates over its message state.
CheckerGates run_checker_gates(const RunStates& states, bool errors_only);

// Which parse-phase checkers the run's message state and gates turn on.
ParsePhaseFlags parse_phase_flags(const RunStates& states, const CheckerGates& gates,
                                  bool errors_only);

// Keeps the file's lines for duplicate-code detection when that checker runs;
// `text` is the file's text with its line breaks as written.
void collect_file_lines(CheckerSet& checkers, const CheckerGates& gates,
                        std::string_view module_name, std::string_view text, const Tree& tree,
                        const RunStates& states, const FileMessageState& file);

// Walks the file's module with what the parse phase found in it; see walk_module.
void walk_file_module(CheckerSet& checkers, ModuleGraph& graph, ModId mod_id,
                      const CheckerGates& gates, CheckerCallbacks& callbacks, bool& abort,
                      const ParsePhaseResults& findings);

// The worker's messages once it has checked its files, in report order: those made
// only as the report prints them (duplicate code), then those held (cyclic imports).
// They belong to no file's pragmas.
struct EndOfRunMessages {
    std::unique_ptr<const LateMessages> late; // none when it has no message
    std::vector<RawMessage> held;
};

// The end-of-run messages; the duplicate-code lines move out of `checkers` into them.
EndOfRunMessages end_of_run_messages(CheckerSet& checkers, const CheckerGates& gates,
                                     const RunStates& states);

} // namespace vexorin
