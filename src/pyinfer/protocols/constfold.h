// Binary and unary operators on two Python constants, computed as CPython 3.12 does
// within fixed size limits.
#pragma once

#include <optional>
#include <string_view>

#include "pyast/const_value.h"
#include "pyast/operators.h"

namespace vexorin {

using Int128 = __int128;

// What folding answers: the result constant; the NotImplemented constant when the
// operator does not take these kinds of constant; none (Uninferable) where CPython
// raises or a size limit stops the computation.
using FoldResult = std::optional<ConstValue>;

// receiver OP other; an augmented assignment folds as its plain operator.
// Int results are canonical: the small form whenever the value fits 64 bits.
FoldResult fold_constant_binop(const ConstValue& receiver, BinOpKind op, const ConstValue& other);

FoldResult fold_constant_unary(UnaryOpKind op, const ConstValue& operand);

// A bool or int constant as a signed 128-bit value; none when it does not fit.
std::optional<Int128> const_int_to_i128(const ConstValue& c);
// The int constant of a 128-bit value, in the small form when it fits 64 bits.
ConstValue int_value_from_i128(Int128 v);

// a / b as CPython divides complex numbers; none for a zero divisor.
std::optional<ConstValue::Complex> complex_quotient(ConstValue::Complex a, ConstValue::Complex b);
// a ** b as CPython raises complex numbers; none where it raises (zero to a negative
// or complex power, an overflowing result).
std::optional<ConstValue::Complex> complex_power(ConstValue::Complex a, ConstValue::Complex b);

} // namespace vexorin
