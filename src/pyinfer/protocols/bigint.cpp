/*
 * Computes with integers beyond 64 bits and turns the results into decimal text, int constants or
 * doubles. Constants come in through big_int_of as a sign and a magnitude; the limb functions work
 * on magnitudes alone, and their callers settle the sign. Results leave through
 * limbs_to_decimal_text, int_const_of or int_const_from_text, the latter two choosing the small
 * form when the value fits. Limb results may carry zero limbs at the top, so code that depends on
 * the length trims first. Powers and shifts give none past the size limit, and the functions share
 * no state.
 */
#include "pyinfer/protocols/bigint.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace vexorin {

namespace {

using U128 = unsigned __int128;

// The number of limbs without the zero limbs at the top.
std::size_t significant(LimbSpan a) {
    std::size_t n = a.size();
    while (n > 0 && a[n - 1] == 0)
        --n;
    return n;
}

// A view into the same limbs, not a copy, so it must not outlive them.
LimbSpan trimmed(LimbSpan a) {
    return a.first(significant(a));
}

bool is_zero(LimbSpan a) {
    return significant(a) == 0;
}

// Zero gives the empty list; the largest 128-bit value has 39 digits and so takes five limbs.
Limbs limbs_of_u128(U128 v) {
    Limbs out;
    while (v != 0) {
        out.push_back(static_cast<std::uint64_t>(v % kLimbBase));
        v /= kLimbBase;
    }
    return out;
}

// a * m, for m below the limb base.
Limbs mul_small(LimbSpan a, std::uint64_t m) {
    Limbs out;
    out.reserve(a.size() + 1);
    std::uint64_t carry = 0;
    for (std::uint64_t limb : a) {
        // Limb and m are both below 10^9 and the carry stays below m, so the sum is below 10^18
        // and fits 64 bits.
        std::uint64_t p = limb * m + carry;
        out.push_back(p % kLimbBase);
        carry = p / kLimbBase;
    }
    if (carry != 0)
        out.push_back(carry);
    return out;
}

// a / d and a % d, for d below the limb base and not zero.
std::pair<Limbs, std::uint64_t> divmod_small(LimbSpan a, std::uint64_t d) {
    Limbs q(a.size());
    std::uint64_t r = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        // r is below d, so cur is below d * 10^9 and each quotient digit stays below the limb
        // base. For {5, 1} / 2 the top limb leaves 1, then 1000000005 / 2 gives 500000002 and
        // remainder 1.
        std::uint64_t cur = r * kLimbBase + a[i];
        q[i] = cur / d;
        r = cur % d;
    }
    return {std::move(q), r};
}

// a * 2^bits.
Limbs mul_pow2(LimbSpan a, std::uint64_t bits) {
    constexpr unsigned kStep = 29; // 2^29 stays below the limb base
    Limbs out(a.begin(), a.end());
    // Whole steps of 29 bits first, then the rest: 60 bits go as 29, 29 and 2.
    for (; bits >= kStep; bits -= kStep)
        out = mul_small(out, std::uint64_t{1} << kStep);
    if (bits > 0)
        out = mul_small(out, std::uint64_t{1} << bits);
    return out;
}

// base^exponent by left-to-right squaring; none as soon as a partial power (never
// larger than the result) passes kMaxLimbs limbs.
std::optional<Limbs> pow_limbs(LimbSpan base, std::uint64_t exponent) {
    Limbs result{1};
    // Goes from the highest set bit down, squaring each time and multiplying by the base where the
    // bit is set: exponent 5 (101) gives b, b^2, then b^4 * b. Exponent 0 makes the first index
    // -1, so the loop is skipped and the result stays 1.
    for (int bit = 63 - std::countl_zero(exponent); bit >= 0; --bit) {
        result = mul_limbs(result, result);
        if ((exponent >> bit) & 1)
            result = mul_limbs(result, base);
        // Tested after each bit, so an oversized result stops the work before it is squared again.
        if (significant(result) > kMaxLimbs)
            return std::nullopt;
    }
    return result;
}

