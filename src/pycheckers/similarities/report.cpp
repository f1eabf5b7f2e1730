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
                             return is_message_enabled_at(states, file, msg::duplicate_code, line);
                         });
}

void report_duplicate_code(const std::vector<LineSet>& line_sets, const RunStates& states,
                           std::vector<RawMessage>& out) {
    std::vector<DuplicateReport> reports;
    close_similarities(line_sets, [&](DuplicateReport r) { reports.push_back(std::move(r)); });
    if (states.holds(msg::duplicate_code) && !states.is_enabled(msg::duplicate_code))
        return;
    for (const DuplicateReport& r : reports)
        out.push_back({message_text(msg::duplicate_code, {std::to_string(r.files), r.text}),
                       msg::duplicate_code, 0, 1, 0});
}

} // namespace vexorin
