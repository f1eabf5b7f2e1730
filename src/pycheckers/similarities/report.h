// Duplicate-code detection at the two ends of a worker's run: each checked file's
// lines are collected where the message is enabled in it, and once every file is
// checked the duplicated runs are found, past any file's pragmas, and reported as the
// report prints them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/message_list.h"
#include "pycheckers/similarities/shelf.h"

namespace vexorin {

struct Tree;

// Adds the file's lines (`text`, its line breaks as written) to the shelf.
void collect_duplicate_lines(LineSetShelf& shelf, std::string_view module_name,
                             std::string_view text, const Tree& tree, const RunStates& states,
                             const FileMessageState& file);

// One message per duplicated run, in group order, at the first line, each text made
// only when it is printed: the groups are found now, and the lines of the files they
// show are kept until then.  None when no run is duplicated or the run state disables
// the message.  The shelf is emptied; a text that cannot come back from it ends the
// run with an error.
std::unique_ptr<const LateMessages> duplicate_code_messages(LineSetShelf& shelf,
                                                            const RunStates& states);

} // namespace vexorin
