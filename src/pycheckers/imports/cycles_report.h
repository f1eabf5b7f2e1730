// The cyclic-import report of a worker's run: once every file is checked, each cycle
// of its import graph, past any file's pragmas.
#pragma once

#include <vector>

#include "pycheckers/imports/graph.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/raw_message.h"

namespace vexorin {

// Appends one message per cycle, in the order found, at the first line; none when the
// run disables the message.
void report_cyclic_imports(const ImportsState& state, const RunStates& states,
                           std::vector<RawMessage>& out);

} // namespace vexorin
