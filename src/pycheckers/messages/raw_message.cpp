#include "pycheckers/messages/raw_message.h"

#include <utility>

#include "pyast/unicode.h"

namespace vexorin {

// A character search (memchr) beats testing byte by byte: first for the "\n", then for
// a "\r" before it.
std::size_t line_end_from(std::string_view text, std::size_t begin) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t search_end = newline == std::string_view::npos ? text.size() : newline;
    const std::size_t cr = text.substr(0, search_end).find('\r', begin);
    if (cr == std::string_view::npos)
        return newline == std::string_view::npos ? text.size() : newline + 1;
    return cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

std::vector<std::string_view> line_views_keepends(std::string_view text) {
    std::vector<std::string_view> pieces;
    for_each_line_keepends(text, [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

SourceLines::SourceLines(std::string text) : text_(std::move(text)) {
    for (std::size_t end = 0; end < text_.size();) {
        end = line_end_from(text_, end);
        ends_.push_back(static_cast<std::uint32_t>(end));
    }
    // Kept to the end of the run: no spare capacity.
    ends_.shrink_to_fit();
}

SourceLines split_lines_keepends(std::string_view text) {
    return SourceLines(std::string(text));
}

} // namespace vexorin
