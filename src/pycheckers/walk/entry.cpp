/*
 * Turns the run's message state into gates and flags, then uses them to decide which steps a file
 * and the end of the run go through. The gates are computed first, because the parse-phase flags
 * and the later steps read them. Duplicate-code lines and import facts build up in the shared
 * CheckerSet from file to file, and end_of_run_messages turns them into messages after the last
 * one.
 */
#include "pycheckers/walk/entry.h"

#include <utility>

#include "pycheckers/imports/cycles_report.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/refactoring/checker.h"
#include "pycheckers/similarities/report.h"

namespace vexorin {

// The gate table holds message ids as text, so each lookup converts the text to a MsgIndex. The
// flag is negated because the gates record the opposite sense.
CheckerGates run_checker_gates(const RunStates& states, bool errors_only) {
    return compute_checker_gates([&](MsgIndex id) { return states.is_enabled(id); }, !errors_only);
}

ParsePhaseFlags parse_phase_flags(const RunStates& states, const CheckerGates& gates,
                                  bool errors_only) {
    ParsePhaseFlags f;
    f.unicode_enabled = unicode_messages_enabled(states);
    f.format_gate = gates.is_open(Gate::Format);
    f.refactoring_gate = gates.is_open(Gate::Refactoring);
    f.trailing_comma_gate = gates.is_open(Gate::TrailingCommaTuple);
    // In an errors-only run these three flags keep the values that ParsePhaseFlags starts with.
    if (!errors_only) {
        f.fixme_enabled = states.is_enabled(msg::fixme);
        f.duplicates_enabled = states.is_enabled(msg::duplicate_code);
        // One enabled message among those flagged for string tokens is enough to turn the checks
        // on.
        f.string_checks_enabled =
            states.any_enabled(flagged_messages([](MessageFlags m) { return m.string_tokens; }));
    }
    return f;
}

void collect_file_lines(CheckerSet& checkers, const CheckerGates& gates,
                        std::string_view module_name, std::string_view text, const Tree& tree,
                        const RunStates& states, const FileMessageState& file) {
    if (gates.is_open(Gate::DuplicateCode))
        collect_duplicate_lines(checkers.line_sets, module_name, text, tree, states, file);
}

// The refactoring checker needs the elif positions before the first node is entered. Its end step
// runs even when the walk was stopped, since walk_module then simply returns.
void walk_file_module(CheckerSet& checkers, ModuleGraph& graph, ModId mod_id,
                      const CheckerGates& gates, CheckerCallbacks& callbacks, bool& abort,
                      const ParsePhaseResults& findings) {
    refactoring_start_module(checkers.refactoring, findings.refactoring_facts.elif_positions);
    walk_module(checkers, graph, mod_id, gates, callbacks, abort, findings.string_tokens);
    refactoring_end_module(checkers.refactoring);
}

// Call it once, after the worker's last file, because the collected lines are moved out.
EndOfRunMessages end_of_run_messages(CheckerSet& checkers, const CheckerGates& gates,
                                     const RunStates& states) {
    EndOfRunMessages out;
    if (gates.is_open(Gate::DuplicateCode))
        out.late = duplicate_code_messages(checkers.line_sets, states);
    if (gates.is_open(Gate::NotErrorsOnly))
        report_cyclic_imports(checkers.imports, states, out.held);
    return out;
}

} // namespace vexorin
