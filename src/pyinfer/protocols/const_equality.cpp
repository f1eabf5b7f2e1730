/*
 * Decides when two Python constants count as the same number, dict key or set member. The equality
 * functions build on each other: the numeric test answers first, then the mapping test adds None,
 * text and bytes, and the last one adds Ellipsis. Integers and floats meet as exact integers, in
 * 64 bits where both fit and as limbs beyond that. The set key is computed separately, as a text
 * with a kind prefix, so a change to numeric equality has to be matched in the key code.
 */
#include "pyinfer/protocols/const_equality.h"

#include <cmath>
#include <cstdio>

#include "pyast/pyrepr.h"
#include "pyinfer/protocols/bigint.h"

namespace vexorin {

namespace {

bool is_real(const ConstValue& c) {
    return is_int_const(c) || std::holds_alternative<double>(c.data);
}

// A bool or small int as a 64-bit value; none for a big int.
std::optional<std::int64_t> small_int(const ConstValue& c) {
    if (const bool* b = std::get_if<bool>(&c.data))
        return std::int64_t{*b};
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return *v;
    return std::nullopt;
}

// A finite double without a fractional part, exactly as a 64-bit int when it fits.
std::optional<std::int64_t> small_integral(double d) {
    // 2^63 is exactly a double while 2^63 - 1 is not, hence the upper bound is exclusive and -2^63
    // itself still passes. The range test must come before the cast, which is undefined for a
    // double outside the target type.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(d) || d != std::floor(d) || d < -kLimit || d >= kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// The float is turned into an integer, not the integer into a float, because the latter rounds:
// 2**53 + 1 would become 2.0**53 and compare equal to it.
bool int_equals_float(const ConstValue& i, double d) {
    if (auto v = small_int(i)) {
        auto f = small_integral(d);
        // A fraction, NaN, infinity or float beyond 64 bits leaves `f` empty, which means unequal.
        return f && *f == *v;
    }
    // A big int never fits 64 bits, so only a float beyond that range can equal it.
    auto exact = big_int_of_double(d);
    auto big = big_int_of(i);
    return exact && big && big_equal(*exact, *big);
}

bool reals_equal(const ConstValue& a, const ConstValue& b) {
    const auto* fa = std::get_if<double>(&a.data);
    const auto* fb = std::get_if<double>(&b.data);
    if (fa && fb)
        return *fa == *fb;
    if (fa)
        return int_equals_float(b, *fa);
    if (fb)
        return int_equals_float(a, *fb);
    auto sa = small_int(a), sb = small_int(b);
    if (sa && sb)
        return *sa == *sb;
    auto ba = big_int_of(a), bb = big_int_of(b);
    return ba && bb && big_equal(*ba, *bb);
}

// The text of a real number in a key: integral values by their exact integer digits
// (so 2.0**53 and 2**53 meet), others by their shortest repr.
std::string real_key_text(double d) {
    // Going through an integer also drops the sign of zero, so -0.0 and 0.0 both give "0".
    if (auto v = small_integral(d))
        return std::to_string(*v);
    if (auto big = big_int_of_double(d))
        return limbs_to_decimal_text(big->negative, big->magnitude);
    return float_repr(d); // "nan", "inf", "-inf" and fractions
}

// prefix + text (spelled out: GCC 12 warns falsely on `"literal" + std::string`).
std::string prefixed(std::string_view prefix, std::string_view text) {
    std::string out;
    out.reserve(prefix.size() + text.size());
    out.append(prefix).append(text);
    return out;
}

// Whole floats take the prefix of the integers, so 2.0 gives "i2" like the int 2, while 0.5 gives
// "f0.5".
std::string float_key(double d) {
    bool integral = std::isfinite(d) && d == std::floor(d);
    return prefixed(integral ? "i" : "f", real_key_text(d));
}

std::string code_points_text(const ConstValue::StrCodePoints& s) {
    std::string out;
    char buf[16];
    for (std::uint32_t cp : s.code_points) {
        // The comma keeps neighbouring code points apart: 1, 23 and 12, 3 would otherwise both
        // read "123". Eight hex digits, the comma and the terminator fit the buffer.
        std::snprintf(buf, sizeof buf, "%X,", static_cast<unsigned>(cp));
        out += buf;
    }
    return out;
}

template <typename T> bool both_are(const ConstValue& a, const ConstValue& b) {
    return std::holds_alternative<T>(a.data) && std::holds_alternative<T>(b.data);
}

} // namespace

std::optional<bool> numeric_constants_equal(const ConstValue& a, const ConstValue& b) {
    const auto* za = std::get_if<ConstValue::Complex>(&a.data);
    const auto* zb = std::get_if<ConstValue::Complex>(&b.data);
    // "Not numeric" must stay distinct from "unequal": mapping_keys_equal goes on to the other
    // kinds only on an empty result.
    if ((!za && !is_real(a)) || (!zb && !is_real(b)))
        return std::nullopt;
    if (za && zb)
        return za->real == zb->real && za->imag == zb->imag;
    if (za)
        return za->imag == 0.0 && reals_equal(ConstValue::floating(za->real), b);
    if (zb)
        return zb->imag == 0.0 && reals_equal(a, ConstValue::floating(zb->real));
    return reals_equal(a, b);
}

bool mapping_keys_equal(const ConstValue& a, const ConstValue& b) {
    if (auto numeric = numeric_constants_equal(a, b))
        return *numeric;
    if (both_are<ConstValue::NoneT>(a, b))
        return true;
    if (both_are<ConstValue::Str>(a, b))
        return std::get<ConstValue::Str>(a.data) == std::get<ConstValue::Str>(b.data);
    if (both_are<ConstValue::Bytes>(a, b))
        return std::get<ConstValue::Bytes>(a.data) == std::get<ConstValue::Bytes>(b.data);
    // Pairs of different kinds end here, as do two Ellipsis, two NotImplemented or two
    // StrCodePoints values.
    return false;
}

bool constants_equal(const ConstValue& a, const ConstValue& b) {
    return mapping_keys_equal(a, b) || both_are<ConstValue::EllipsisT>(a, b);
}

std::string constant_key(const ConstValue& c) {
    // The prefixes keep kinds apart whose text agrees: the int 1 gives "i1", the str "1" gives
    // "s1" and the bytes b"1" give "b1".
    struct Visitor {
        std::string operator()(ConstValue::NoneT) const { return "N"; }
        std::string operator()(ConstValue::NotImplementedT) const { return "NI"; }
        std::string operator()(ConstValue::EllipsisT) const { return "E"; }
        std::string operator()(bool b) const { return b ? "i1" : "i0"; }
        std::string operator()(std::int64_t v) const { return prefixed("i", std::to_string(v)); }
        std::string operator()(const ConstValue::BigInt& big) const {
            // Rewriting the digits from the limbs gives the same spelling that real_key_text
            // produces for an equal float; the stored digits serve only when they cannot be
            // converted.
            auto v = big_int_of(ConstValue{big});
            return prefixed("i", v ? limbs_to_decimal_text(v->negative, v->magnitude) : big.digits);
        }
        std::string operator()(double d) const { return float_key(d); }
        std::string operator()(ConstValue::Complex z) const {
            // With a zero imaginary part the value equals a real number and must share its key;
            // 1+2j gives "c1:2".
            if (z.imag == 0.0)
                return float_key(z.real);
            return prefixed("c", real_key_text(z.real)) + ":" + real_key_text(z.imag);
        }
        std::string operator()(const ConstValue::Str& s) const { return prefixed("s", s.utf8); }
        std::string operator()(const ConstValue::StrCodePoints& s) const {
            return prefixed("u", code_points_text(s));
        }
        std::string operator()(const ConstValue::Bytes& b) const { return prefixed("b", b.bytes); }
    };
    return std::visit(Visitor{}, c.data);
}

} // namespace vexorin
