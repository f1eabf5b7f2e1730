// Python's == between constants, for dict keys, set members and subscripts.
#pragma once

#include <optional>
#include <string>

#include "pyast/const_value.h"

namespace vexorin {

// == between two numeric constants (bool, int in either form, float, complex), by
// exact value: no double rounding, so 2**53 + 1 != 2.0**53 and 1 == 1.0 == True ==
// (1+0j). A NaN equals nothing. None when either constant is not numeric.
std::optional<bool> numeric_constants_equal(const ConstValue& a, const ConstValue& b);

// The key test of a subscript on a literal dict: numbers by value, None, Ellipsis,
// str (text form) and bytes by content; every other pair is unequal.
bool constants_equal(const ConstValue& a, const ConstValue& b);

// The key test of a mapping built from constants (a dict right operand of `%`):
// as constants_equal, except that Ellipsis never matches.
bool mapping_keys_equal(const ConstValue& a, const ConstValue& b);

// A text that two constants share exactly when a set holds them as one member:
// numbers equal by value share it (every NaN shares one), other kinds by content.
std::string constant_key(const ConstValue& c);

} // namespace vexorin