std::optional<std::uint64_t> to_u64(LimbSpan a) {
    U128 v = 0;
    LimbSpan t = trimmed(a);
    // 2^64 has 20 digits and so needs three limbs; three limbs stay below 10^27, which the 128-bit
    // accumulator holds without overflow.
    if (t.size() > 3)
        return std::nullopt;
    for (std::size_t i = t.size(); i-- > 0;)
        v = v * kLimbBase + t[i];
    if (v > ~std::uint64_t{0})
        return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// log2 of a non-zero magnitude, to about 1e-9.
double approx_log2(LimbSpan a) {
    LimbSpan t = trimmed(a);
    std::size_t n = t.size();
    double top = static_cast<double>(t[n - 1]);
    if (n == 1)
        return std::log2(top);
    // The top two limbs carry enough digits for the estimate; each limb below them only adds
    // log2(10^9).
    double x = top * static_cast<double>(kLimbBase) + static_cast<double>(t[n - 2]);
    return std::log2(x) + static_cast<double>(n - 2) * std::log2(static_cast<double>(kLimbBase));
}

std::string signed_text(bool negative, const Limbs& magnitude) {
    return limbs_to_decimal_text(negative, magnitude);
}

} // namespace

std::optional<Limbs> parse_decimal_limbs(std::string_view digits) {
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Limbs out;
    out.reserve(digits.size() / 9 + 1);
    // Cuts groups of nine digits from the right, so only the last group may be shorter:
    // "12345678901" gives 345678901, then 12. Leading zeros in the text can leave zero limbs at
    // the top.
    for (std::size_t end = digits.size(); end > 0;) {
        std::size_t start = end >= 9 ? end - 9 : 0;
        std::uint64_t limb = 0;
        for (std::size_t i = start; i < end; ++i)
            limb = limb * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        out.push_back(limb);
        end = start;
    }
    return out;
}

std::string limbs_to_decimal_text(bool negative, LimbSpan magnitude) {
    LimbSpan t = trimmed(magnitude);
    if (t.empty())
        return "0";
    std::string out;
    out.reserve(t.size() * 9 + 1);
    if (negative)
        out += '-';
    // The top limb is printed without padding, while each lower one must fill nine places: {5, 1}
    // is "1000000005", not "15".
    out += std::to_string(t.back());
    char group[9];
    for (std::size_t i = t.size() - 1; i-- > 0;) {
        std::uint64_t limb = t[i];
        for (int k = 8; k >= 0; --k) {
            group[k] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        out.append(group, 9);
    }
    return out;
}

Limbs add_limbs(LimbSpan a, LimbSpan b) {
    std::size_t n = std::max(a.size(), b.size());
    Limbs out;
    out.reserve(n + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t sum = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
        out.push_back(sum % kLimbBase);
        carry = sum / kLimbBase;
    }
    if (carry != 0)
        out.push_back(carry);
    return out;
}

int compare_limbs(LimbSpan a, LimbSpan b) {
    // Without zero limbs at the top, the longer magnitude is the larger one, and equal lengths are
    // decided by the highest limb that differs.
    LimbSpan x = trimmed(a), y = trimmed(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = x.size(); i-- > 0;)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

Limbs sub_limbs(LimbSpan a, LimbSpan b) {
    Limbs out(a.size());
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A limb that is too small borrows 10^9 from the next: {0, 1} - {1} gives {999999999, 0}.
        // A borrow left after the last limb would be lost, which is why a must not be smaller than
        // b.
        std::uint64_t sub = (i < b.size() ? b[i] : 0) + borrow;
        if (a[i] >= sub) {
            out[i] = a[i] - sub;
            borrow = 0;
        } else {
            out[i] = a[i] + kLimbBase - sub;
            borrow = 1;
        }
    }
    return out;
}

Limbs mul_limbs(LimbSpan a, LimbSpan b) {
    LimbSpan x = trimmed(a), y = trimmed(b);
    if (x.empty() || y.empty())
        return {};
    Limbs out(x.size() + y.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t carry = 0, xi = x[i];
        if (xi == 0)
            continue;
        for (std::size_t j = 0; j < y.size(); ++j) {
            // Below 10^18 + 2 * 10^9: no overflow.
            std::uint64_t t = out[i + j] + xi * y[j] + carry;
            out[i + j] = t % kLimbBase;
            carry = t / kLimbBase;
        }
        // A plain store is enough: earlier rows ended below this position, so it still holds zero.
        out[i + y.size()] = carry;
    }
    return out;
}

// Long division with normalised divisor (Knuth's algorithm D) in base 10^9.
LimbsDivMod divmod_limbs(LimbSpan a, LimbSpan b) {
    LimbSpan u0 = trimmed(a), v0 = trimmed(b);
    std::size_t n = v0.size();
    // Also guarantees that u0 has at least n limbs below, so m cannot wrap around.
    if (compare_limbs(u0, v0) < 0)
        return {{}, Limbs(u0.begin(), u0.end())};
    // The general case reads v[n - 2], so a one-limb divisor has to be handled apart.
    if (n == 1) {
        auto [q, r] = divmod_small(u0, v0[0]);
        return {std::move(q), r ? Limbs{r} : Limbs{}};
    }
    // Scaling both numbers by d leaves the quotient unchanged and lifts the divisor's top limb to
    // at least half the base, which keeps the digit estimates close. A top limb of 1 gives d =
    // 500000000. The scaled divisor still fits n limbs; the dividend gets one extra limb at the
    // top.
    std::uint64_t d = kLimbBase / (v0[n - 1] + 1);
    Limbs u = mul_small(u0, d);
    u.resize(u0.size() + 1, 0);
    Limbs v = mul_small(v0, d);
    v.resize(n);
    std::size_t m = u0.size() - n;
    Limbs q(m + 1, 0);
    for (std::size_t j = m + 1; j-- > 0;) {
        // Estimates the quotient digit from the top two limbs of what remains, then corrects it
        // with the divisor's second limb until it is at most one too large. Once rhat reaches the
        // base the test can no longer hold, so the loop stops.
        std::uint64_t num = u[j + n] * kLimbBase + u[j + n - 1];
        std::uint64_t qhat = num / v[n - 1], rhat = num % v[n - 1];
        while (qhat >= kLimbBase || qhat * v[n - 2] > rhat * kLimbBase + u[j + n - 2]) {
            --qhat;
            rhat += v[n - 1];
            if (rhat >= kLimbBase)
                break;
        }
        // u[j .. j+n] -= qhat * v
        std::uint64_t carry = 0;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t p = qhat * v[i] + carry;
            carry = p / kLimbBase;
            std::int64_t t = static_cast<std::int64_t>(u[i + j]) -
                             static_cast<std::int64_t>(p % kLimbBase) - borrow;
            borrow = t < 0;
            u[i + j] = static_cast<std::uint64_t>(t + (borrow ? std::int64_t{kLimbBase} : 0));
        }
        std::int64_t top =
            static_cast<std::int64_t>(u[j + n]) - static_cast<std::int64_t>(carry) - borrow;
        if (top >= 0) {
            u[j + n] = static_cast<std::uint64_t>(top);
        } else {
            // qhat was one too large: add v back.
            --qhat;
            std::uint64_t c = 0;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint64_t s = u[i + j] + v[i] + c;
                u[i + j] = s % kLimbBase;
                c = s / kLimbBase;
            }
            u[j + n] = static_cast<std::uint64_t>(top + static_cast<std::int64_t>(kLimbBase) +
                                                  static_cast<std::int64_t>(c)) %
                       kLimbBase;
        }
        q[j] = qhat;
    }
    // What remains in the low n limbs is the remainder times d, so dividing by d is exact.
    u.resize(n);
    Limbs r = divmod_small(u, d).first;
    return {std::move(q), std::move(r)};
}

