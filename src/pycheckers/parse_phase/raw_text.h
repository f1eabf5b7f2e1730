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

// The offset of the first character at or after `pos` that str.isspace()
// rejects (the text's size when there is none).
std::size_t skip_py_space(std::string_view text, std::size_t pos);

} // namespace vexorin
