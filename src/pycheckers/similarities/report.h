// Duplicate-code detection at the two ends of a worker's run: each checked file's
// lines are collected where the message is enabled in it, and once every file is
// checked the duplicated runs are reported, past any file's pragmas.
#pragma once

#include <string_view>
#include <vector>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/raw_message.h"
#include "pycheckers/similarities/checker.h"

namespace vexorin {

struct Tree;

// Appends the file's lines (`text`, its line breaks as written) to `line_sets`.
void collect_duplicate_lines(std::vector<LineSet>& line_sets, std::string_view module_name,
                             std::string_view text, const Tree& tree, const RunStates& states,
                             const FileMessageState& file);

// Appends one message per duplicated run, in group order, at the first line; none when
// the run disables the message.
void report_duplicate_code(const std::vector<LineSet>& line_sets, const RunStates& states,
                           std::vector<RawMessage>& out);

} // namespace vexorin
