/*
 * Converts text in both directions one code point at a time, appending to a result whose space is
 * reserved up front.
 */
#include "pycheckers/common/code_points.h"

#include "pyast/unicode.h"

namespace vexorin {

std::u32string code_points_of(std::string_view utf8) {
    std::u32string out;
    // Bytes are an upper bound: two two-byte characters reserve 4 and fill 2.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(utf8, at);
        out.push_back(c.cp);
        at += c.len;
    }
    return out;
}

std::string string_from_code_points(std::span<const char32_t> points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t cp : points)
        unicode::append_utf8(out, cp);
    return out;
}

} // namespace vexorin
