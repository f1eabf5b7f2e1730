/*
 * Writes a byte string as a quoted JSON string, decoding one character at a time; a byte that does
 * not decode is escaped alone and the scan resumes at the next byte.
 */
#include "cli/child_text.h"

#include "pyast/unicode.h"

namespace vexorin {

namespace {

void append_escape(std::string& out, char32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 15];
}

void append_code_point(std::string& out, char32_t cp) {
    if (cp == '"' || cp == '\\') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
        append_escape(out, cp);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
        append_escape(out, cp);
    } else {
        append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
        append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

} // namespace

std::string json_bytes_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        unicode::Utf8Char d = unicode::decode_utf8(bytes, i);
        if (d.valid) {
            append_code_point(out, d.cp);
            i += d.len;
        } else {
            append_escape(out, 0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    out += '"';
    return out;
}

} // namespace vexorin
