// What the parse-phase passes hand to the run: messages made outside the tree
// walk, and a file's lines with their line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

struct RawMessage {
    std::string text;       // final message text
    std::string_view msgid; // five characters, static storage
    std::int64_t column = 0;
    std::uint32_t line = 0;
    std::uint8_t suppression = 0; // 1: disabled by a pragma on its own line
    bool operator==(const RawMessage&) const = default;
};

using RawMessageSink = std::function<void(RawMessage)>;

// Owned line texts, each with its line end ("\n", "\r\n" or a lone "\r"); a
// last line without a line end is included.
using SourceLines = std::vector<std::string>;

SourceLines split_lines_keepends(std::string_view text);

} // namespace vexorin
