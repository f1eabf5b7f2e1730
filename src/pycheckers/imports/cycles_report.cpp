/*
 * Wraps each cycle text from report_import_cycles in a raw message.
 */
#include "pycheckers/imports/cycles_report.h"

#include <string>
#include <utility>

#include "pycheckers/messages/msgtext.h"

namespace vexorin {

void report_cyclic_imports(const ImportsState& state, const RunStates& states,
                           std::vector<RawMessage>& out) {
    // A message the run's states do not hold is still reported; only one held and not enabled ends
    // here.
    if (states.holds(msg::cyclic_import) && !states.is_enabled(msg::cyclic_import))
        return;
    report_import_cycles(state, [&](std::string cycle) {
        out.push_back({message_text(msg::cyclic_import, {cycle}), msg::cyclic_import, 0, 1, 0});
    });
}

} // namespace vexorin
