/*
 * Formats numbers by first producing plain digits and then laying them out under a spec. A float
 * loses its sign, is turned into a body by its type, and that body is cut into the pieces of a
 * `NumberText` for `layout_number`. Ints go the same way with digits from `digits_in_base`, unless
 * a float type sends them through `apply_format_spec`. An empty optional means that no text is
 * given, for an unsupported type or an oversized result, and the callers pass it on.
 */
#include "pyinfer/infer/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// A double's exact decimal expansion has at most 767 significant digits and 1074
// digits after the point: past these counts every further digit is a zero, so the
// digits are asked for up to here and the rest written as zeros.
constexpr std::uint64_t kExactSciDigits = 800;
constexpr std::uint64_t kExactFixedDigits = 1100;
constexpr std::uint64_t kMaxFloatPrecision = std::numeric_limits<std::int32_t>::max();

// Splits the scientific text of `std::to_chars` into bare digits and an exponent: "1.25e+02" gives
// "125" and 2. The point is dropped because it always follows the first digit.
SciDigits parse_scientific(const char* begin, const char* end) {
    SciDigits out;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.')
            out.digits += *p;
    if (p != end) {
        ++p;
        // `std::from_chars` accepts a minus but not a plus, so the plus has to be stepped over or
        // the exponent would stay 0.
        if (p != end && *p == '+')
            ++p;
        std::from_chars(p, end, out.exponent);
    }
    return out;
}

SciDigits scientific_digits(double value, std::uint64_t after_point) {
    // The 32 spare bytes hold the leading digit, the point and the exponent.
    char buf[kExactSciDigits + 32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                           static_cast<int>(std::min(after_point, kExactSciDigits)));
    SciDigits out = parse_scientific(buf, r.ptr);
    if (after_point > kExactSciDigits)
        out.digits.append(after_point - kExactSciDigits, '0');
    return out;
}

// Without a precision `std::to_chars` writes the fewest digits that read back as the same double:
// 0.1 gives "1" and exponent -1.
SciDigits shortest_digits(double value) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return parse_scientific(buf, r.ptr);
}

// The exponent has at least two digits: 5 is written "e+05" and 100 "e+100".
void append_exponent(std::string& out, int exponent, bool upper) {
    out += upper ? 'E' : 'e';
    out += exponent < 0 ? '-' : '+';
    int magnitude = std::abs(exponent);
    if (magnitude < 10)
        out += '0';
    out += std::to_string(magnitude);
}

// "f": exactly `precision` digits after the point.
std::optional<std::string> fixed_body(double a, std::uint64_t precision, bool alternate) {
    // Checked before any zeros are appended, so a huge precision costs no memory.
    if (precision > kMaxConstTextBytes)
        return std::nullopt;
    // The largest double has 309 digits before the point; with the point and 1100 digits after it
    // the text still fits.
    char buf[kExactFixedDigits + 400];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed,
                           static_cast<int>(std::min(precision, kExactFixedDigits)));
    std::string out(buf, r.ptr);
    if (precision > kExactFixedDigits)
        out.append(precision - kExactFixedDigits, '0');
    // With precision 0 `std::to_chars` writes no point, so the alternate form adds it here.
    if (precision == 0 && alternate)
        out += '.';
    return out;
}

// "e": one digit, the point and `precision` digits, then the exponent.
std::optional<std::string> exponent_body(double a, std::uint64_t precision, bool alternate,
                                         bool upper) {
    if (precision > kMaxConstTextBytes)
        return std::nullopt;
    SciDigits d = scientific_digits(a, precision);
    std::string out(1, d.digits[0]);
    if (precision > 0 || alternate)
        out += '.';
    // Appends from index 1 to the end; at precision 0 there is a single digit and nothing is
    // added.
    out.append(d.digits, 1);
    append_exponent(out, d.exponent, upper);
    return out;
}

