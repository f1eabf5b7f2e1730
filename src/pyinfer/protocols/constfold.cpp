/*
 * Folds Python's binary and unary operators over constant operands. A binary fold goes to the
 * complex code when either side is complex and otherwise to one function per operator group, which
 * tries integers before converting both sides to doubles. A result has three forms: a constant,
 * the NotImplemented constant when the operand kinds do not suit the operator, and an empty result
 * when the operation would raise or exceeds a limit set here. Integer work starts in 128 bits, and
 * some operators continue with limb arithmetic when that is too narrow. The power functions report
 * range and domain errors through errno, which is cleared before each computation.
 */
#include "pyinfer/protocols/constfold.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "pyinfer/protocols/bigint.h"

namespace vexorin {

namespace {

using Complex = ConstValue::Complex;

// Repetitions of this many bytes or more are not built.
constexpr std::uint64_t kMaxRepeatBytes = 100000001;
// Shift counts above this are refused.
constexpr Int128 kMaxShift = 10000;
// A "**" whose other operand is above this is not folded.
constexpr std::int64_t kMaxPowerOperand = 100000;

// This is a folded value, not a failure: callers must not swap it for std::nullopt, which stands
// for an operation that raises or is left unfolded.
FoldResult not_implemented() {
    return ConstValue::not_implemented();
}

// The pointer refers into `c`, so it is valid only as long as that constant lives.
const ConstText* text_of(const ConstValue& c) {
    const auto* s = std::get_if<ConstValue::Str>(&c.data);
    return s ? &s->utf8 : nullptr;
}

const ConstText* bytes_of(const ConstValue& c) {
    const auto* b = std::get_if<ConstValue::Bytes>(&c.data);
    return b ? &b->bytes : nullptr;
}

// A bool is never negative; a big int shows its sign as the first character of its digits.
bool is_negative_int(const ConstValue& c) {
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return *v < 0;
    if (const auto* big = std::get_if<ConstValue::BigInt>(&c.data))
        return big->digits.starts_with('-');
    return false;
}

// A constant as a double, the way CPython converts an operand for float arithmetic:
// an int whose nearest double overflows cannot be converted.
struct FloatView {
    enum class State { Absent, Overflow, Value } state = State::Absent;
    double value = 0;
};

FloatView float_view(const ConstValue& c) {
    using S = FloatView::State;
    if (const bool* b = std::get_if<bool>(&c.data))
        return {S::Value, *b ? 1.0 : 0.0};
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return {S::Value, static_cast<double>(*v)};
    if (const auto* d = std::get_if<double>(&c.data))
        return {S::Value, *d};
    if (std::holds_alternative<ConstValue::BigInt>(c.data)) {
        auto big = big_int_of(c);
        if (!big)
            return {};
        // An empty conversion means the magnitude is beyond the double range, which is kept apart
        // from "not a number at all" because the two lead to different fold results.
        auto d = big_to_double(*big);
        return d ? FloatView{S::Value, *d} : FloatView{S::Overflow, 0};
    }
    return {};
}

// Both operands as doubles: `absent` when a view is missing, else `overflow` when one
// cannot convert.
struct FloatPair {
    bool absent = false, overflow = false;
    double l = 0, r = 0;
};

FloatPair float_views(const ConstValue& l, const ConstValue& r) {
    FloatView a = float_view(l), b = float_view(r);
    using S = FloatView::State;
    FloatPair out;
    // Absence outranks overflow: 10**400 + "a" has an overflowing left side, yet it must give
    // NotImplemented because the str has no float view.
    out.absent = a.state == S::Absent || b.state == S::Absent;
    out.overflow = !out.absent && (a.state == S::Overflow || b.state == S::Overflow);
    out.l = a.value;
    out.r = b.value;
    return out;
}

FoldResult float_result(double v) {
    return ConstValue::floating(v);
}

// The divisor of a float "//" or "%" is a zero that converts.
bool float_divisor_is_zero(const ConstValue& l, const ConstValue& r) {
    // Integer zeros and False count too, since they convert to 0.0. A non-numeric left operand
    // gives false, so that the caller can still reach its NotImplemented answer.
    FloatView a = float_view(l), b = float_view(r);
    return a.state != FloatView::State::Absent && b.state == FloatView::State::Value &&
           b.value == 0.0;
}

// CPython's float floor division and modulo: fmod, a sign fix, and a quotient
// snapped to the nearest integral value (so 0.1 % 0.01 is not 0.01 - epsilon).
struct FloatDivMod {
    double floordiv, mod;
};

FloatDivMod float_divmod(double vx, double wx) {
    double mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod != 0) {
        if ((wx < 0) != (mod < 0)) {
            mod += wx;
            div -= 1.0;
        }
    } else {
        // A zero remainder takes the divisor's sign, so 4.0 % -2.0 is -0.0.
        mod = std::copysign(0.0, wx);
    }
    double floordiv;
    if (div != 0) {
        floordiv = std::floor(div);
        // Rounding in the division can leave `div` just under the whole number it stands for;
        // floor then lands one too low, and this step brings it back.
        if (div - floordiv > 0.5)
            floordiv += 1.0;
    } else {
        // A zero quotient keeps the sign of the true quotient, which `div` may have lost.
        floordiv = std::copysign(0.0, vx / wx);
    }
    return {floordiv, mod};
}

// CPython's float % float (the remainder alone, without the quotient's rounding).
double float_mod(double vx, double wx) {
    // fmod takes the sign of the dividend, Python's % that of the divisor: for -1.0 % 3.0 it gives
    // -1.0, and adding the divisor makes 2.0.
    double mod = std::fmod(vx, wx);
    if (mod != 0) {
        if ((wx < 0) != (mod < 0))
            mod += wx;
    } else {
        mod = std::copysign(0.0, wx);
    }
    return mod;
}

// fabs lets negative odd numbers pass as well. An infinity gives NaN from fmod and so counts as
// not odd.
bool is_odd_integer(double x) {
    return std::fmod(std::fabs(x), 2.0) == 1.0;
}

// CPython's float ** float, special cases first; a negative base with a fractional
// exponent gives the complex power; a range error of pow() raises (none).
FoldResult float_power(double iv, double iw) {
    // This comes before the NaN tests because anything to the power zero is 1.0, NaN included.
    if (iw == 0)
        return float_result(1.0);
    if (std::isnan(iv))
        return float_result(iv);
    if (std::isnan(iw))
        return float_result(iv == 1.0 ? 1.0 : iw);
    if (std::isinf(iw)) {
        iv = std::fabs(iv);
        if (iv == 1.0)
            return float_result(1.0);
        // The power grows without bound when a base above 1 meets +inf or a base below 1 meets
        // -inf: for 0.5 ** -inf both comparisons are false, hence equal, and the result is inf.
        if ((iw > 0.0) == (iv > 1.0))
            return float_result(std::fabs(iw));
        return float_result(0.0);
    }
    if (std::isinf(iv)) {
        // Only an odd whole exponent keeps the sign of the base: (-inf) ** 3.0 is -inf and (-inf)
        // ** -3.0 is -0.0, while even or fractional exponents give a positive result.
        bool odd = is_odd_integer(iw);
        if (iw > 0.0)
            return float_result(odd ? iv : std::fabs(iv));
        return float_result(odd ? std::copysign(0.0, iv) : 0.0);
    }
    if (iv == 0.0) {
        if (iw < 0.0)
            return std::nullopt; // ZeroDivisionError
        // Returning `iv` itself preserves a negative zero under an odd exponent.
        return float_result(is_odd_integer(iw) ? iv : 0.0);
    }
    bool negate = false;
    if (iv < 0.0) {
        if (iw != std::floor(iw)) {
            auto c = complex_power({iv, 0.0}, {iw, 0.0});
            if (!c)
                return std::nullopt;
            return ConstValue::complex(c->real, c->imag);
        }
        // From here on the base is positive and the sign is put back at the end: (-2.0) ** 3.0
        // computes 8.0 and returns -8.0.
        iv = -iv;
        negate = is_odd_integer(iw);
    }
    if (iv == 1.0)
        return float_result(negate ? -1.0 : 1.0);
    // pow() does not reset errno, so a value left by an earlier call would look like a failure of
    // this one.
    errno = 0;
    double ix = std::pow(iv, iw);
    // Both operands are finite here, so an infinite result is an overflow even where the library
    // leaves errno alone.
    if (std::isinf(ix)) {
        if (errno == 0)
            errno = ERANGE;
    } else if (errno == ERANGE && ix == 0.0) {
        errno = 0; // underflow to zero is not an error
    }
    if (errno != 0)
        return std::nullopt;
    return float_result(negate ? -ix : ix);
}

// --- integers ---

std::optional<std::int64_t> as_i64(Int128 v) {
    if (v < std::numeric_limits<std::int64_t>::min() ||
        v > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

FoldResult int_result_text(std::optional<std::string> text) {
    if (!text)
        return std::nullopt;
    return int_const_from_text(std::move(*text));
}

FoldResult fold_add_sub(const ConstValue& l, const ConstValue& r, bool subtract) {
    // Integer pairs must be taken before the float views, which would round large values. A bool
    // counts as 0 or 1, so True + True is 2.
    if (is_int_const(l) && is_int_const(r)) {
        auto a = const_int_to_i128(l), b = const_int_to_i128(r);
        Int128 out;
        if (a && b &&
            !(subtract ? __builtin_sub_overflow(*a, *b, &out)
                       : __builtin_add_overflow(*a, *b, &out)))
            return int_value_from_i128(out);
        // Reached when an operand or the result does not fit 128 bits; the limb arithmetic takes
        // over from there.
        return big_add_sub(l, r, subtract);
    }
    if (!subtract) {
        // Concatenation keeps to the size limit of repetition: `s = s + s` lines
        // would otherwise double a text without end.
        if (text_of(l) && text_of(r))
            return text_of(l)->size() + text_of(r)->size() >= kMaxRepeatBytes
                       ? FoldResult{}
                       : ConstValue::str(ConstText::joined(*text_of(l), *text_of(r)));
        // Both sides must be of the same kind. A str with a bytes matches neither test and falls
        // through to NotImplemented, as it has no float view.
        if (bytes_of(l) && bytes_of(r))
            return bytes_of(l)->size() + bytes_of(r)->size() >= kMaxRepeatBytes
                       ? FoldResult{}
                       : ConstValue::bytes(ConstText::joined(*bytes_of(l), *bytes_of(r)));
    }
    FloatPair f = float_views(l, r);
    if (f.absent)
        return not_implemented();
    if (f.overflow)
        return std::nullopt;
    return float_result(subtract ? f.l - f.r : f.l + f.r);
}

// `unit` repeated by an int-like count, as str or bytes.  A long result is kept as its
// unit and count until its text is read (a repetition of a repetition multiplies the
// counts).
FoldResult repeat(const ConstText& unit, const ConstValue& count, bool as_bytes) {
    std::int64_t n = 0;
    if (const bool* b = std::get_if<bool>(&count.data))
        n = *b;
    else if (const auto* v = std::get_if<std::int64_t>(&count.data))
        n = *v < 0 ? 0 : *v;
    else
        return std::nullopt; // a big count
    std::uint64_t total = 0;
    // The size is checked before anything is built, and the multiplication itself is checked so
    // that a huge count cannot wrap round to a small total.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(unit.size()),
                               static_cast<std::uint64_t>(n), &total) ||
        total >= kMaxRepeatBytes)
        return std::nullopt;
    // The base unit is reused instead of nesting: "ab" * 3 has count 3, so multiplying it by 4
    // stores "ab" with count 12.
    ConstText out =
        total == 0
            ? ConstText()
            : ConstText::repetition(unit.unit(), unit.count() * static_cast<std::uint64_t>(n));
    return as_bytes ? ConstValue::bytes(std::move(out)) : ConstValue::str(std::move(out));
}

// Python accepts the count on either side, so both orders are tried before the numeric cases.
FoldResult fold_mul(const ConstValue& l, const ConstValue& r) {
    if (text_of(l) && is_int_const(r))
        return repeat(*text_of(l), r, false);
    if (text_of(r) && is_int_const(l))
        return repeat(*text_of(r), l, false);
    if (bytes_of(l) && is_int_const(r))
        return repeat(*bytes_of(l), r, true);
    if (bytes_of(r) && is_int_const(l))
        return repeat(*bytes_of(r), l, true);
    if (is_int_const(l) && is_int_const(r)) {
        auto a = const_int_to_i128(l), b = const_int_to_i128(r);
        Int128 out;
        // Unlike addition, a product has no limb path: an operand or result beyond 128 bits is
        // left unfolded.
        if (!a || !b || __builtin_mul_overflow(*a, *b, &out))
            return std::nullopt;
        return int_value_from_i128(out);
    }
    FloatPair f = float_views(l, r);
    if (f.absent)
        return not_implemented();
    if (f.overflow)
        return std::nullopt;
    return float_result(f.l * f.r);
}

// int / int: the nearest double to the exact quotient.
FoldResult int_true_divide(const ConstValue& l, const ConstValue& r) {
    // Within 2^53 both operands convert exactly, so the one division rounds only once. Larger
    // operands would be rounded before dividing and could miss the nearest double, so they take
    // the limb quotient.
    constexpr Int128 kExact = Int128{1} << 53; // doubles hold every int up to here
    auto a = const_int_to_i128(l), b = const_int_to_i128(r);
    if (b && *b == 0)
        return std::nullopt;
    if (a && b && *a <= kExact && *a >= -kExact && *b <= kExact && *b >= -kExact)
        return float_result(static_cast<double>(*a) / static_cast<double>(*b));
    auto x = big_int_of(l), y = big_int_of(r);
    if (!x || !y)
        return std::nullopt;
    // None also for a quotient beyond the double range.
    auto q = big_quotient_to_double(*x, *y);
    if (!q)
        return std::nullopt;
    return float_result(*q);
}

FoldResult fold_true_div(const ConstValue& l, const ConstValue& r) {
    if (is_int_const(l) && is_int_const(r))
        return int_true_divide(l, r);
    FloatPair f = float_views(l, r);
    if (f.absent)
        return not_implemented();
    // Equality with 0.0 also covers -0.0 and False, which Python refuses as divisors.
    if (f.overflow || f.r == 0.0)
        return std::nullopt;
    return float_result(f.l / f.r);
}

FoldResult fold_floor_div_mod(const ConstValue& l, const ConstValue& r, bool modulo) {
    // This precedes the conversion tests so that a zero divisor gives the empty result for
    // integers and floats alike.
    if (float_divisor_is_zero(l, r))
        return std::nullopt;
    if (is_int_const(l) && is_int_const(r)) {
        auto a = const_int_to_i128(l), b = const_int_to_i128(r);
        // Operands outside 128 bits are not folded; there is no limb division for // and %.
        if (!a || !b || *b == 0)
            return std::nullopt;
        if (*b == -1) // also keeps the most negative value / -1 from overflowing
            return modulo ? int_value_from_i128(0)
                          : (*a == std::numeric_limits<Int128>::min()
                                 ? FoldResult{}
                                 : FoldResult{int_value_from_i128(-*a)});
        // C++ truncates toward zero while Python floors. For -7 and 2 this gives quotient -3 and
        // remainder -1; the signs of remainder and divisor differ, so they become 1 and -4.
        Int128 q = *a / *b, rem = *a % *b;
        if (rem != 0 && ((rem < 0) != (*b < 0))) {
            rem += *b;
            q -= 1;
        }
        return int_value_from_i128(modulo ? rem : q);
    }
    FloatPair f = float_views(l, r);
    if (f.absent)
        return not_implemented();
    if (f.overflow)
        return std::nullopt;
    return float_result(modulo ? float_mod(f.l, f.r) : float_divmod(f.l, f.r).floordiv);
}

// L ** R for int-like operands, R not negative.
FoldResult int_power(const ConstValue& l, const ConstValue& r) {
    auto b = const_int_to_i128(r);
    if (b && *b == 0) // whatever the size of the base
        return ConstValue::integer(1);
    // A base beyond 128 bits is folded only for the zero exponent handled above.
    auto a = const_int_to_i128(l);
    if (!a)
        return std::nullopt;
    // Repeated squaring over the bits of the exponent. For 3 ** 5, `result` becomes 3 at the
    // lowest bit, `square` runs through 9 to 81, and the last bit gives 3 * 81 = 243. The exponent
    // bound keeps the loop to at most 32 rounds.
    if (b && *b < (Int128{1} << 32)) {
        Int128 result = 1, square = *a;
        bool overflow = false;
        for (Int128 n = *b; n != 0 && !overflow; n >>= 1) {
            if ((n & 1) && __builtin_mul_overflow(result, square, &result))
                overflow = true;
            // Squaring stops at the last bit, since that square is never used and might overflow:
            // 2 ** 100 fits, but the final step would square 2^64.
            if (n > 1 && __builtin_mul_overflow(square, square, &square))
                overflow = true;
        }
        if (!overflow)
            return int_value_from_i128(result);
    }
    // After an overflow the work starts again from the untouched `*a`; the limb power takes only a
    // 64-bit base, so a wider one stays unfolded.
    auto base = as_i64(*a);
    auto exponent = big_int_of(r);
    if (!base || !exponent)
        return std::nullopt;
    return int_result_text(big_pow_text(*base, exponent->magnitude));
}

FoldResult fold_pow(const ConstValue& l, const ConstValue& r) {
    // An integer with a negative exponent goes to the float code, as in Python: 2 ** -1 is 0.5.
    if (is_int_const(l) && is_int_const(r) && !is_negative_int(r))
        return int_power(l, r);
    FloatPair f = float_views(l, r);
    if (f.absent)
        return not_implemented();
    if (f.overflow)
        return std::nullopt;
    return float_power(f.l, f.r);
}

// x << n in 128 bits, when no bit is lost.
std::optional<Int128> shl128(Int128 x, Int128 n) {
    // `n` must not be negative, which fold_shift checks. The bound keeps the shift below the width
    // of the type, where it would be undefined.
    if (n > 99)
        return std::nullopt;
    auto shifted = static_cast<Int128>(static_cast<unsigned __int128>(x) << n);
    // Shifting back restores `x` only if neither value bits nor the sign were lost: 2^62 shifted
    // by 70 leaves 0, which fails the test.
    if ((shifted >> n) != x)
        return std::nullopt;
    return shifted;
}

FoldResult fold_shift(const ConstValue& l, bool left, const ConstValue& r) {
    if (!is_int_const(l) || !is_int_const(r))
        return not_implemented();
    const auto* ls = std::get_if<std::int64_t>(&l.data);
    const auto* rs = std::get_if<std::int64_t>(&r.data);
    if (ls && rs) {
        // Only left shifts are limited here, because a right shift cannot grow the value.
        if (*rs < 0 || (left && *rs > kMaxShift))
            return std::nullopt;
        // A C++ shift by 64 or more is undefined, and 63 already gives the final answer: 0 for a
        // non-negative value, -1 for a negative one, so -5 >> 1000 is -1.
        if (!left)
            return ConstValue::integer(*ls >> std::min<std::int64_t>(*rs, 63));
        if (auto v = shl128(*ls, *rs))
            return int_value_from_i128(*v);
        return int_result_text(big_shl_text(*ls, static_cast<std::uint32_t>(*rs)));
    }
    // Bools and big ints arrive here. On this path the count limit holds for right shifts as well.
    auto a = const_int_to_i128(l), n = const_int_to_i128(r);
    if (!a || !n || *n < 0 || *n > kMaxShift)
        return std::nullopt;
    if (!left)
        return int_value_from_i128(*a >> std::min<Int128>(*n, 127));
    if (auto v = shl128(*a, *n))
        return int_value_from_i128(*v);
    // The limb shift takes a 64-bit value, so a wider one whose shift loses bits in 128 is left
    // unfolded.
    auto small = as_i64(*a);
    if (!small)
        return std::nullopt;
    return int_result_text(big_shl_text(*small, static_cast<std::uint32_t>(*n)));
}

template <typename T> T bit_op(BinOpKind op, T a, T b) {
    switch (op) {
    case BinOpKind::BitAnd:
        return a & b;
    case BinOpKind::BitOr:
        return a | b;
    // The default stands for xor; fold_binop passes no kind but the three bitwise ones.
    default:
        return a ^ b;
    }
}

FoldResult fold_bitwise(const ConstValue& l, BinOpKind op, const ConstValue& r) {
    const bool* lb = std::get_if<bool>(&l.data);
    const bool* rb = std::get_if<bool>(&r.data);
    // This comes first because two bools give a bool: True & False is False, whereas True & 1 goes
    // on to the 128-bit path and is the int 1.
    if (lb && rb)
        return ConstValue::boolean(bit_op<bool>(op, *lb, *rb));
    const auto* ls = std::get_if<std::int64_t>(&l.data);
    const auto* rs = std::get_if<std::int64_t>(&r.data);
    if (ls && rs)
        return ConstValue::integer(bit_op(op, *ls, *rs));
    if (!is_int_const(l) || !is_int_const(r))
        return not_implemented();
    auto a = const_int_to_i128(l), b = const_int_to_i128(r);
    if (!a || !b)
        return std::nullopt;
    return int_value_from_i128(bit_op(op, *a, *b));
}

// --- complex ---

struct ComplexView {
    bool absent = false, overflow = false;
    Complex value;
};

// A real number becomes a complex one with a zero imaginary part; the two flags carry over the
// states of FloatView.
ComplexView complex_view(const ConstValue& c) {
    if (const auto* z = std::get_if<Complex>(&c.data))
        return {false, false, *z};
    FloatView f = float_view(c);
    switch (f.state) {
    case FloatView::State::Value:
        return {false, false, {f.value, 0.0}};
    case FloatView::State::Overflow:
        return {false, true, {}};
    default:
        return {true, false, {}};
    }
}

Complex c_prod(Complex a, Complex b) {
    return {a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real};
}

FoldResult fold_complex(const ConstValue& l, BinOpKind op, const ConstValue& r) {
    // Python defines no floor division, modulo, shift or bitwise operator for complex numbers.
    if (op != BinOpKind::Add && op != BinOpKind::Sub && op != BinOpKind::Mult &&
        op != BinOpKind::Div && op != BinOpKind::Pow)
        return not_implemented();
    ComplexView x = complex_view(l), y = complex_view(r);
    // As with float pairs, an unsuitable kind is tested before an overflow.
    if (x.absent || y.absent)
        return not_implemented();
    if (x.overflow || y.overflow)
        return std::nullopt;
    Complex a = x.value, b = y.value;
    std::optional<Complex> out;
    if (op == BinOpKind::Add)
        out = Complex{a.real + b.real, a.imag + b.imag};
    else if (op == BinOpKind::Sub)
        out = Complex{a.real - b.real, a.imag - b.imag};
    else if (op == BinOpKind::Mult)
        out = c_prod(a, b);
    else if (op == BinOpKind::Div)
        out = complex_quotient(a, b);
    else
        out = complex_power(a, b);
    if (!out)
        return std::nullopt;
    return ConstValue::complex(out->real, out->imag);
}

// a ** n for a whole n, by repeated squaring.
Complex c_powu(Complex x, std::int64_t n) {
    // `n` must not be negative; zero skips the loop and gives 1. For n = 5 the masks 1 and 4
    // match, so the result is x times x^4.
    Complex r{1.0, 0.0}, p = x;
    for (std::int64_t mask = 1; mask <= n; mask <<= 1) {
        if (n & mask)
            r = c_prod(r, p);
        p = c_prod(p, p);
    }
    return r;
}

// The polar form of a ** b; sets errno as the C library functions do (EDOM for a
// zero base raised to a negative or complex power).
Complex c_pow(Complex a, Complex b) {
    // The zero exponent is tested before the zero base, so that 0 ** 0 is 1 and not a domain
    // error.
    if (b.real == 0.0 && b.imag == 0.0)
        return {1.0, 0.0};
    if (a.real == 0.0 && a.imag == 0.0) {
        // The returned zero is only a placeholder in this case; complex_power sees EDOM and drops
        // it.
        if (b.imag != 0.0 || b.real < 0.0)
            errno = EDOM;
        return {0.0, 0.0};
    }
    double vabs = std::hypot(a.real, a.imag);
    double len = std::pow(vabs, b.real);
    double at = std::atan2(a.imag, a.real);
    double phase = at * b.real;
    // An imaginary exponent mixes the two polar parts: the angle of the base scales the length,
    // and the logarithm of its length turns the phase.
    if (b.imag != 0.0) {
        len /= std::exp(at * b.imag);
        phase += b.imag * std::log(vabs);
    }
    return {len * std::cos(phase), len * std::sin(phase)};
}

FoldResult fold_binop(const ConstValue& l, BinOpKind op, const ConstValue& r) {
    switch (op) {
    case BinOpKind::Add:
    case BinOpKind::Sub:
        return fold_add_sub(l, r, op == BinOpKind::Sub);
    case BinOpKind::Mult:
        return fold_mul(l, r);
    case BinOpKind::Div:
        return fold_true_div(l, r);
    case BinOpKind::FloorDiv:
    case BinOpKind::Mod:
        return fold_floor_div_mod(l, r, op == BinOpKind::Mod);
    case BinOpKind::Pow:
        return fold_pow(l, r);
    case BinOpKind::LShift:
    case BinOpKind::RShift:
        return fold_shift(l, op == BinOpKind::LShift, r);
    case BinOpKind::BitAnd:
    case BinOpKind::BitOr:
    case BinOpKind::BitXor:
        return fold_bitwise(l, op, r);
    case BinOpKind::MatMult:
        break;
    }
    // MatMult ends here whatever the operands, as no constant kind supports it.
    return not_implemented();
}

// --- unary ---

FoldResult truth_not(const ConstValue& c) {
    // The visitors return the negated truth value, hence true for empty or zero constants. NaN is
    // not equal to 0.0, so `not nan` is False.
    struct Visitor {
        bool operator()(ConstValue::NoneT) const { return true; }
        bool operator()(ConstValue::NotImplementedT) const { return false; }
        bool operator()(ConstValue::EllipsisT) const { return false; }
        bool operator()(bool b) const { return !b; }
        bool operator()(std::int64_t v) const { return v == 0; }
        bool operator()(const ConstValue::BigInt&) const { return false; } // never zero
        bool operator()(double f) const { return f == 0.0; }
        bool operator()(Complex z) const { return z.real == 0.0 && z.imag == 0.0; }
        bool operator()(const ConstValue::Str& s) const { return s.utf8.empty(); }
        bool operator()(const ConstValue::StrCodePoints& s) const { return s.code_points.empty(); }
        bool operator()(const ConstValue::Bytes& b) const { return b.bytes.empty(); }
    };
    return ConstValue::boolean(std::visit(Visitor{}, c.data));
}

// Expects a 64-bit or big int; std::get throws on another kind, so bools are handled by the
// caller. Widening first lets -2^63 be negated without overflow.
FoldResult negate_int(const ConstValue& c) {
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return int_value_from_i128(-static_cast<Int128>(*v));
    const std::string& text = std::get<ConstValue::BigInt>(c.data).digits;
    return int_const_from_text(text.starts_with('-') ? text.substr(1) : "-" + text);
}

} // namespace

