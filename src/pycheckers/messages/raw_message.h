// What the parse-phase passes hand to the run: messages made outside the tree
// walk, and a file's lines with their line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex

namespace vexorin {

struct RawMessage {
    std::string text; // final message text
    MsgIndex msg;
    std::int64_t column = 0;
    std::uint32_t line = 0;
    std::uint8_t suppression = 0; // 1: disabled by a pragma on its own line
    bool operator==(const RawMessage&) const = default;
};

using RawMessageSink = std::function<void(RawMessage)>;

// A text's lines, each with its line end ("\n", "\r\n" or a lone "\r"); a last line
// without a line end is included.  The lines share the one text they were split from
// and cost four bytes each beside it (a text stays below 4 GiB).
class SourceLines {
  public:
    SourceLines() = default;
    explicit SourceLines(std::string text);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t k) const {
        return std::string_view(text_).substr(line_begin(k), ends_[k] - line_begin(k));
    }
    std::string_view text() const { return text_; }

  private:
    std::uint32_t line_begin(std::size_t k) const { return k == 0 ? 0 : ends_[k - 1]; }

    std::string text_;
    std::vector<std::uint32_t> ends_; // one past the last byte of each line
};

SourceLines split_lines_keepends(std::string_view text);

// One past the line end ("\n", "\r\n" or a lone "\r") of the line that starts at
// `begin`, or the text's end.
std::size_t line_end_from(std::string_view text, std::size_t begin);

// Calls `each(piece)` for the pieces ending after "\n", "\r\n" or a lone "\r", in
// order, each keeping its end; the text after the last end is the last piece.
template <class F> void for_each_line_keepends(std::string_view text, F&& each) {
    for (std::size_t begin = 0, end = 0; begin < text.size(); begin = end) {
        end = line_end_from(text, begin);
        each(text.substr(begin, end - begin));
    }
}
// Those pieces, as a list.
std::vector<std::string_view> line_views_keepends(std::string_view text);

} // namespace vexorin