bool is_int_const(const ConstValue& c) {
    return std::holds_alternative<bool>(c.data) || std::holds_alternative<std::int64_t>(c.data) ||
           std::holds_alternative<ConstValue::BigInt>(c.data);
}

// Takes off one sign only: "--5" leaves "-5", which parse_decimal_limbs then refuses. The digits
// are a view into the text and live no longer than it.
SignedDigits split_sign(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        return {text[0] == '-', text.substr(1)};
    return {false, text};
}

std::optional<BigInt> big_int_of(const ConstValue& c) {
    if (const bool* b = std::get_if<bool>(&c.data))
        return BigInt{false, *b ? Limbs{1} : Limbs{}};
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return big_int_from_i128(*v);
    const auto* big = std::get_if<ConstValue::BigInt>(&c.data);
    if (!big)
        return std::nullopt;
    auto [negative, digits] = split_sign(big->digits);
    auto magnitude = parse_decimal_limbs(digits);
    if (!magnitude)
        return std::nullopt;
    BigInt out{negative, std::move(*magnitude)};
    // Text such as "-0" must not produce a negative zero, since big_equal compares the signs
    // directly.
    out.negative = negative && !is_zero(out.magnitude);
    return out;
}

BigInt big_int_from_i128(__int128 v) {
    // Negating in unsigned arithmetic gives the lowest 128-bit value a magnitude too, where a
    // signed negation would overflow.
    U128 magnitude = v < 0 ? U128{0} - static_cast<U128>(v) : static_cast<U128>(v);
    return {v < 0, limbs_of_u128(magnitude)};
}