// Gives an empty result for a non-integer, for text that is not plain digits and for a value
// outside 128 bits.
std::optional<Int128> const_int_to_i128(const ConstValue& c) {
    if (const bool* b = std::get_if<bool>(&c.data))
        return Int128{*b};
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return Int128{*v};
    const auto* big = std::get_if<ConstValue::BigInt>(&c.data);
    if (!big)
        return std::nullopt;
    auto [negative, text] = split_sign(big->digits);
    if (text.empty())
        return std::nullopt;
    // Accumulate negatively so that the most negative value fits too.
    constexpr Int128 kMin = std::numeric_limits<Int128>::min();
    Int128 acc = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        int d = ch - '0';
        // Tests in advance that acc * 10 - d stays at or above the minimum. The division truncates
        // toward zero, which for negative numbers rounds up, just the bound needed. For "42",
        // `acc` goes 0, -4, -42 and is negated on return.
        if (acc < (kMin + d) / 10)
            return std::nullopt;
        acc = acc * 10 - d;
    }
    if (negative)
        return acc;
    // The minimum has no positive counterpart in 128 bits, so +2^127 is refused here.
    if (acc == kMin)
        return std::nullopt;
    return -acc;
}

// Values that fit 64 bits get the small form, which the 64-bit fast paths above look for.
ConstValue int_value_from_i128(Int128 v) {
    if (auto small = as_i64(v))
        return ConstValue::integer(*small);
    return int_const_of(big_int_from_i128(v));
}

