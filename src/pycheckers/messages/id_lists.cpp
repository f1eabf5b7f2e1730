/*
 * Holds two fixed lists of messages and tells whether a run leaves any message of the Unicode list
 * enabled.
 */
#include "pycheckers/messages/id_lists.h"

namespace vexorin {

// Keep the size equal to the entries: with fewer, the rest would become index 0.
const MsgIndex DEFAULT_DISABLED_MESSAGES[12] = {
    msg::C1804, msg::C1805, msg::I0001, msg::I0010, msg::I0011, msg::I0013,
    msg::I0020, msg::I0021, msg::I0022, msg::I0023, msg::E0106, msg::W1502,
};

namespace {

constexpr MsgIndex kUnicodeMessages[] = {msg::E2501, msg::E2502, msg::C2503, msg::E2510, msg::E2511,
                                         msg::E2512, msg::E2513, msg::E2514, msg::E2515};

} // namespace

const std::span<const MsgIndex> UNICODE_MESSAGES = kUnicodeMessages;

bool unicode_messages_enabled(const RunStates& states) {
    // With no settings held, every message is enabled.
    if (states.empty())
        return true;
    return states.any_enabled(UNICODE_MESSAGES);
}

} // namespace vexorin