ConstValue int_const_of(const BigInt& v) {
    LimbSpan t = trimmed(v.magnitude);
    // 2^63 has 19 digits, so a magnitude of more than three limbs cannot fit the small form. At
    // the edge, -2^63 becomes small while +2^63 stays big.
    if (t.size() <= 3) {
        U128 m = 0;
        for (std::size_t i = t.size(); i-- > 0;)
            m = m * kLimbBase + t[i];
        constexpr U128 kMin = U128{1} << 63; // magnitude of the most negative small int
        if (m < kMin || (v.negative && m == kMin))
            return ConstValue::integer(v.negative ? static_cast<std::int64_t>(U128{0} - m)
                                                  : static_cast<std::int64_t>(m));
    }
    return ConstValue::big_integer(signed_text(v.negative, v.magnitude));
}

ConstValue int_const_from_text(std::string text) {
    std::int64_t small = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), small);
    // The whole text must be consumed and in range; "9223372036854775808" is one too large, so it
    // is kept as text.
    if (ec == std::errc{} && end == text.data() + text.size())
        return ConstValue::integer(small);
    return ConstValue::big_integer(std::move(text));
}

std::optional<std::string> int_decimal_text(const ConstValue& c) {
    if (const bool* b = std::get_if<bool>(&c.data))
        return std::string(*b ? "1" : "0");
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return std::to_string(*v);
    if (const auto* big = std::get_if<ConstValue::BigInt>(&c.data))
        return big->digits;
    return std::nullopt;
}

std::optional<ConstValue> big_add_sub(const ConstValue& left, const ConstValue& right,
                                      bool subtract) {
    auto a = big_int_of(left), b = big_int_of(right);
    if (!a || !b || a->magnitude.size() > kMaxLimbs || b->magnitude.size() > kMaxLimbs)
        return std::nullopt;
    // Subtraction becomes addition with b's sign flipped. Equal signs add the magnitudes;
    // otherwise the smaller is taken from the larger, whose sign wins: 3 - 5 has b negative, so 5
    // - 3 = 2 yields -2. Equal magnitudes give zero, which is printed without a sign.
    bool b_negative = b->negative != subtract;
    Limbs magnitude;
    bool negative;
    if (a->negative == b_negative) {
        magnitude = add_limbs(a->magnitude, b->magnitude);
        negative = a->negative;
    } else if (compare_limbs(a->magnitude, b->magnitude) < 0) {
        magnitude = sub_limbs(b->magnitude, a->magnitude);
        negative = b_negative;
    } else {
        magnitude = sub_limbs(a->magnitude, b->magnitude);
        negative = a->negative;
    }
    return int_const_from_text(limbs_to_decimal_text(negative, magnitude));
}

std::optional<std::string> big_pow_text(std::int64_t base, std::uint64_t exponent) {
    bool negative = base < 0 && (exponent & 1);
    // Tested before the zero base, so that 0 ** 0 is 1.
    if (exponent == 0 || base == 1)
        return "1";
    if (base == 0)
        return "0";
    if (base == -1)
        return negative ? "-1" : "1";
    // Negated as unsigned, so the lowest 64-bit value gets its magnitude 2^63 without overflow.
    std::uint64_t abs_base = base < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(base)
                                      : static_cast<std::uint64_t>(base);
    // The result has floor(exponent * log10|base|) + 1 digits; refuse at once what is
    // plainly longer than the limit (the margin covers rounding of the estimate).
    constexpr double kMaxDigits = static_cast<double>(kMaxLimbs * 9);
    if (static_cast<double>(exponent) * std::log10(static_cast<double>(abs_base)) >
        kMaxDigits + 1.0)
        return std::nullopt;
    auto magnitude = pow_limbs(limbs_of_u128(abs_base), exponent);
    if (!magnitude)
        return std::nullopt;
    return limbs_to_decimal_text(negative, *magnitude);
}

std::optional<std::string> big_pow_text(std::int64_t base, LimbSpan exponent) {
    if (auto small = to_u64(exponent))
        return big_pow_text(base, *small);
    // An exponent of 2^64 and more: only 0, 1 and -1 have a power within the limit.
    if (base == 0 || base == 1)
        return std::to_string(base);
    // The limb base is even, so the lowest limb alone tells whether the exponent is odd.
    if (base == -1)
        return (exponent[0] & 1) ? "-1" : "1";
    return std::nullopt;
}

