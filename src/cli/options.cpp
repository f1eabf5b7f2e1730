/*
 * Reads option text into yes/no answers, string lists, integers and floats, and takes the first
 * two also from a JSON configuration object. The parsers report bad text through their result,
 * YesNo::Invalid or an empty optional, and leave it to the caller to react, for instance with
 * usage_error. The configuration readers reuse split_csv_option and parse_yn, so a string in the
 * configuration follows the same rules as one passed in directly. Nothing is kept between calls.
 */
#include "cli/options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Tests the range itself instead of calling std::tolower, so the locale has no influence and
// non-ASCII bytes pass through unchanged.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `a` is folded, so `b` must already be in lower case.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != b[i])
            return false;
    return true;
}

// Decodes one UTF-8 sequence at `i`; invalid bytes decode as themselves (never space).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
    auto c = static_cast<unsigned char>(s[i]);
    // `n` is the number of continuation bytes the lead byte announces; it also sets the mask that
    // strips the length bits below. For E3 80 80, n is 2, the mask 0x0F leaves 3, and two shifts
    // by six give U+3000.
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    // A sequence cut short by the end of the view counts as a single byte, which keeps the loop
    // below from reading past the end.
    if (n == 0 || i + n >= s.size()) {
        *len = 1;
        return c;
    }
    char32_t cp = c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            *len = 1;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    *len = n + 1;
    return cp;
}

std::string_view trim_unicode_space(std::string_view s) {
    // Leading: decode forward.
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t len;
        char32_t cp = decode_at(s, start, &len);
        if (!unicode::is_space(cp))
            break;
        start += len;
    }
    s.remove_prefix(start);
    // Trailing: find the start of each last sequence.
    while (!s.empty()) {
        std::size_t begin = s.size() - 1;
        // Steps back over at most three continuation bytes, the longest tail a UTF-8 sequence can
        // have, to reach its lead byte.
        while (begin > 0 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80 &&
               s.size() - begin < 4)
            --begin;
        std::size_t len;
        char32_t cp = decode_at(s, begin, &len);
        // The decoded sequence has to end exactly where the view ends; otherwise the bytes stepped
        // over are not one character and trimming stops.
        if (begin + len != s.size() || !unicode::is_space(cp))
            break;
        s.remove_suffix(len);
    }
    return s;
}

} // namespace

YesNo parse_yn(std::string_view text) {
    for (std::string_view yes : {"y", "yes", "true"})
        if (equals_ascii_nocase(text, yes))
            return YesNo::Yes;
    for (std::string_view no : {"n", "no", "false"})
        if (equals_ascii_nocase(text, no))
            return YesNo::No;
    return YesNo::Invalid;
}

void usage_error(std::string_view argument) {
    std::string_view name = argument.substr(0, argument.find('='));
    // The view has no terminator of its own, so its length is passed as the precision.
    std::fprintf(stderr,
                 "usage: tevlor [options]\ntevlor: error: argument %.*s: invalid yn value\n",
                 static_cast<int>(name.size()), name.data());
}

std::vector<std::string> split_csv_option(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // With `<=` the empty piece after a trailing comma is still visited; the last round sets start
    // to size + 1 and ends the loop. "a, ,b" gives "a" and "b", and an empty text gives an empty
    // list.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view piece = trim_unicode_space(text.substr(start, comma - start));
        if (!piece.empty())
            out.emplace_back(piece);
        start = comma + 1;
    }
    return out;
}

std::optional<long long> parse_jobs_value(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    long long value = 0;
    for (char c : digits) {
        int d = c - '0';
        // Checks before multiplying, because signed overflow is undefined. With value at
        // -922337203685477580, a next digit of 8 just reaches the minimum, while for 9 the limit
        // is -922337203685477579 and the text is refused.
        if (value < (std::numeric_limits<long long>::min() + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (value == std::numeric_limits<long long>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<double> parse_float_value(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The named values come before the shape check, which would refuse them for having no digits.
    if (equals_ascii_nocase(s, "inf") || equals_ascii_nocase(s, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equals_ascii_nocase(s, "nan"))
        return negative ? -std::nan("") : std::nan("");
    // Check the shape by hand: from_chars would also accept hex floats and "inf".
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++frac_digits;
    }
    // Digits may be missing on one side of the point but not on both: "5." and ".5" pass, "." does
    // not.
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    // Leftover characters refuse the text, such as a trailing space or the x in "0x10".
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    // The sign was removed above because from_chars takes no leading '+'; it is put back on
    // return, so "-0" yields negative zero.
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives inf and underflow 0, as Python's float() does.
        std::string copy(s);
        // from_chars leaves `value` untouched on a range error, so strtod supplies the result; it
        // needs the terminated copy.
        value = std::strtod(copy.c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

namespace {

// The pointer refers into `options` and is valid only as long as that array is. Null covers a
// non-object, a missing key and a value that is no array, so callers need one test.
const nlohmann::ordered_json* option_list(const nlohmann::ordered_json& options,
                                          std::string_view key) {
    if (!options.is_object())
        return nullptr;
    auto it = options.find(std::string(key));
    if (it == options.end() || !it->is_array())
        return nullptr;
    return &*it;
}

} // namespace

std::vector<std::string> config_list_option(const nlohmann::ordered_json& options,
                                            std::string_view key) {
    std::vector<std::string> out;
    if (const auto* list = option_list(options, key))
        for (const auto& element : *list)
            if (element.is_string())
                for (auto& piece : split_csv_option(element.get_ref<const std::string&>()))
                    out.push_back(std::move(piece));
    return out;
}

std::optional<bool> config_yn_option(const nlohmann::ordered_json& options, std::string_view key) {
    const auto* list = option_list(options, key);
    // The empty test must precede back(), which is undefined on an empty array. An unusable last
    // element gives nothing, even if an earlier one is valid.
    if (!list || list->empty() || !list->back().is_string())
        return std::nullopt;
    YesNo yn = parse_yn(list->back().get_ref<const std::string&>());
    if (yn == YesNo::Invalid)
        return std::nullopt;
    return yn == YesNo::Yes;
}

} // namespace vexorin
