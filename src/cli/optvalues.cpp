/*
 * Holds the rules for reading option values: comma-separated lists, yes/no words, integers and
 * floats, along with the text of usage errors. Lists from the command line and from JSON elements
 * both go through append_csv_pieces, so they are cut and trimmed alike. The parsers print nothing
 * and signal bad input by YesNo::Invalid or an empty optional. Error output is layered apart from
 * them: usage_error writes what usage_error_text composes with usage_error_lines.
 */
#include "cli/optvalues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Unicode White_Space: str.isspace() without the separators U+001C to U+001F.
bool is_white_space(char32_t cp) {
    return unicode::is_space(cp) && (cp < 0x1C || cp > 0x1F);
}

// `text` without Unicode white space at either end.
std::string_view trim_space(std::string_view text) {
    // utf8proc_iterate gives a negative length for invalid UTF-8. Such a byte counts as non-space,
    // and `len` is a usable length only when it is positive.
    auto is_space_at = [&](std::size_t at, utf8proc_ssize_t* len) {
        utf8proc_int32_t cp = 0;
        *len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
        return *len > 0 && is_white_space(static_cast<char32_t>(cp));
    };
    utf8proc_ssize_t len = 0;
    while (!text.empty() && is_space_at(0, &len))
        text.remove_prefix(static_cast<std::size_t>(len));
    // Scan from the front to find the end of the last non-space character.
    std::size_t end = 0, at = 0;
    while (at < text.size()) {
        bool space = is_space_at(at, &len);
        // An undecodable byte advances the scan by one, so the loop still ends and the byte is
        // kept as content.
        std::size_t step = len > 0 ? static_cast<std::size_t>(len) : 1;
        at += step;
        // Moves only past non-space characters, so inner spaces survive: for "a b " it stops at 3,
        // and the final space is cut.
        if (!space)
            end = at;
    }
    return text.substr(0, end);
}

// Appends to `out` without clearing it, which lets config_list_option gather the pieces of several
// strings in one list.
void append_csv_pieces(std::string_view text, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string_view piece = trim_space(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty())
            out.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        // After a trailing comma start equals text.size(); substr permits that position and
        // returns an empty piece, which is dropped.
        start = comma + 1;
    }
}

// options[key] when it is a list.
const nlohmann::ordered_json* option_list(const nlohmann::ordered_json& options,
                                          std::string_view key) {
    // Each failed test gives null, so callers treat a wrong type like a missing key. A non-null
    // result points into `options` and does not own the array.
    if (!options.is_object())
        return nullptr;
    auto it = options.find(std::string(key));
    if (it == options.end() || !it->is_array())
        return nullptr;
    return &*it;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Expects `b` in lower case, since only `a` is folded; bytes outside A to Z must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != b[i])
            return false;
    return true;
}

} // namespace

std::vector<std::string> split_csv_option(std::string_view text) {
    std::vector<std::string> out;
    append_csv_pieces(text, out);
    return out;
}

std::vector<std::string> config_list_option(const nlohmann::ordered_json& options,
                                            std::string_view key) {
    std::vector<std::string> out;
    if (const auto* list = option_list(options, key))
        for (const auto& element : *list)
            if (element.is_string())
                append_csv_pieces(element.get_ref<const std::string&>(), out);
    return out;
}

std::optional<bool> config_yn_option(const nlohmann::ordered_json& options, std::string_view key) {
    const auto* list = option_list(options, key);
    // Tests for emptiness first, as back() on an empty array is undefined.
    if (!list || list->empty() || !list->back().is_string())
        return std::nullopt;
    // The string is read whole, neither split at commas nor trimmed, so "yes " or "no,yes" gives
    // nothing.
    YesNo yn = parse_yn(list->back().get_ref<const std::string&>());
    if (yn == YesNo::Invalid)
        return std::nullopt;
    return yn == YesNo::Yes;
}

std::optional<long long> parse_jobs_value(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // A lone sign ends here, as does an empty text; without this test both would be read as 0.
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    long long value = 0;
    for (char c : digits) {
        int d = c - '0';
        // Refuses the digit if value * 10 - d would fall below the minimum. The division rounds
        // toward zero, so any value that passes keeps the exact product in range.
        if (value < (std::numeric_limits<long long>::min() + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        // Negating the minimum would overflow; one below that size, 9223372036854775807, is the
        // largest value accepted without a minus sign.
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
    // Handled before the digit scan, which would turn these words away. The sign applies to them
    // too, so "-Infinity" gives negative infinity.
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
    // At least one digit is required before the exponent, which refuses "." and "e5" but lets ".5"
    // and "5." through.
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exp_digits;
        // An exponent mark must be followed by digits, so "1e" and "1e+" are refused.
        if (exp_digits == 0)
            return std::nullopt;
    }
    // The scan has to consume the whole text; "1.5 " and "1.5.2" stop early and are refused.
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    // Sees only the unsigned part: from_chars accepts no leading '+', and the minus is applied on
    // return.
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives inf and underflow 0, as Python's float() does.
        std::string copy(s);
        // On a range error from_chars does not set `value`. The copy gives strtod the terminator
        // that a view does not promise.
        value = std::strtod(copy.c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

YesNo parse_yn(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (folded == "y" || folded == "yes" || folded == "true")
        return YesNo::Yes;
    if (folded == "n" || folded == "no" || folded == "false")
        return YesNo::No;
    return YesNo::Invalid;
}

std::string usage_error_lines(std::string_view error) {
    return "usage: tevlor [options]\ntevlor: error: " + std::string(error) + "\n";
}

std::string usage_error_text(std::string_view argument) {
    // Without an '=', find returns npos and substr keeps the whole argument; "--opt=maybe" is
    // shortened to "--opt".
    std::string_view option = argument.substr(0, argument.find('='));
    return usage_error_lines("argument " + std::string(option) + ": invalid yn value");
}

void usage_error(std::string_view argument) {
    std::string text = usage_error_text(argument);
    // Writes by length and without a format string, so a '%' in the argument is printed as it is.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace vexorin
