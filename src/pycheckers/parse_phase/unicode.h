// The Unicode checker on a file's raw bytes: the declared codec when it is not
// UTF-8, bidirectional control characters, and invisible or control
// characters written unescaped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex

namespace vexorin {

class RunStates;

// Whether the Unicode checker runs: when no option named a message, or one of its
// messages is enabled.
bool unicode_messages_enabled(const RunStates& states);

struct UnicodeFinding {
    MsgIndex msg;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool operator==(const UnicodeFinding&) const = default;
};

using UnicodeFindingSink = std::function<void(UnicodeFinding)>;

void check_unicode_source(std::string_view bytes, const UnicodeFindingSink& sink);

// The code point's bytes in the codec (no byte-order mark), or nothing.
std::optional<std::string> encode_char_in_codec(char32_t cp, std::string_view codec_name);

} // namespace vexorin
