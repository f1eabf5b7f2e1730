/*
 * Turns a format spec into fields and lays text out by them. The parser decodes the spec to code
 * points and scans once from left to right, so each optional piece is looked for only at its own
 * place. Both layout entries, one for finished text and one for a number in parts, meet in
 * `layout_aligned`, which widens digits with zeros, works out the padding left over and checks the
 * size in bytes before it builds the output. No state is kept between calls.
 */
#include "pyinfer/infer/format_spec.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Held unsigned to match the counters, though its value is the signed limit, so a number that
// passes `read_number` also fits `std::int64_t`.
constexpr std::uint64_t kMaxSpecNumber = std::numeric_limits<std::int64_t>::max();

bool is_align(char32_t c) {
    return c == '<' || c == '=' || c == '>' || c == '^';
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Reads a run of ASCII digits at `pos`. Nothing on overflow past 2^63-1 or when a
// decimal digit of another script follows (CPython reads those as digits too).
std::optional<std::uint64_t> read_number(const std::vector<char32_t>& cs, std::size_t& pos) {
    std::uint64_t value = 0;
    for (; pos < cs.size() && is_ascii_digit(cs[pos]); ++pos) {
        std::uint64_t digit = cs[pos] - '0';
        // Tests before multiplying, so `value` cannot wrap. With 922337203685477580 read so far, a
        // next digit 7 gives exactly 2^63-1 and passes, while 8 lowers the quotient to
        // 922337203685477579 and is refused.
        if (value > (kMaxSpecNumber - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (pos < cs.size() && cs[pos] > 0x7F && unicode::is_decimal(cs[pos]))
        return std::nullopt;
    // With no digits this is 0 and `pos` has not moved. That suits an absent width; the precision
    // has to compare positions to tell "." from ".0".
    return value;
}

// Without a type either separator will do. The binary, octal and hex types take only '_', and a
// type not listed, such as 's', takes neither.
bool grouping_fits_type(char grouping, std::optional<char32_t> type) {
    if (!type)
        return true;
    switch (*type) {
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'G':
    case '%':
    case 'F':
        return true;
    case 'b':
    case 'o':
    case 'x':
    case 'X':
        return grouping == '_';
    default:
        return false;
    }
}

void append_fill(std::string& out, char32_t fill, std::size_t count) {
    if (fill < 0x80) {
        out.append(count, static_cast<char>(fill));
        return;
    }
    std::string one;
    unicode::append_utf8(one, fill);
    for (std::size_t i = 0; i < count; ++i)
        out += one;
}

// Must agree with the length `append_fill` writes for one fill character, since `layout_aligned`
// reserves and limits its output by this number.
std::size_t fill_bytes(char32_t fill) {
    return fill < 0x80 ? 1 : fill < 0x800 ? 2 : fill < 0x10000 ? 3 : 4;
}

// Declared ahead of its definition because `pad_to_width` calls it first.
std::optional<std::string> layout_aligned(const NumberText& number, const FormatSpec& spec,
                                          std::size_t group_size, char align);

} // namespace

std::optional<FormatSpec> parse_format_spec(std::string_view text) {
    if (!unicode::is_valid_utf8(text))
        return std::nullopt;
    // Works on code points so that a fill of several bytes is one element and the alignment is
    // found at index 1.
    std::vector<char32_t> cs;
    for (std::size_t i = 0; i < text.size();) {
        auto ch = unicode::decode_utf8(text, i);
        cs.push_back(ch.cp);
        i += ch.len;
    }
    FormatSpec spec;
    std::size_t pos = 0;
    bool fill_written = false;
    // The two-character form has to be tried first, since a fill may itself be an alignment
    // character. "<<5" means fill '<', align '<', width 5; trying `cs[0]` first would leave "<5"
    // unread and refuse the spec.
    if (cs.size() >= 2 && is_align(cs[1])) {
        spec.fill = cs[0];
        spec.align = static_cast<char>(cs[1]);
        fill_written = true;
        pos = 2;
    } else if (!cs.empty() && is_align(cs[0])) {
        spec.align = static_cast<char>(cs[0]);
        pos = 1;
    }
    if (pos < cs.size() && (cs[pos] == '+' || cs[pos] == '-' || cs[pos] == ' '))
        spec.sign = static_cast<char>(cs[pos++]);
    if (pos < cs.size() && cs[pos] == 'z')
        return std::nullopt; // negative-zero coercion is not modelled
    if (pos < cs.size() && cs[pos] == '#') {
        spec.alternate = true;
        ++pos;
    }
    // After a written fill a '0' is part of the width.
    if (!fill_written && pos < cs.size() && cs[pos] == '0') {
        // A lone "0" ends up here as the flag with width 0, and "05" as the flag with width 5.
        spec.zero = true;
        ++pos;
    }
    auto width = read_number(cs, pos);
    if (!width)
        return std::nullopt;
    spec.width = *width;
    if (pos < cs.size() && cs[pos] == ',') {
        spec.grouping = ',';
        ++pos;
    }
    // ",_" is refused here and "_," by the check after it. In ",," the second comma is left over
    // as the type, which `grouping_fits_type` then refuses.
    if (pos < cs.size() && cs[pos] == '_') {
        if (spec.grouping)
            return std::nullopt;
        spec.grouping = '_';
        ++pos;
    }
    if (pos < cs.size() && cs[pos] == ',' && spec.grouping == '_')
        return std::nullopt;
    if (pos < cs.size() && cs[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        auto precision = read_number(cs, pos);
        if (!precision || pos == start)
            return std::nullopt;
        spec.has_precision = true;
        spec.precision = *precision;
    }
    // `pos` never passes the end, so the subtraction cannot wrap. At most one character may
    // remain, and it is the type.
    if (cs.size() - pos > 1)
        return std::nullopt;
    if (pos < cs.size())
        spec.type = cs[pos];
    if (spec.grouping && !grouping_fits_type(*spec.grouping, spec.type))
        return std::nullopt;
    return spec;
}

// A written alignment does not cancel the flag: under "<05" the number 7 is padded on the right to
// "70000".
char32_t effective_fill(const FormatSpec& spec) {
    return spec.zero ? U'0' : spec.fill;
}

char effective_align(const FormatSpec& spec, bool numeric) {
    if (spec.align)
        return *spec.align;
    if (!numeric)
        return '<';
    return spec.zero ? '=' : '>';
}

// Counts the bytes that start a character, skipping UTF-8 continuation bytes (10xxxxxx), so the
// text must be valid UTF-8.
std::size_t count_chars(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Cuts where character number `count`, from zero, begins, so no character is split: two characters
// of "aéb" are its first three bytes. The result is a view into the argument and lives no longer
// than it.
std::string_view first_chars(std::string_view utf8, std::uint64_t count) {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count)
            return utf8.substr(0, i);
    return utf8;
}

std::optional<std::string> pad_to_width(std::string_view text, const FormatSpec& spec,
                                        bool numeric) {
    // `head` covers what stays in front of the fill. For "-0x1f" it grows to 3, so width 8 with
    // fill '0' and '=' gives "-0x", three zeros, then "1f".
    std::size_t head = 0;
    if (numeric && effective_align(spec, true) == '=') {
        if (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' '))
            head = 1;
        std::string_view rest = text.substr(head);
        if (rest.size() >= 2 && rest[0] == '0' &&
            std::string_view("boxBOX").find(rest[1]) != std::string_view::npos)
            head += 2;
    }
    // `digits` stays empty, so the fill goes in as plain padding and nothing is regrouped. A sign
    // travels inside `prefix`, which is also written before the inner fill.
    NumberText parts;
    parts.prefix = text.substr(0, head);
    parts.remainder = text.substr(head);
    return layout_aligned(parts, spec, 0, effective_align(spec, numeric));
}

std::string group_digits(std::string_view digits, char separator, std::size_t size,
                         std::int64_t min_width) {
    // Built from the right, as each group is found, then turned around.
    std::string reversed;
    auto remaining = static_cast<std::int64_t>(digits.size());
    std::int64_t width_left = std::max<std::int64_t>(0, min_width);
    std::size_t next = digits.size();
    bool separate = false;
    // Writes one group of `len` characters from its right end: the digits still unread, then zeros
    // once they run out. The separator comes first, as it stands to the right of this group in the
    // final text.
    auto emit = [&](std::int64_t len) {
        std::int64_t chars = std::max<std::int64_t>(0, std::min(remaining, len));
        std::int64_t zeros = std::max<std::int64_t>(0, len - remaining);
        if (separate)
            reversed += separator;
        for (std::int64_t i = 0; i < chars; ++i)
            reversed += digits[--next];
        reversed.append(static_cast<std::size_t>(zeros), '0');
        remaining -= chars;
    };
    bool done = false;
    auto group = static_cast<std::int64_t>(size);
    while (size > 0) {
        // At least 1, so that a separator is never left at the front. "1234" in threes with
        // `min_width` 8 becomes "0,001,234": after "001,234" one column is left, the separator
        // uses it, and one more zero must follow, giving nine characters.
        std::int64_t len = std::min(group, std::max({remaining, width_left, std::int64_t{1}}));
        emit(len);
        separate = true;
        width_left -= len;
        if (remaining <= 0 && width_left <= 0) {
            done = true;
            break;
        }
        // The separator before the next group takes up a column too.
        width_left -= 1;
    }
    // Reached only for `size` 0, as the loop ends only through its break: a single run without
    // separators, widened with zeros. Empty `digits` would give "0".
    if (!done)
        emit(std::max({remaining, width_left, std::int64_t{1}}));
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

namespace {

std::optional<std::string> layout_aligned(const NumberText& number, const FormatSpec& spec,
                                          std::size_t group_size, char align) {
    // Comes before the digits are widened, since `group_digits` would otherwise build a text as
    // long as the width asks for. It also keeps the signed sums below small.
    if (spec.width > kMaxConstTextBytes)
        return std::nullopt;
    char32_t fill = effective_fill(spec);
    auto width = static_cast<std::int64_t>(spec.width);
    std::int64_t fixed =
        (number.sign ? 1 : 0) + static_cast<std::int64_t>(count_chars(number.prefix)) +
        (number.decimal_point ? 1 : 0) + static_cast<std::int64_t>(count_chars(number.remainder));
    // Zeros join the digits only in this case; otherwise the fill is plain padding. A negative
    // result, for a number already wider than asked, is taken as 0 by `group_digits`.
    std::int64_t min_width = fill == U'0' && align == '=' ? width - fixed : 0;
    std::string digits;
    // Skipped when empty because `group_digits` would invent a "0".
    if (!number.digits.empty()) {
        if (group_size > 0 && spec.grouping)
            digits = group_digits(number.digits, *spec.grouping, group_size, min_width);
        else
            digits = group_digits(number.digits, 0, 0, min_width);
    }
    // Measured after widening, so digits that took the zeros leave nothing to pad, and a group
    // that overshot the width gives a negative number, which is ignored.
    std::int64_t padding = width - (fixed + static_cast<std::int64_t>(digits.size()));
    std::size_t left = 0, inner = 0, right = 0;
    if (padding > 0) {
        auto pad = static_cast<std::size_t>(padding);
        switch (align) {
        case '<':
            right = pad;
            break;
        case '^':
            // An odd column goes to the right: 3 splits into 1 and 2.
            left = pad / 2;
            right = pad - left;
            break;
        case '=':
            inner = pad;
            break;
        default:
            left = pad;
            break;
        }
    }
    // The width counts characters but the limit counts bytes, so a width of 30,000,000 with a
    // four-byte fill passes the first check and is refused here.
    std::size_t bytes = (left + inner + right) * fill_bytes(fill) + (number.sign ? 1 : 0) +
                        number.prefix.size() + digits.size() + (number.decimal_point ? 1 : 0) +
                        number.remainder.size();
    if (bytes > kMaxConstTextBytes)
        return std::nullopt;
    std::string out;
    out.reserve(bytes);
    append_fill(out, fill, left);
    if (number.sign)
        out += number.sign;
    out += number.prefix;
    append_fill(out, fill, inner);
    out += digits;
    if (number.decimal_point)
        out += '.';
    out += number.remainder;
    append_fill(out, fill, right);
    return out;
}

} // namespace

std::optional<std::string> layout_number(const NumberText& number, const FormatSpec& spec,
                                         std::size_t group_size) {
    return layout_aligned(number, spec, group_size, effective_align(spec, true));
}

} // namespace vexorin
