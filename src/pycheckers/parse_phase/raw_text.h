// Small text helpers shared by the parse-phase passes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

// Length in code points of UTF-8 text (lead bytes counted).
inline std::size_t char_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Pieces ending after "\n", "\r\n" or a lone "\r", each keeping its end; the
// text after the last end is the last piece.
std::vector<std::string_view> line_views_keepends(std::string_view text);

// The offset of the first character at or after `pos` that str.isspace()
// rejects (the text's size when there is none).
std::size_t skip_py_space(std::string_view text, std::size_t pos);

// The code points of UTF-8 text.
std::vector<char32_t> code_points(std::string_view text);
std::string utf8_of(const char32_t* begin, const char32_t* end);

} // namespace vexorin
