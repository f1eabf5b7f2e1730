// str() and format() of constants, and their truth, as CPython 3.12 gives them.
// Where CPython would raise, or a combination is not modelled, there is no text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyast/const_value.h"

namespace vexorin {

// format(value, spec); an empty spec gives str(value): "Ellipsis", the repr of bytes
// and of complex numbers, the bare text of a str; nothing for NotImplemented, a str
// held as code points, and an int of more than 4300 decimal digits.
std::optional<std::string> format_const(const ConstValue& value, std::string_view spec);

// format(value, spec) through the parsed spec: bools with a non-empty spec and ints as
// integers, floats, and str; nothing for the other kinds.
std::optional<std::string> format_const_with_spec(const ConstValue& value, std::string_view spec);

// str() of a constant as the printf-style "%" and str.format use it: None, bools,
// ints (within the 4300-digit limit), floats and UTF-8 str; nothing otherwise.
std::optional<std::string> constant_str_text(const ConstValue& value);

// bool(value).
bool const_truth_value(const ConstValue& value);

} // namespace vexorin
