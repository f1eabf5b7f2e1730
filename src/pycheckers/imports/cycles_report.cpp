#include "pycheckers/imports/cycles_report.h"

#include <string>
#include <utility>

#include "pycheckers/messages/msgtext.h"

namespace vexorin {

void report_cyclic_imports(const ImportsState& state, const RunStates& states,
                           std::vector<RawMessage>& out) {
    if (states.holds(msg::R0401) && !states.is_enabled(msg::R0401))
        return;
    report_import_cycles(state, [&](std::string cycle) {
        out.push_back({message_text(msg::R0401, {cycle}), msg::R0401, 0, 1, 0});
    });
}

} // namespace vexorin
