/*
 * Builds the Python source form of constants, with const_repr choosing a formatter by the type the
 * constant holds. Floats are taken apart into shortest digits and a decimal exponent and laid out
 * again by Python's rules, and complex numbers reuse that result for both parts. The string forms
 * first choose a quote, then append one character at a time through shared escaping code. UTF-8
 * text is decoded on the way, and bytes that do not decode become surrogates, so malformed input
 * still gives a result.
 */
#include "pyast/pyrepr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <variant>

#include "pyast/const_value.h"
#include "pyast/unicode.h"

namespace vexorin {

// ----- float

std::string float_repr(double value) {
    // The sign of a NaN is not printed, so this test comes before any digits are made.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits, as [-]d.ddde[+-]xx.
    char sci[32];
    // to_chars writes no terminating zero, so the end pointer is kept to bound the exponent parse
    // below.
    char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* p = sci;
    char out[40];
    int len = 0;
    if (*p == '-')
        out[len++] = *p++;
    char digits[20];
    int n = 0;
    // Collects the digits without the point, so that the value is d.ddd times ten to the exponent:
    // 123.25 gives "12325" and exponent 2.
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    ++p;
    // from_chars does not accept a leading plus sign.
    if (*p == '+')
        ++p;
    int exponent = 0;
    std::from_chars(p, end, exponent);
    auto put = [&](const char* s, int count) {
        for (int i = 0; i < count; ++i)
            out[len++] = s[i];
    };
    auto zeros = [&](int count) {
        for (int i = 0; i < count; ++i)
            out[len++] = '0';
    };
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // 0.00012 has digits "12" and exponent -4: "0.", three zeros, then "12".
            put("0.", 2);
            zeros(-exponent - 1);
            put(digits, n);
        } else if (exponent + 1 < n) {
            // The point falls inside the digits: "12325" with exponent 2 splits after three digits
            // into 123.25.
            put(digits, exponent + 1);
            out[len++] = '.';
            put(digits + exponent + 1, n - exponent - 1);
        } else {
            // The digits end at or before the point, so zeros fill the gap: 1500.0 has digits "15"
            // and exponent 3, which takes two zeros and then ".0". Zero itself also comes here and
            // gives "0.0".
            put(digits, n);
            zeros(exponent + 1 - n);
            put(".0", 2);
        }
    } else {
        // No ".0" is added to a single digit here: 1e16 prints as "1e+16".
        out[len++] = digits[0];
        if (n > 1) {
            out[len++] = '.';
            put(digits + 1, n - 1);
        }
        put(exponent < 0 ? "e-" : "e+", 2);
        int magnitude = std::abs(exponent);
        // Python pads the exponent to two digits, as in "1e-07".
        if (magnitude < 10)
            out[len++] = '0';
        len = static_cast<int>(std::to_chars(out + len, out + sizeof out, magnitude).ptr - out);
    }
    return std::string(out, static_cast<std::size_t>(len));
}

// ----- str