// Dividing by the larger part of `b` avoids squaring its parts, which could overflow or underflow.
// For (1+2j) / 2j the second branch has ratio 0 and denominator 2 and gives 1-0.5j.
std::optional<Complex> complex_quotient(Complex a, Complex b) {
    double abs_breal = std::fabs(b.real), abs_bimag = std::fabs(b.imag);
    if (abs_breal >= abs_bimag) {
        // The real part is the larger one here, so if it is zero the whole divisor is zero.
        if (abs_breal == 0.0)
            return std::nullopt;
        double ratio = b.imag / b.real;
        double denom = b.real + b.imag * ratio;
        return Complex{(a.real + a.imag * ratio) / denom, (a.imag - a.real * ratio) / denom};
    }
    // This is not simply the opposite of the first test: with a NaN in `b` both comparisons are
    // false and control reaches the end.
    if (abs_bimag >= abs_breal) {
        double ratio = b.real / b.imag;
        double denom = b.real * ratio + b.imag;
        return Complex{(a.real * ratio + a.imag) / denom, (a.imag * ratio - a.real) / denom};
    }
    double nan = std::numeric_limits<double>::quiet_NaN();
    return Complex{nan, nan}; // a part of b is NaN
}

std::optional<Complex> complex_power(Complex a, Complex b) {
    // c_pow and the library calls in it report through errno, so an older value has to go first.
    errno = 0;
    Complex p;
    // Small whole exponents are multiplied out, which avoids the rounding of the polar form: 1j **
    // 2 is exactly -1. The bound also makes the cast to an integer well defined.
    if (b.imag == 0.0 && b.real == std::floor(b.real) && std::fabs(b.real) <= 100.0) {
        auto n = static_cast<std::int64_t>(b.real);
        if (n >= 0) {
            p = c_powu(a, n);
        } else {
            // A negative exponent is the reciprocal of the positive power; a zero base makes the
            // quotient empty, which is Python's ZeroDivisionError.
            auto q = complex_quotient({1.0, 0.0}, c_powu(a, -n));
            if (!q)
                return std::nullopt;
            p = *q;
        }
    } else {
        p = c_pow(a, b);
    }
    // An infinite part counts as overflow even if errno was not set, while ERANGE with finite
    // parts is an underflow and is forgiven. EDOM passes through both branches and leads to the
    // empty result.
    if (std::isinf(p.real) || std::isinf(p.imag)) {
        if (errno == 0)
            errno = ERANGE;
    } else if (errno == ERANGE) {
        errno = 0;
    }
    if (errno != 0)
        return std::nullopt;
    return p;
}

