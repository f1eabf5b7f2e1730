// Throughput of float and str repr.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"

namespace {

// Measures float and string repr on contrasting inputs. Floats come either from random bit
// patterns or from short decimals, and strings are either plain ASCII or mixed with multi-byte
// characters. The generators use fixed seeds, so each run formats the same values.
std::vector<double> random_bit_floats() {
    std::mt19937_64 rng(1);
    std::vector<double> v;
    while (v.size() < 4096) {
        double d = std::bit_cast<double>(rng());
        // Random bits can also form NaN or an infinity; those are drawn again, so the result holds
        // exactly 4096 finite values.
        if (std::isfinite(d))
            v.push_back(d);
    }
    return v;
}

// Values run from 0.0 to 999.99 in steps of a hundredth: a draw of 12345 gives 123.45.
std::vector<double> short_decimal_floats() {
    std::mt19937_64 rng(2);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i)
        v.push_back(static_cast<double>(rng() % 100000) / 100.0);
    return v;
}

void run_floats(benchmark::State& state, const std::vector<double>& values) {
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        // The mask wraps the index, 4096 going back to 0, and relies on the 4096 values that both
        // generators supply.
        std::string s = vexorin::float_repr(values[i++ & 4095]);
        bytes += s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_FloatReprRandomBits(benchmark::State& state) {
    static const auto values = random_bit_floats();
    run_floats(state, values);
}
BENCHMARK(BM_FloatReprRandomBits);

void BM_FloatReprShortDecimals(benchmark::State& state) {
    static const auto values = short_decimal_floats();
    run_floats(state, values);
}
BENCHMARK(BM_FloatReprShortDecimals);

void run_str(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::string s = vexorin::python_str_repr(text);
        benchmark::DoNotOptimize(s);
    }
    // Counts input bytes, whereas run_floats counts the bytes of the repr it produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::string repeated(std::string_view piece) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += piece;
    return text;
}

void BM_StrReprAscii(benchmark::State& state) {
    run_str(state, repeated("import os.path as p\t# it's \"fine\"\n"));
}
BENCHMARK(BM_StrReprAscii);

void BM_StrReprNonAscii(benchmark::State& state) {
    // Mixes ASCII with UTF-8 sequences of two, three and four bytes.
    run_str(state, repeated("caf\xc3\xa9 \xe4\xb8\x80\xe4\xba\x8c \xf0\x9f\x98\x80 \xe2\x80\x8b "));
}
BENCHMARK(BM_StrReprNonAscii);

} // namespace
