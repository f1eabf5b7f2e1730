// The checkers as the run sees them: the run's gates and parse-phase flags, the
// parse-phase contract, the worker's checker state and end-of-run messages, and the
// steps of one file's check that file_check.h runs (its duplicate-code lines, the walk
// of its module).  The driver includes this, file_check.h and the messages alone.
#pragma once

#include <string_view>
#include <vector>

#include "pycheckers/messages/filestate.h"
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

// The worker's messages once it has checked its files, in report order: duplicate
// code, then cyclic imports.  They belong to no file's pragmas.
std::vector<RawMessage> end_of_run_messages(const CheckerSet& checkers, const CheckerGates& gates,
                                            const RunStates& states);

} // namespace vexorin