// "g" (q significant digits) and "r" (the shortest digits that read back), with the
// point placement, trailing-zero and exponent rules of CPython's float formatting.
// `add_dot_0` is the no-type form: a fraction is always shown, and the exponent form
// starts one digit earlier.
std::optional<std::string> general_body(double a, bool shortest, std::uint64_t q, bool add_dot_0,
                                        bool alternate, bool upper) {
    // Without `shortest`, `q` must be at least 1, or the subtraction would wrap; the callers raise
    // 0 to 1.
    SciDigits d =
        shortest ? shortest_digits(a) : scientific_digits(a, std::min(q, kExactSciDigits) - 1);
    // One digit is kept, so zero still has its "0". The alternate form gets its trailing zeros
    // back through `vend`.
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    auto len = static_cast<std::int64_t>(d.digits.size());
    // `decpt` is where the point stands, counted from the first digit: 123.45 has digits "12345"
    // and `decpt` 3, 0.0012 has "12" and -2.
    std::int64_t decpt = d.exponent + 1;
    std::int64_t vend = len;
    bool use_exp;
    if (shortest) {
        // 0.0001 has `decpt` -3 and stays fixed, 0.00001 has -4 and becomes "1e-05"; at the other
        // end 1e16 has 17 and becomes "1e+16".
        use_exp = decpt <= -4 || decpt > 16;
    } else {
        // With q = 6, 123456.0 has `decpt` 6: under "g" the limit is 6 and it prints "123456", in
        // the no-type form the limit is 5 and it prints "1.23456e+05".
        auto limit = static_cast<std::int64_t>(add_dot_0 ? q - 1 : q);
        use_exp = decpt <= -4 || decpt > limit;
        if (alternate)
            vend = static_cast<std::int64_t>(q);
    }
    int exponent = 0;
    // In exponent form the point moves to just after the first digit, and the rest of the layout
    // works as for a fixed number.
    if (use_exp) {
        exponent = static_cast<int>(decpt - 1);
        decpt = 1;
    }
    // The text covers the digit positions from `vstart` up to `vend`, with the first real digit at
    // 0; positions outside the real digits are filled with zeros. A point at or before the first
    // digit starts the range one position ahead of it, which gives the "0" of "0.0012".
    std::int64_t vstart = decpt <= 0 ? decpt - 1 : 0;
    // The range reaches at least the point, and one place further in the no-type form: 100.0 has
    // digits "1", `decpt` 3 and `vend` 4, so two zeros, the point and one more zero follow the
    // "1".
    vend = std::max(vend, !use_exp && add_dot_0 ? decpt + 1 : decpt);
    if (static_cast<std::uint64_t>(vend - vstart) > kMaxConstTextBytes)
        return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(vend - vstart) + 8);
    auto zeros = [&](std::int64_t n) { out.append(static_cast<std::size_t>(n), '0'); };
    if (decpt <= 0) {
        zeros(decpt - vstart);
        out += '.';
        zeros(-decpt);
    } else {
        zeros(-vstart);
    }
    if (0 < decpt && decpt <= len) {
        out.append(d.digits, 0, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(decpt));
    } else {
        out += d.digits;
    }
    if (len < decpt) {
        zeros(decpt - len);
        out += '.';
        zeros(vend - decpt);
    } else {
        zeros(vend - len);
    }
    // A point with nothing after it goes, so 3.0 under "g" prints "3"; the alternate form keeps
    // it. This must come before the exponent is added, while the point is still last.
    if (out.back() == '.' && !alternate)
        out.pop_back();
    if (use_exp)
        append_exponent(out, exponent, upper);
    return out;
}

std::string special_body(double a, bool upper) {
    if (std::isnan(a))
        return upper ? "NAN" : "nan";
    return upper ? "INF" : "inf";
}

// The text of a non-negative double under a float type (0 for none), without sign.
std::optional<std::string> float_body(double a, char32_t type, const FormatSpec& spec) {
    bool upper = type == 'E' || type == 'F' || type == 'G';
    bool percent = type == '%';
    std::uint64_t precision = spec.has_precision ? spec.precision : 6;
    // Scaling comes before the finite test, so a value whose product overflows, such as 1e307,
    // prints "inf%".
    if (percent)
        a *= 100;
    if (!std::isfinite(a))
        return special_body(a, upper) + (percent ? "%" : "");
    switch (type) {
    case 0:
        if (!spec.has_precision)
            return general_body(a, true, 0, true, spec.alternate, false);
        // A precision of 0 counts as one significant digit here and under "g".
        return general_body(a, false, std::max<std::uint64_t>(precision, 1), true, spec.alternate,
                            false);
    case 'f':
    case 'F':
        return fixed_body(a, precision, spec.alternate);
    case '%': {
        auto body = fixed_body(a, precision, spec.alternate);
        if (body)
            *body += '%';
        return body;
    }
    case 'e':
    case 'E':
        return exponent_body(a, precision, spec.alternate, upper);
    default: // g G n
        return general_body(a, false, std::max<std::uint64_t>(precision, 1), false, spec.alternate,
                            upper);
    }
}

// Gives 0 when no sign is to be shown; a "-" in the spec asks for nothing beyond the default.
char sign_of(bool negative, const FormatSpec& spec) {
    if (negative)
        return '-';
    if (spec.sign == '+' || spec.sign == ' ')
        return *spec.sign;
    return 0;
}

bool is_float_type(char32_t t) {
    return t == 'e' || t == 'E' || t == 'f' || t == 'F' || t == 'g' || t == 'G' || t == '%';
}

} // namespace

