// Python's repr() of constants, as CPython 3.12 prints them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexorin {

struct ConstValue;

// repr(float): the shortest digits that read back to the same double, in plain
// notation for decimal exponents -4..15 and exponent notation otherwise.
std::string float_repr(double value);

// repr(str) of UTF-8 text. A byte that is not part of valid UTF-8 stands for the
// surrogate U+DC00 + byte (as a name decoded with surrogateescape) and prints escaped.
std::string python_str_repr(std::string_view utf8);

// repr(str) of a string held as code points (surrogates allowed).
std::string python_code_points_repr(std::span<const std::uint32_t> code_points);

// repr(bytes): b'...' with \t \n \r \\ and the quote escaped, other bytes outside
// 0x20..0x7E as \xhh.
std::string bytes_repr(std::string_view bytes);

// One part of a complex number's repr: float_repr without a trailing ".0".
std::string float_repr_text(double value);

// The source text of a constant: its repr(), except that Ellipsis is "...". A big int
// keeps its stored digits whatever their length.
std::string const_repr(const ConstValue& value);

} // namespace vexorin
