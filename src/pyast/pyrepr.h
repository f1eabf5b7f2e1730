// Python's repr() of float and str values, as CPython 3.12 prints them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexorin {

// repr(float): the shortest digits that read back to the same double, in plain
// notation for decimal exponents -4..15 and exponent notation otherwise.
std::string float_repr(double value);

// repr(str) of UTF-8 text. A byte that is not part of valid UTF-8 stands for the
// surrogate U+DC00 + byte (as a name decoded with surrogateescape) and prints escaped.
std::string python_str_repr(std::string_view utf8);

// repr(str) of a string held as code points (surrogates allowed).
std::string python_code_points_repr(std::span<const std::uint32_t> code_points);

} // namespace vexorin
