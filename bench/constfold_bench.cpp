// Constant folding of the operators that reach the big-integer arithmetic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "pyinfer/protocols/bigint.h"
#include "pyinfer/protocols/constfold.h"

namespace {

using vexorin::ConstValue;

// The operands are built by the caller before the loop, so only the folding is timed.
void fold(benchmark::State& state, const ConstValue& l, vexorin::BinOpKind op,
          const ConstValue& r) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vexorin::fold_constant_binop(l, op, r));
}

void BM_TwoPow100000(benchmark::State& state) {
    fold(state, ConstValue::integer(2), vexorin::BinOpKind::Pow, ConstValue::integer(100000));
}
BENCHMARK(BM_TwoPow100000)->Unit(benchmark::kMillisecond);

// The exact result has 100,001 digits, against 30,103 for the power of two above.
void BM_TenPow100000(benchmark::State& state) {
    fold(state, ConstValue::integer(10), vexorin::BinOpKind::Pow, ConstValue::integer(100000));
}
BENCHMARK(BM_TenPow100000)->Unit(benchmark::kMillisecond);

// Exponent 2^63: the big form of the int.
void BM_SevenPowTwoPow63(benchmark::State& state) {
    fold(state, ConstValue::integer(7), vexorin::BinOpKind::Pow,
         ConstValue::big_integer("9223372036854775808"));
}
BENCHMARK(BM_SevenPowTwoPow63);

// One to any power is 1, so the result is tiny however large the exponent, unlike the case of 7
// above.
void BM_OnePowTwoPow63(benchmark::State& state) {
    fold(state, ConstValue::integer(1), vexorin::BinOpKind::Pow,
         ConstValue::big_integer("9223372036854775808"));
}
BENCHMARK(BM_OnePowTwoPow63);

void BM_OneShl10000(benchmark::State& state) {
    fold(state, ConstValue::integer(1), vexorin::BinOpKind::LShift, ConstValue::integer(10000));
}
BENCHMARK(BM_OneShl10000)->Unit(benchmark::kMicrosecond);

// Gives the same digits for the same seed, so runs are comparable. The multiplication wraps modulo
// 2^64, and the top four bits are used because the low bits of such a generator repeat quickly.
// They range from 0 to 15, so 13 becomes the digit 3. n must be at least 1.
std::string digits(std::size_t n, std::uint64_t seed) {
    std::string out(n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        out[i] = static_cast<char>('0' + (seed >> 60) % 10);
    }
    // A fixed non-zero first digit rules out leading zeros, so the number really has n digits.
    out[0] = '7';
    return out;
}

void BM_BigAddSub100000Digits(benchmark::State& state) {
    // Different seeds give two unlike numbers of equal length, here with opposite signs.
    ConstValue a = ConstValue::big_integer(digits(100000, 1));
    ConstValue b = ConstValue::big_integer("-" + digits(100000, 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(vexorin::big_add_sub(a, b, false));
}
BENCHMARK(BM_BigAddSub100000Digits)->Unit(benchmark::kMicrosecond);

} // namespace