std::string digits_in_base(std::uint64_t magnitude, int base, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A 64-bit magnitude in base 2 needs exactly 64 digits, the most the supported bases can
    // produce.
    char buf[64];
    int n = 0;
    // The body runs once even for 0, which gives "0". Digits come out lowest first and are
    // reversed below.
    do {
        buf[n++] = symbols[magnitude % static_cast<unsigned>(base)];
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    std::string out;
    while (n > 0)
        out += buf[--n];
    return out;
}

SciDigits float_sci_digits(double value, std::uint32_t n) {
    return scientific_digits(value, n == 0 ? 0 : n - 1);
}

// A body that would pass `kMaxConstTextBytes` comes back as an empty string.
std::string format_float_general(double value, std::uint32_t q, bool upper, bool alternate) {
    return general_body(value, false, std::max<std::uint32_t>(q, 1), false, alternate, upper)
        .value_or(std::string());
}

std::optional<std::string> fixed_float_text(double value, std::uint64_t precision, bool alternate,
                                            bool upper) {
    // The sign bit is tested rather than `value < 0`, so -0.0 keeps its minus.
    std::string out = std::signbit(value) && !std::isnan(value) ? "-" : "";
    double a = std::fabs(value);
    if (!std::isfinite(a))
        return out + special_body(a, upper);
    auto body = fixed_body(a, precision, alternate);
    // One byte is reserved for the sign whether or not there is one.
    if (!body || body->size() + 1 > kMaxConstTextBytes)
        return std::nullopt;
    return out + *body;
}

std::optional<std::string> apply_format_spec(double value, const FormatSpec& spec) {
    char32_t type = spec.type.value_or(0);
    if (type != 0 && type != 'n' && !is_float_type(type))
        return std::nullopt;
    // The bounds on precision and width are tested before any digits are made.
    if (spec.has_precision && spec.precision > kMaxFloatPrecision)
        return std::nullopt;
    if (spec.width > kMaxConstTextBytes)
        return std::nullopt;
    auto body = float_body(std::fabs(value), type, spec);
    if (!body)
        return std::nullopt;
    std::string_view text = *body;
    // Splits off the leading digits so that grouping applies to the integer part alone:
    // "1234.5e+10" gives "1234", a point and "5e+10". "inf" and "nan" have no leading digits and
    // go whole into the remainder.
    std::size_t run = 0;
    while (run < text.size() && text[run] >= '0' && text[run] <= '9')
        ++run;
    NumberText number;
    number.sign = sign_of(std::signbit(value) && !std::isnan(value), spec);
    number.digits = text.substr(0, run);
    number.decimal_point = run < text.size() && text[run] == '.';
    number.remainder = text.substr(run + (number.decimal_point ? 1 : 0));
    return layout_number(number, spec, spec.grouping ? 3 : 0);
}

std::optional<std::string> format_int_in_base(std::int64_t value, const FormatSpec& spec) {
    char32_t type = spec.type.value_or('d');
    // The conversion rounds to a double, so ints beyond 2^53 can lose their low digits.
    if (is_float_type(type))
        return apply_format_spec(static_cast<double>(value), spec);
    if (spec.has_precision)
        return std::nullopt;
    // The character travels as the remainder, with no digits to group. Code points outside
    // Unicode, surrogates, a sign option and the alternate form give nothing.
    if (type == 'c') {
        if (spec.sign || spec.alternate || value < 0 || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        std::string ch;
        unicode::append_utf8(ch, static_cast<char32_t>(value));
        NumberText number;
        number.remainder = ch;
        return layout_number(number, spec, 0);
    }
    // Unknown types also land on base 10 here, and the next test turns them away.
    int base = type == 'b' ? 2 : type == 'o' ? 8 : type == 'x' || type == 'X' ? 16 : 10;
    if (base == 10 && type != 'd' && type != 'n')
        return std::nullopt;
    // Negating in unsigned arithmetic keeps the smallest int64 valid: its magnitude 2^63 does not
    // fit the signed type.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = digits_in_base(magnitude, base, type == 'X');
    static constexpr std::string_view prefixes[] = {"0b", "0o", "0x", "0X"};
    NumberText number;
    number.sign = sign_of(value < 0, spec);
    if (spec.alternate && base != 10)
        number.prefix = prefixes[base == 2 ? 0 : base == 8 ? 1 : type == 'x' ? 2 : 3];
    number.digits = digits;
    // Decimal digits are grouped by three, those of bases 2, 8 and 16 by four.
    return layout_number(number, spec, !spec.grouping ? 0 : base == 10 ? 3 : 4);
}

std::optional<std::string> format_big_int(std::string_view decimal, const FormatSpec& spec) {
    char32_t type = spec.type.value_or('d');
    if (type != 'd' || spec.has_precision)
        return std::nullopt;
    bool negative = decimal.starts_with('-');
    std::string_view digits = decimal.substr(negative ? 1 : 0);
    if (digits.size() > kMaxIntDecimalDigits)
        return std::nullopt;
    if (spec.grouping && spec.zero && !spec.align)
        return std::nullopt;
    NumberText number;
    number.sign = sign_of(negative, spec);
    number.digits = digits;
    return layout_number(number, spec, spec.grouping ? 3 : 0);
}

} // namespace vexorin
