// UTF-8 to code points, for text the program has already validated (surrogates
// in their three-byte form included).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pyast/unicode.h"

namespace vexorin {

using unicode::append_utf8;

// The code point whose sequence starts at byte `at` of `s` (below its size), and the
// length its lead byte gives that sequence.
struct CodePointAt {
    char32_t cp;
    std::size_t len;
};
inline CodePointAt code_point_at(std::string_view s, std::size_t at) {
    auto c = static_cast<unsigned char>(s[at]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && at + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return {cp, len};
}

// Whether `f(cp)` accepts every code point of `s`, read in place in order; the reading
// ends at the first it refuses.
template <class F> bool all_code_points(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        const CodePointAt at = code_point_at(s, i);
        if (!f(at.cp))
            return false;
        i += at.len;
    }
    return true;
}

// Appends the code points of `s` (surrogates written as three-byte sequences included).
template <class CodePoint>
void append_code_points(std::vector<CodePoint>& out, std::string_view s) {
    all_code_points(s, [&](char32_t cp) {
        out.push_back(static_cast<CodePoint>(cp));
        return true;
    });
}

inline std::vector<char32_t> utf8_code_points(std::string_view s) {
    std::vector<char32_t> out;
    append_code_points(out, s);
    return out;
}

} // namespace vexorin
