// Integers of any size for constant folding: a sign and a magnitude of base-10^9
// limbs, so that the decimal text an int constant holds converts in linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/const_value.h"

namespace vexorin {

// A magnitude: limbs below 10^9, least significant first. Zero limbs at the top are
// allowed everywhere; the empty list is zero.
using Limbs = std::vector<std::uint64_t>;
using LimbSpan = std::span<const std::uint64_t>;

inline constexpr std::uint64_t kLimbBase = 1000000000;
// The largest magnitude an operation takes or makes (108,000 decimal digits).
inline constexpr std::size_t kMaxLimbs = 12000;

struct BigInt {
    bool negative = false; // never set for zero
    Limbs magnitude;
};

// The digits of an unsigned decimal text; none when it is empty or holds a non-digit.
std::optional<Limbs> parse_decimal_limbs(std::string_view digits);
// "-" under the flag (never for zero), then the digits without leading zeros.
std::string limbs_to_decimal_text(bool negative, LimbSpan magnitude);

Limbs add_limbs(LimbSpan a, LimbSpan b);
// -1, 0 or 1 as a is less than, equal to or greater than b.
int compare_limbs(LimbSpan a, LimbSpan b);
// a - b, for a not smaller than b; as many limbs as a.
Limbs sub_limbs(LimbSpan a, LimbSpan b);
Limbs mul_limbs(LimbSpan a, LimbSpan b);
// a / b and a % b, for b not zero.
struct LimbsDivMod {
    Limbs quotient, remainder;
};
LimbsDivMod divmod_limbs(LimbSpan a, LimbSpan b);

// A bool or an int constant in either form.
bool is_int_const(const ConstValue& c);

// The sign and digits of an int's text: a leading "-" or "+" taken off.
struct SignedDigits {
    bool negative = false;
    std::string_view digits;
};
SignedDigits split_sign(std::string_view text);

// The integer of a bool or int constant (either form); none for other constants
// and for a big form whose text is not "-" and digits.
std::optional<BigInt> big_int_of(const ConstValue& c);
BigInt big_int_from_i128(__int128 v);
// The int constant of a number: the small form whenever it fits 64 bits.
ConstValue int_const_of(const BigInt& v);
// The int constant of a decimal text ("-" and digits): small whenever it fits.
ConstValue int_const_from_text(std::string text);

// "0"/"1" for a bool, the digits of a small or big int; none for other constants.
std::optional<std::string> int_decimal_text(const ConstValue& c);

// left + right, or left - right under `subtract`, of two bool or int constants; none
// for other constants and for an operand of more than kMaxLimbs limbs.
std::optional<ConstValue> big_add_sub(const ConstValue& left, const ConstValue& right,
                                      bool subtract);
// base ** exponent as decimal text; none when the result passes kMaxLimbs limbs.
std::optional<std::string> big_pow_text(std::int64_t base, std::uint64_t exponent);
// The same for an exponent of any size (a magnitude).
std::optional<std::string> big_pow_text(std::int64_t base, LimbSpan exponent);
// value << shift as decimal text; none when the result passes kMaxLimbs limbs.
std::optional<std::string> big_shl_text(std::int64_t value, std::uint32_t shift);

// The nearest double to num / den (ties to even, subnormals included); none when it
// overflows the double range. `den` is not zero.
std::optional<double> big_quotient_to_double(const BigInt& num, const BigInt& den);
// The nearest double to v; none when it overflows the double range.
std::optional<double> big_to_double(const BigInt& v);
// The exact integer of a finite double without a fractional part.
std::optional<BigInt> big_int_of_double(double d);
bool big_equal(const BigInt& a, const BigInt& b);

} // namespace vexorin