namespace {

constexpr std::uint32_t kSurrogateEscapeBase = 0xDC00;

// Writes the lowest `digits` hex digits of `c`, highest first: 0xE9 with two digits gives "e9".
// Higher bits would be lost, so callers pick a width that holds the value.
void append_escape(std::string& out, char kind, std::uint32_t c, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '\\';
    out += kind;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
}

// The repr of an ASCII character or byte (below 0x80), the same in str and bytes; false
// for anything above, which the two reprs print differently.
bool append_ascii_repr_char(std::string& out, std::uint32_t c, char quote) {
    if (c >= 0x80)
        return false;
    // Only the enclosing quote is escaped; the other kind is printed as it is.
    if (c == static_cast<std::uint32_t>(quote) || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c == '\t') {
        out += "\\t";
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
        append_escape(out, 'x', c, 2);
    } else {
        out += static_cast<char>(c);
    }
    return true;
}

void append_repr_char(std::string& out, std::uint32_t c, char quote) {
    if (append_ascii_repr_char(out, c, quote))
        return;
    // The range check keeps values beyond Unicode away from the lookup and the UTF-8 encoder; they
    // end in the eight-digit form. Anything else not printable takes the shortest escape that
    // fits.
    if (c <= 0x10FFFF && unicode::is_printable(c))
        unicode::append_utf8(out, c);
    else if (c <= 0xFF)
        append_escape(out, 'x', c, 2);
    else if (c <= 0xFFFF)
        append_escape(out, 'u', c, 4);
    else
        append_escape(out, 'U', c, 8);
}

// Decodes one code point at `pos` and advances past it; an invalid sequence gives the
// surrogate escape of its first byte.
std::uint32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    // Length 0 marks bytes that cannot begin a sequence: continuation bytes, 0xC0 and 0xC1, which
    // could only start overlong forms, and those above 0xF4.
    int len = b0 < 0x80                  ? 1
              : b0 >= 0xC2 && b0 <= 0xDF ? 2
              : b0 >= 0xE0 && b0 <= 0xEF ? 3
              : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                         : 0;
    if (len == 1) {
        ++pos;
        return b0;
    }
    std::uint32_t c = len == 2 ? b0 & 0x1Fu : len == 3 ? b0 & 0x0Fu : b0 & 0x07u;
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    bool ok = len != 0 && pos + static_cast<std::size_t>(len) <= s.size();
    for (int i = 1; ok && i < len; ++i) {
        unsigned char b = byte(pos + static_cast<std::size_t>(i));
        ok = (b & 0xC0) == 0x80;
        c = c << 6 | (b & 0x3Fu);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not UTF-8.
    ok = ok && !(len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
         !(len == 4 && (c < 0x10000 || c > 0x10FFFF));
    if (!ok) {
        // Only the first byte is consumed, so the rest are decoded afresh: a lone E2 82 gives
        // U+DCE2 and then U+DC82.
        ++pos;
        return kSurrogateEscapeBase + b0;
    }
    pos += static_cast<std::size_t>(len);
    return c;
}

// Double quotes are used only when the text has a single quote and no double one. With both
// present, the single quotes inside are escaped.
char choose_quote(bool has_single, bool has_double) {
    return has_single && !has_double ? '"' : '\'';
}

} // namespace

std::string python_str_repr(std::string_view utf8) {
    // Searching the bytes is enough, since an ASCII quote never occurs inside a multi-byte UTF-8
    // sequence.
    char quote = choose_quote(utf8.find('\'') != std::string_view::npos,
                              utf8.find('"') != std::string_view::npos);
    std::string out;
    out.reserve(utf8.size() + 2);
    out += quote;
    for (std::size_t pos = 0; pos < utf8.size();)
        append_repr_char(out, next_code_point(utf8, pos), quote);
    out += quote;
    return out;
}

std::string python_code_points_repr(std::span<const std::uint32_t> code_points) {
    bool has_single = false, has_double = false;
    for (std::uint32_t c : code_points) {
        has_single |= c == '\'';
        has_double |= c == '"';
    }
    char quote = choose_quote(has_single, has_double);
    std::string out;
    out.reserve(code_points.size() + 2);
    out += quote;
    for (std::uint32_t c : code_points)
        append_repr_char(out, c, quote);
    out += quote;
    return out;
}

// ----- bytes

std::string bytes_repr(std::string_view bytes) {
    char quote = choose_quote(bytes.find('\'') != std::string_view::npos,
                              bytes.find('"') != std::string_view::npos);
    std::string out;
    out.reserve(bytes.size() + 3);
    out += 'b';
    out += quote;
    for (char ch : bytes) {
        // Without the cast, a high byte would be negative where char is signed and would print
        // wrongly.
        auto c = static_cast<unsigned char>(ch);
        if (!append_ascii_repr_char(out, c, quote))
            append_escape(out, 'x', c, 2);
    }
    out += quote;
    return out;
}

// ----- constants

std::string float_repr_text(double value) {
    std::string text = float_repr(value);
    // "inf", "nan" and "1e+16" have no such ending and stay whole, while "-0.0" becomes "-0".
    if (text.size() >= 2 && text.ends_with(".0"))
        text.resize(text.size() - 2);
    return text;
}

namespace {

std::string complex_repr(double re, double im) {
    std::string imag = float_repr_text(im);
    // Only a positive zero real part is left out. Negative zero also compares equal to 0.0, so the
    // sign bit is tested to keep it, as in "(-0+2j)".
    if (re == 0.0 && !std::signbit(re))
        return imag + 'j';
    std::string out = "(" + float_repr_text(re);
    // A negative imaginary part brings its own sign; others, "nan" and "inf" included, need the
    // plus.
    if (imag.empty() || imag[0] != '-')
        out += '+';
    out += imag;
    out += "j)";
    return out;
}

} // namespace

std::string const_repr(const ConstValue& value) {
    using C = ConstValue;
    // The final else takes whatever type has no branch of its own, so a new alternative in
    // ConstValue needs a branch before it.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, C::NoneT>)
                return "None";
            else if constexpr (std::is_same_v<T, C::NotImplementedT>)
                return "NotImplemented";
            else if constexpr (std::is_same_v<T, C::EllipsisT>)
                return "...";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, C::BigInt>)
                return v.digits;
            else if constexpr (std::is_same_v<T, double>)
                return float_repr(v);
            else if constexpr (std::is_same_v<T, C::Complex>)
                return complex_repr(v.real, v.imag);
            else if constexpr (std::is_same_v<T, C::Str>)
                return python_str_repr(v.utf8);
            else if constexpr (std::is_same_v<T, C::StrCodePoints>)
                return python_code_points_repr(v.code_points);
            else
                return bytes_repr(v.bytes);
        },
        value.data);
}

} // namespace vexorin