std::optional<std::string> big_shl_text(std::int64_t value, std::uint32_t shift) {
    if (value == 0)
        return "0";
    std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    // 2^shift alone has more than the limit's digits past this shift.
    constexpr std::uint32_t kMaxShift = 358760; // > 108000 / log10(2)
    if (shift > kMaxShift)
        return std::nullopt;
    auto power = pow_limbs(Limbs{2}, shift);
    if (!power)
        return std::nullopt;
    Limbs result = mul_limbs(*power, limbs_of_u128(magnitude));
    // The power may fit while its product with the value does not, so the limit is checked again
    // on the product.
    if (significant(result) > kMaxLimbs)
        return std::nullopt;
    return limbs_to_decimal_text(value < 0, result);
}

std::optional<double> big_quotient_to_double(const BigInt& num, const BigInt& den) {
    bool negative = num.negative != den.negative;
    double zero = negative ? -0.0 : 0.0;
    if (is_zero(num.magnitude))
        return zero;
    // The size estimate settles the extremes without a division: above 2^1025 lies past every
    // double, and below 2^-1080 lies under half of the smallest subnormal, so it rounds to a
    // signed zero. Closer cases go on to the exact rounding.
    double diff = approx_log2(num.magnitude) - approx_log2(den.magnitude);
    if (diff > 1025.0)
        return std::nullopt;
    if (diff < -1080.0)
        return zero;
    // Scale so that the integer quotient q has 60 to 62 bits: num/den = (q + r/D) 2^-k.
    int k = 60 - static_cast<int>(std::floor(diff));
    // Only one side is scaled, keeping both integers: a positive k enlarges the numerator, a
    // negative one the denominator.
    Limbs n = k > 0 ? mul_pow2(num.magnitude, static_cast<std::uint64_t>(k))
                    : Limbs(num.magnitude.begin(), num.magnitude.end());
    Limbs d = k < 0 ? mul_pow2(den.magnitude, static_cast<std::uint64_t>(-k))
                    : Limbs(den.magnitude.begin(), den.magnitude.end());
    LimbsDivMod qr = divmod_limbs(n, d);
    std::uint64_t q = to_u64(qr.quotient).value_or(0);
    bool sticky = !is_zero(qr.remainder);
    int bits = std::bit_width(q);
    // Bits of q dropped: down to 53 significant bits, or to the 2^-1074 place.
    int drop = std::max(bits - 53, k - 1074);
    if (drop >= 64)
        return zero;
    std::uint64_t mant = q >> drop;
    std::uint64_t low = q & ((std::uint64_t{1} << drop) - 1);
    std::uint64_t half = std::uint64_t{1} << (drop - 1);
    // A remainder pushes an apparent tie above half; a true tie goes to the even mantissa. For
    // 2^53 + 1 over 1, k is 7 and q is 2^60 + 128; drop is 8, low equals half and mant is 2^52, so
    // it stays and the result is 2^53.
    if (low > half || (low == half && (sticky || (mant & 1))))
        ++mant;
    double result = std::ldexp(static_cast<double>(mant), drop - k);
    if (std::isinf(result))
        return std::nullopt;
    return negative ? -result : result;
}

std::optional<double> big_to_double(const BigInt& v) {
    return big_quotient_to_double(v, BigInt{false, Limbs{1}});
}

std::optional<BigInt> big_int_of_double(double d) {
    if (!std::isfinite(d) || d != std::floor(d))
        return std::nullopt;
    // Negative zero also ends here and comes out as plain zero, without a sign.
    if (d == 0)
        return BigInt{};
    int exp = 0;
    double m = std::frexp(std::fabs(d), &exp);
    auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    int shift = exp - 53;
    // With a negative shift the bits dropped are all zero, because d is whole. For 6, frexp gives
    // 0.75 and 3, the shift is -50, and 0.75 * 2^53 moved down 50 places is 6.
    Limbs magnitude = shift >= 0 ? mul_pow2(limbs_of_u128(mant), static_cast<std::uint64_t>(shift))
                                 : limbs_of_u128(mant >> -shift);
    return BigInt{d < 0, std::move(magnitude)};
}

bool big_equal(const BigInt& a, const BigInt& b) {
    // Zero limbs at the top make no difference, but the sign test relies on zero never being
    // marked negative.
    return a.negative == b.negative && compare_limbs(a.magnitude, b.magnitude) == 0;
}

} // namespace vexorin
