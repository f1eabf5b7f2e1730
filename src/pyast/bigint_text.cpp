#include "pyast/bigint_text.h"

#include <algorithm>
#include <vector>

namespace vexorin {
namespace {

// Numbers in base 10^9, least significant limb first, no zero limbs at the top.
using Dec = std::vector<std::uint32_t>;

constexpr std::uint64_t kBase = 1000000000;
// Below this many limbs, schoolbook multiplication beats splitting.
constexpr std::size_t kKaratsubaCutoff = 48;
// Binary slices of at most this many limbs convert directly.
constexpr std::size_t kDirectLimbs = 32;

void trim(Dec& d) {
    while (!d.empty() && d.back() == 0)
        d.pop_back();
}

// r[shift..] += x, growing r as needed.
void add_at(Dec& r, const Dec& x, std::size_t shift) {
    if (r.size() < shift + x.size())
        r.resize(shift + x.size(), 0);
    // Branch-free: the carries of a sum of random limbs are unpredictable.
    std::uint32_t carry = 0;
    std::uint32_t* out = r.data() + shift;
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint32_t t = out[i] + x[i] + carry; // below 2 * 10^9
        carry = t >= kBase;
        out[i] = t - carry * static_cast<std::uint32_t>(kBase);
    }
    for (std::size_t i = shift + x.size(); carry; ++i) {
        if (i == r.size())
            r.push_back(0);
        std::uint32_t t = r[i] + carry;
        carry = t >= kBase;
        r[i] = t - carry * static_cast<std::uint32_t>(kBase);
    }
}

// r -= x, where r >= x.
void sub_in_place(Dec& r, const Dec& x) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < r.size() && (i < x.size() || borrow); ++i) {
        std::uint32_t sub = (i < x.size() ? x[i] : 0) + borrow;
        borrow = r[i] < sub;
        r[i] = r[i] + borrow * static_cast<std::uint32_t>(kBase) - sub;
    }
    trim(r);
}

Dec slice(const Dec& d, std::size_t from, std::size_t to) {
    from = std::min(from, d.size());
    to = std::min(to, d.size());
    Dec s(d.begin() + static_cast<std::ptrdiff_t>(from),
          d.begin() + static_cast<std::ptrdiff_t>(to));
    trim(s);
    return s;
}

// Splits a column sum (below 2^96) into the limb and the carry without a 128-bit
// division: two divisions of 64-bit values by the constant base.
std::uint32_t split_column(unsigned __int128 t, unsigned __int128& carry) {
    auto high = static_cast<std::uint64_t>(t >> 32);
    auto low = static_cast<std::uint64_t>(t & 0xFFFFFFFFu);
    std::uint64_t q_high = high / kBase, r_high = high % kBase;
    std::uint64_t rest = (r_high << 32) | low; // below 10^9 * 2^32
    carry = (static_cast<unsigned __int128>(q_high) << 32) + rest / kBase;
    return static_cast<std::uint32_t>(rest % kBase);
}

// Column by column: each product is added to a wide sum and the carry taken once
// per column.
Dec schoolbook(const Dec& a, const Dec& b) {
    std::size_t n = a.size() + b.size();
    Dec r(n, 0);
    unsigned __int128 carry = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        unsigned __int128 sum = carry;
        std::size_t i_first = k >= b.size() ? k - b.size() + 1 : 0;
        std::size_t i_last = std::min(k, a.size() - 1);
        for (std::size_t i = i_first; i <= i_last; ++i)
            sum += std::uint64_t{a[i]} * b[k - i];
        r[k] = split_column(sum, carry);
    }
    r[n - 1] = static_cast<std::uint32_t>(carry);
    trim(r);
    return r;
}

Dec multiply(const Dec& a, const Dec& b) {
    if (a.empty() || b.empty())
        return {};
    if (std::min(a.size(), b.size()) < kKaratsubaCutoff)
        return schoolbook(a, b);
    std::size_t m = std::max(a.size(), b.size()) / 2;
    Dec a0 = slice(a, 0, m), a1 = slice(a, m, a.size());
    Dec b0 = slice(b, 0, m), b1 = slice(b, m, b.size());
    Dec z0 = multiply(a0, b0);
    Dec z2 = multiply(a1, b1);
    add_at(a0, a1, 0);
    add_at(b0, b1, 0);
    trim(a0);
    trim(b0);
    Dec z1 = multiply(a0, b0);
    sub_in_place(z1, z0);
    sub_in_place(z1, z2);
    Dec r = std::move(z0);
    add_at(r, z1, m);
    add_at(r, z2, 2 * m);
    trim(r);
    return r;
}

Dec direct(std::span<const std::uint32_t> limbs) {
    Dec acc;
    for (std::size_t i = limbs.size(); i-- > 0;) {
        std::uint64_t carry = limbs[i];
        for (auto& d : acc) {
            std::uint64_t t = (std::uint64_t{d} << 32) + carry;
            d = static_cast<std::uint32_t>(t % kBase);
            carry = t / kBase;
        }
        while (carry) {
            acc.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    return acc;
}

// 2^(32 * kDirectLimbs * 2^level), squared up from the level below and kept
// for the one conversion that needs them.
const Dec& power_of_two(std::vector<Dec>& powers, std::size_t level) {
    while (powers.size() <= level) {
        if (powers.empty()) {
            std::vector<std::uint32_t> one(kDirectLimbs + 1, 0);
            one.back() = 1;
            powers.push_back(direct(one));
        } else {
            powers.push_back(multiply(powers.back(), powers.back()));
        }
    }
    return powers[level];
}

// Splits at the largest power-of-two multiple of kDirectLimbs below the size,
// so every split of one conversion reuses the same few powers.
Dec convert(std::span<const std::uint32_t> limbs, std::vector<Dec>& powers) {
    if (limbs.size() <= kDirectLimbs)
        return direct(limbs);
    std::size_t low = kDirectLimbs;
    std::size_t level = 0;
    while (low * 2 < limbs.size()) {
        low *= 2;
        ++level;
    }
    Dec high = convert(limbs.subspan(low), powers);
    Dec result = multiply(high, power_of_two(powers, level));
    add_at(result, convert(limbs.first(low), powers), 0);
    trim(result);
    return result;
}

} // namespace

std::string binary_to_decimal_text(std::span<const std::uint32_t> limbs) {
    while (!limbs.empty() && limbs.back() == 0)
        limbs = limbs.first(limbs.size() - 1);
    std::vector<Dec> powers;
    Dec d = convert(limbs, powers);
    if (d.empty())
        return "0";
    std::string out = std::to_string(d.back());
    out.reserve(out.size() + 9 * (d.size() - 1));
    for (std::size_t i = d.size() - 1; i-- > 0;) {
        std::string part = std::to_string(d[i]);
        out.append(9 - part.size(), '0');
        out += part;
    }
    return out;
}

} // namespace vexorin
