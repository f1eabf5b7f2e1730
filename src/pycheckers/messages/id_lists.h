// The lists of messages that the run's message state is built from: those that are
// off unless enabled, and those of the Unicode checker, which runs on a file's bytes.
#pragma once

#include <span>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgids.h"

namespace vexorin {

// The twelve messages that are off unless enabled.
extern const MsgIndex DEFAULT_DISABLED_MESSAGES[12];

// The messages of the Unicode checker.
extern const std::span<const MsgIndex> UNICODE_MESSAGES;

// Whether the Unicode checker runs: when no option named a message, or one of its
// messages is enabled.
bool unicode_messages_enabled(const RunStates& states);

} // namespace vexorin