FoldResult fold_constant_binop(const ConstValue& receiver, BinOpKind op, const ConstValue& other) {
    // The limit looks at the right operand alone and comes before the complex test, so it holds
    // for complex bases too. 2 ** 100001 yields NotImplemented here, not the empty result.
    if (op == BinOpKind::Pow) {
        const auto* f = std::get_if<double>(&other.data);
        const auto* s = std::get_if<std::int64_t>(&other.data);
        if ((f && *f > static_cast<double>(kMaxPowerOperand)) || (s && *s > kMaxPowerOperand))
            return not_implemented();
    }
    if (std::holds_alternative<Complex>(receiver.data) ||
        std::holds_alternative<Complex>(other.data))
        return fold_complex(receiver, op, other);
    return fold_binop(receiver, op, other);
}

FoldResult fold_constant_unary(UnaryOpKind op, const ConstValue& operand) {
    // `not` applies to constants of any kind, so it is answered before the kinds are told apart.
    if (op == UnaryOpKind::Not)
        return truth_not(operand);
    const ConstValue& c = operand;
    if (std::holds_alternative<ConstValue::NotImplementedT>(c.data))
        return not_implemented();
    // Arithmetic on a bool gives an int: -True is -1 and ~True is -2.
    if (const bool* b = std::get_if<bool>(&c.data)) {
        std::int64_t v = *b;
        return ConstValue::integer(op == UnaryOpKind::UAdd ? v : op == UnaryOpKind::USub ? -v : ~v);
    }
    if (const auto* v = std::get_if<std::int64_t>(&c.data)) {
        if (op == UnaryOpKind::UAdd)
            return c;
        // Negation can leave the 64-bit range and needs negate_int; inversion cannot.
        return op == UnaryOpKind::USub ? negate_int(c) : ConstValue::integer(~*v);
    }
    if (std::holds_alternative<ConstValue::BigInt>(c.data)) {
        if (op == UnaryOpKind::UAdd)
            return c;
        return op == UnaryOpKind::USub ? negate_int(c) : FoldResult{};
    }
    if (const auto* f = std::get_if<double>(&c.data)) {
        if (op == UnaryOpKind::Invert)
            return std::nullopt;
        return float_result(op == UnaryOpKind::USub ? -*f : *f);
    }
    // Complex, text, bytes, None and Ellipsis operands are folded for `not` only.
    return std::nullopt;
}

} // namespace vexorin
