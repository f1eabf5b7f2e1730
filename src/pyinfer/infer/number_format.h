// format() of ints and floats under a parsed spec, as CPython 3.12 prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/infer/format_spec.h"

namespace vexorin {

// format(int, spec) for a signed 64-bit value: types b c d n o x X and none, and the
// float types through apply_format_spec of the nearest double. Nothing where CPython
// raises, for a surrogate under "c", and past kMaxConstTextBytes.
std::optional<std::string> format_int_in_base(std::int64_t value, const FormatSpec& spec);

// format(int, spec) for an int held as decimal text (an optional '-', then digits):
// type none or "d" only, no "0" flag with grouping unless an alignment is written, and
// no text beyond CPython's 4300-digit limit of decimal conversion.
std::optional<std::string> format_big_int(std::string_view decimal, const FormatSpec& spec);

// format(float, spec): types e E f F g G n % and none.
std::optional<std::string> apply_format_spec(double value, const FormatSpec& spec);

// The "g" body of a non-negative double with q >= 1 significant digits.
std::string format_float_general(double value, std::uint32_t q, bool upper, bool alternate);

// The first n >= 1 significant digits of a non-negative double (exact value, ties to
// even) and the decimal exponent of the first one; zero gives n zeros and exponent 0.
struct SciDigits {
    std::string digits;
    int exponent = 0;
};
SciDigits float_sci_digits(double value, std::uint32_t n);

// The "%f"/"%F" text of a double with `precision` digits after the point (a point kept
// without digits under `alternate`): "-" before a negative value, never before a NaN.
// Nothing past kMaxConstTextBytes.
std::optional<std::string> fixed_float_text(double value, std::uint64_t precision, bool alternate,
                                            bool upper);

// The digits of a magnitude in base 2, 8, 10 or 16.
std::string digits_in_base(std::uint64_t magnitude, int base, bool upper);

// CPython's limit on decimal text of ints: at most this many digits, sign not counted.
inline constexpr std::size_t kMaxIntDecimalDigits = 4300;

} // namespace vexorin
