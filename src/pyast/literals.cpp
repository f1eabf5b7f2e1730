/*
 * Turns the source text of Python number and string literals into values. A number goes through
 * number_value, which leaves integers to ConstValue and reads floats and imaginaries with strtod.
 * A string literal goes through decode_string_literal, which splits off prefix and quotes and then
 * copies a raw body or runs decode_escapes over it; f-string text enters at decode_fstring_middle
 * and shares that escape pass. str_value then picks the ConstValue form that can hold the decoded
 * text. Nothing is kept between calls, and faults come back through return values and error
 * parameters.
 */
#include "pyast/literals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pyast/unicode.h"

namespace vexorin::pyast {
namespace {

std::string strip_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '_')
            out += c;
    return out;
}

// An int literal of any base; the constant type owns that conversion.
std::optional<ConstValue> int_value(std::string_view text) {
    return ConstValue::from_int_literal(text);
}

// Checks just the placing of underscores: each needs a digit on both sides, so `1_000.5` passes
// while `1__0`, `1_.5` and `_1` fail. Whether the rest is a number is left to strtod, which gets
// the text after the underscores are removed.
bool valid_float_text(std::string_view t) {
    // digits with single underscores between digits, '.', exponent
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '_') {
            if (i == 0 || i + 1 >= t.size())
                return false;
            auto isd = [](char c) { return c >= '0' && c <= '9'; };
            if (!isd(t[i - 1]) || !isd(t[i + 1]))
                return false;
        }
    return true;
}

} // namespace

std::optional<ConstValue> number_value(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Setting bit 0x20 folds an ASCII capital to its small letter, so `J` (0x4A) and `j` (0x6A)
    // both mark an imaginary literal.
    char last = static_cast<char>(text.back() | 0x20);
    bool imag = last == 'j';
    std::string_view body = imag ? text.substr(0, text.size() - 1) : text;
    bool is_float = imag;
    // In `0x1e` the `e` is a digit, not an exponent, so text with a base prefix skips the search
    // for float marks. `1e5` has no prefix and becomes a float, although it holds no dot.
    if (!(body.size() > 1 && body[0] == '0' &&
          ((body[1] | 0x20) == 'x' || (body[1] | 0x20) == 'o' || (body[1] | 0x20) == 'b')))
        for (char c : body)
            if (c == '.' || c == 'e' || c == 'E')
                is_float = true;
    if (!is_float)
        return int_value(body);
    if (!valid_float_text(body))
        return std::nullopt;
    std::string clean = strip_underscores(body);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(clean.c_str(), &end);
    // strtod stops at the first character it cannot use, and anything left over means the text was
    // no number: in `1e` it stops before the `e`. A value too large, such as `1e400`, is still
    // read to the end and yields infinity, as in Python.
    if (end != clean.c_str() + clean.size())
        return std::nullopt;
    if (imag)
        return ConstValue::complex(0.0, v);
    return ConstValue::floating(v);
}

namespace {

// Decodes `s` onto the end of `out`, one run of plain text and one escape per turn of the loop. On
// false, `out` holds whatever was decoded before the fault, so the caller must not use it. `base`
// is where `s` starts in the literal and is added to reported offsets.
bool decode_escapes(std::string_view s, bool bytes, std::string& out, std::string& error,
                    std::uint32_t& error_offset, std::uint32_t base) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The text up to the next backslash is taken as it stands, in one append.
        std::size_t escape = std::min(s.find('\\', i), s.size());
        if (escape > i) {
            std::string_view run = s.substr(i, escape - i);
            if (bytes)
                for (std::size_t k = 0; k < run.size(); ++k)
                    if (static_cast<unsigned char>(run[k]) >= 0x80) {
                        error = "bytes can only contain ASCII literal characters";
                        error_offset = base + static_cast<std::uint32_t>(i + k);
                        return false;
                    }
            out.append(run);
            i = escape;
            if (i == s.size())
                break;
        }
        char c = s[i]; // a backslash
        if (i + 1 >= s.size()) {
            out += c;
            continue;
        }
        // From here `i` is on the character after the backslash, and the loop's own `++i` steps
        // past it. Cases that read more must leave `i` on the last character they used.
        char e = s[++i];
        // Reads exactly `n` hex digits after `i` and moves `i` onto the last one. If the text ends
        // or another character comes first, it returns -1 and leaves `i` alone: for `\x4g` the `4`
        // is read and the `g` gives -1.
        auto hex = [&](int n) -> long {
            if (i + n >= s.size() + 0 && i + n > s.size() - 0) {
            }
            long v = 0;
            for (int k = 1; k <= n; ++k) {
                if (i + k >= s.size() || ascii_digit_value(s[i + k]) >= 16)
                    return -1;
                v = v * 16 + ascii_digit_value(s[i + k]);
            }
            i += n;
            return v;
        };
        switch (e) {
        case '\n':
            break;
        case '\\':
            out += '\\';
            break;
        case '\'':
            out += '\'';
            break;
        case '"':
            out += '"';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            int v = e - '0';
            // Up to two more octal digits are taken, so the value can reach `\777`, or 511. In
            // bytes the mask keeps the low eight bits, giving 0xFF, while in a str it becomes
            // U+01FF.
            for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                v = v * 8 + (s[++i] - '0');
            if (bytes)
                out += static_cast<char>(v & 0xFF);
            else
                unicode::append_utf8(out, static_cast<std::uint32_t>(v));
            break;
        }
        case 'x': {
            std::size_t at = i - 1;
            long v = hex(2);
            if (v < 0) {
                error = bytes ? "(value error) invalid \\x escape at position " + std::to_string(at)
                              : "(unicode error) 'unicodeescape' codec can't decode bytes: "
                                "truncated \\xXX escape";
                error_offset = base;
                return false;
            }
            if (bytes)
                out += static_cast<char>(v);
            else
                unicode::append_utf8(out, static_cast<std::uint32_t>(v));
            break;
        }
        case 'u':
        case 'U':
        case 'N':
            if (bytes) {
                out += '\\';
                out += e;
                break;
            }
            if (e == 'N') {
                auto close = s.find('}', i);
                if (i + 1 >= s.size() || s[i + 1] != '{' || close == std::string_view::npos) {
                    error = "(unicode error) 'unicodeescape' codec can't decode bytes: "
                            "malformed \\N character escape";
                    error_offset = base;
                    return false;
                }
                auto cp = unicode::lookup_name(s.substr(i + 2, close - i - 2));
                if (!cp) {
                    error = "(unicode error) 'unicodeescape' codec can't decode bytes: "
                            "unknown Unicode character name";
                    error_offset = base;
                    return false;
                }
                unicode::append_utf8(out, *cp);
                i = close;
            } else {
                long v = hex(e == 'u' ? 4 : 8);
                if (v < 0 || v > 0x10FFFF) {
                    error = std::string("(unicode error) 'unicodeescape' codec can't decode "
                                        "bytes: ") +
                            (v < 0 ? (e == 'u' ? "truncated \\uXXXX escape"
                                               : "truncated \\UXXXXXXXX escape")
                                   : "illegal Unicode character");
                    error_offset = base;
                    return false;
                }
                unicode::append_utf8(out, static_cast<std::uint32_t>(v));
            }
            break;
        // An unknown escape such as `\d` keeps its backslash, as in Python.
        default:
            out += '\\';
            out += e;
        }
    }
    return true;
}

} // namespace

