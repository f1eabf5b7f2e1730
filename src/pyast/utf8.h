// UTF-8 to code points, for text the program has already validated (surrogates
// in their three-byte form included).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pyast/unicode.h"

namespace vexorin {

using unicode::append_utf8;

// Appends the code points of `s` (surrogates written as three-byte sequences included).
template <class CodePoint>
void append_code_points(std::vector<CodePoint>& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(static_cast<CodePoint>(cp));
        i += len;
    }
}

inline std::vector<char32_t> utf8_code_points(std::string_view s) {
    std::vector<char32_t> out;
    append_code_points(out, s);
    return out;
}

} // namespace vexorin
