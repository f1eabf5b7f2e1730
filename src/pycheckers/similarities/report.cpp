#include "pycheckers/similarities/report.h"

#include <string>
#include <utility>

#include "pycheckers/messages/msgtext.h"

namespace vexorin {

void collect_duplicate_lines(std::vector<LineSet>& line_sets, std::string_view module_name,
                             std::string_view text, const Tree& tree, const RunStates& states,
                             const FileMessageState& file) {
    build_stripped_lines(line_sets, module_name, std::string(text), import_line_ranges(tree),
                         signature_line_set(tree), [&](std::uint32_t line) {
                             return is_message_enabled_at(states, file, msg::R0801, line);
                         });
}

void report_duplicate_code(const std::vector<LineSet>& line_sets, const RunStates& states,
                           std::vector<RawMessage>& out) {
    std::vector<DuplicateReport> reports;
    close_similarities(line_sets, [&](DuplicateReport r) { reports.push_back(std::move(r)); });
    if (states.holds(msg::R0801) && !states.is_enabled(msg::R0801))
        return;
    for (const DuplicateReport& r : reports)
        out.push_back(
            {message_text(msg::R0801, {std::to_string(r.files), r.text}), msg::R0801, 0, 1, 0});
}

} // namespace vexorin