bool decode_string_literal(std::string_view text, StrPart& part, std::string& error,
                           std::uint32_t& error_offset) {
    std::size_t q = 0;
    std::uint8_t flags = 0;
    while (q < text.size() && text[q] != '\'' && text[q] != '"') {
        char c = static_cast<char>(text[q] | 0x20);
        if (c == 'u')
            flags |= kStrU;
        else if (c == 'r')
            flags |= kStrRaw;
        else if (c == 'b')
            flags |= kStrBytes;
        else if (c == 'f')
            flags |= kStrF;
        ++q;
    }
    part.prefix_len = static_cast<std::uint8_t>(q);
    std::size_t quotes = 1;
    // The six-character minimum tells `''`, an empty string in single quotes, from `''''''`, an
    // empty one in triple quotes. Text without a quote leaves `q` at its end and fails the length
    // test below.
    if (text.size() >= q + 6 && text[q + 1] == text[q] && text[q + 2] == text[q])
        quotes = 3;
    if (quotes == 3)
        flags |= kStrTriple;
    part.flags = flags;
    if (text.size() < q + 2 * quotes) {
        error = "unterminated string literal";
        error_offset = 0;
        return false;
    }
    std::string_view body = text.substr(q + quotes, text.size() - q - 2 * quotes);
    auto base = static_cast<std::uint32_t>(q + quotes);
    part.value.clear();
    if (flags & kStrRaw) {
        if (flags & kStrBytes)
            for (std::size_t i = 0; i < body.size(); ++i)
                if (static_cast<unsigned char>(body[i]) >= 0x80) {
                    error = "bytes can only contain ASCII literal characters";
                    error_offset = base + static_cast<std::uint32_t>(i);
                    return false;
                }
        part.value.assign(body);
        return true;
    }
    if (!decode_escapes(body, flags & kStrBytes, part.value, error, error_offset, base)) {
        error_offset = 0;
        return false;
    }
    return true;
}

bool decode_fstring_middle(std::string_view text, bool raw, std::string& out, std::string& error,
                           std::uint32_t& error_offset) {
    // Doubled braces are halved before escapes are decoded, so `{{` becomes `{` but two braces
    // written as `\x7b\x7b` both survive.
    std::string t;
    t.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        t += text[i];
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i])
            ++i;
    }
    out.clear();
    if (raw) {
        out = std::move(t);
        return true;
    }
    return decode_escapes(t, false, out, error, error_offset, 0);
}

ConstValue str_value(std::string wtf8) {
    bool surrogate = false;
    // In well-formed UTF-8 a 0xED byte is followed by 0x80 to 0x9F; a second byte of 0xA0 or more
    // marks an encoded surrogate. 0xED cannot be a continuation byte, so a scan byte by byte does
    // not mistake the middle of a character for one.
    for (std::size_t i = 0; i + 1 < wtf8.size(); ++i)
        if (static_cast<unsigned char>(wtf8[i]) == 0xED &&
            static_cast<unsigned char>(wtf8[i + 1]) >= 0xA0) {
            surrogate = true;
            break;
        }
    if (!surrogate)
        return ConstValue::str(std::move(wtf8));
    std::vector<std::uint32_t> cps;
    // The lead byte gives the length and the top bits, and each following byte adds six more. ED
    // A0 80 starts as 0xD, becomes 0x360 and then 0xD800, a surrogate.
    for (std::size_t i = 0; i < wtf8.size();) {
        auto b = static_cast<unsigned char>(wtf8[i]);
        std::uint32_t cp;
        int n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if (b < 0xE0) {
            cp = b & 0x1F;
            n = 2;
        } else if (b < 0xF0) {
            cp = b & 0x0F;
            n = 3;
        } else {
            cp = b & 0x07;
            n = 4;
        }
        for (int k = 1; k < n && i + k < wtf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(wtf8[i + k]) & 0x3F);
        cps.push_back(cp);
        i += n;
    }
    return ConstValue::str_code_points(std::move(cps));
}

std::string normalize_identifier(std::string_view raw) {
    return unicode::nfkc(raw);
}

} // namespace vexorin::pyast
