#include "pyast/const_value.h"

#include <algorithm>

#include "pyast/bigint_text.h"

namespace vexorin {

namespace {

// The base of the literal and its digits with the prefix removed.
std::pair<int, std::string_view> split_prefix(std::string_view lit) {
    if (lit.size() >= 2 && lit[0] == '0') {
        switch (lit[1]) {
        case 'x':
        case 'X':
            return {16, lit.substr(2)};
        case 'o':
        case 'O':
            return {8, lit.substr(2)};
        case 'b':
        case 'B':
            return {2, lit.substr(2)};
        default:
            break;
        }
    }
    return {10, lit};
}

// Digits of `text` in `base`, underscores allowed singly between digits (and, after a
// base prefix, before the first digit). Empty when the text is malformed.
std::vector<std::uint8_t> literal_digits(std::string_view text, int base, bool prefixed) {
    std::vector<std::uint8_t> digits;
    digits.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            if (i + 1 == text.size() || text[i + 1] == '_' || (i == 0 && !prefixed))
                return {};
            continue;
        }
        int d = ascii_digit_value(text[i]);
        if (d >= base)
            return {};
        digits.push_back(static_cast<std::uint8_t>(d));
    }
    // A decimal literal with a leading zero must be all zeros.
    if (base == 10 && digits.size() > 1 && digits[0] == 0 &&
        std::any_of(digits.begin(), digits.end(), [](int d) { return d != 0; }))
        return {};
    return digits;
}

// The value of `digits` in `base` when it is below 2^63.
std::optional<std::int64_t> small_value(const std::vector<std::uint8_t>& digits, int base) {
    constexpr std::uint64_t kSmallLimit = std::uint64_t{1} << 63;
    auto b = static_cast<std::uint64_t>(base);
    std::uint64_t value = 0;
    for (std::uint8_t d : digits) {
        auto digit = static_cast<std::uint64_t>(d);
        if (value > (kSmallLimit - 1 - digit) / b)
            return std::nullopt;
        value = value * b + digit;
    }
    return static_cast<std::int64_t>(value);
}

// The value of digits in base 2, 8 or 16 as base-2^32 limbs, least significant
// first: each digit is a fixed number of bits, so this is one linear pass.
std::vector<std::uint32_t> binary_limbs(const std::vector<std::uint8_t>& digits, int base) {
    int bits = base == 16 ? 4 : base == 8 ? 3 : 1;
    std::vector<std::uint32_t> limbs;
    limbs.reserve(digits.size() * static_cast<std::size_t>(bits) / 32 + 1);
    std::uint64_t acc = 0;
    int held = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        acc |= std::uint64_t{digits[i]} << held;
        held += bits;
        if (held >= 32) {
            limbs.push_back(static_cast<std::uint32_t>(acc));
            acc >>= 32;
            held -= 32;
        }
    }
    if (held > 0)
        limbs.push_back(static_cast<std::uint32_t>(acc));
    return limbs;
}

std::string decimal_text(const std::vector<std::uint8_t>& digits) {
    std::string text(digits.size(), '0');
    for (std::size_t i = 0; i < digits.size(); ++i)
        text[i] = static_cast<char>('0' + digits[i]);
    return text;
}

} // namespace

std::optional<ConstValue> ConstValue::from_int_literal(std::string_view literal) {
    auto [base, body] = split_prefix(literal);
    std::vector<std::uint8_t> digits = literal_digits(body, base, base != 10);
    std::optional<ConstValue> out;
    if (digits.empty())
        return out;
    if (auto small = small_value(digits, base))
        out.emplace(integer(*small));
    else if (base != 10)
        out.emplace(big_integer(binary_to_decimal_text(binary_limbs(digits, base))));
    else if (digits.size() <= kMaxDecimalLiteralDigits)
        out.emplace(big_integer(decimal_text(digits))); // no leading zero: it is the canonical text
    return out;
}

ConstTag ConstValue::tag() const {
    static constexpr ConstTag by_index[] = {
        ConstTag::None,     ConstTag::NotImplemented,
        ConstTag::Ellipsis, ConstTag::Bool,
        ConstTag::Int,      ConstTag::Int,
        ConstTag::Float,    ConstTag::Complex,
        ConstTag::Str,      ConstTag::StrCodePoints,
        ConstTag::Bytes,
    };
    static_assert(std::size(by_index) == std::variant_size_v<Data>);
    return by_index[data.index()];
}

bool ConstValue::is_int_zero() const {
    const auto* v = std::get_if<std::int64_t>(&data);
    return v && *v == 0;
}

} // namespace vexorin
