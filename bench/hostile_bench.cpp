// Inputs that are valid but extreme: each must take well under a second, however
// long the literal or the line.
#include <string>

#include <benchmark/benchmark.h>

#include "pyast/const_value.h"
#include "pyast/parse.h"
#include "pyast/pytok.h"
#include "pycheckers/parse_phase/string_escapes.h"

namespace {

constexpr std::size_t kMillion = 1000000;

void BM_MillionDigitHexLiteral(benchmark::State& state) {
    std::string lit = "0x" + std::string(kMillion, 'f');
    for (auto _ : state)
        benchmark::DoNotOptimize(vexorin::ConstValue::from_int_literal(lit));
}
BENCHMARK(BM_MillionDigitHexLiteral)->Unit(benchmark::kMillisecond);

// Refused (more digits than CPython converts): the parser must find that out fast.
void BM_MillionDigitDecimalModule(benchmark::State& state) {
    std::string text = "x = " + std::string(kMillion, '7') + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(vexorin::pyast::parse_module(text));
}
BENCHMARK(BM_MillionDigitDecimalModule)->Unit(benchmark::kMillisecond);

// One 2.25 MB line of 250,000 strings with non-ASCII text, through the parser,
// the token stream and the string-escape pass that asks every token's column.
void BM_QuarterMillionStringsOnOneLine(benchmark::State& state) {
    std::string text = "x = [";
    for (int i = 0; i < 250000; ++i)
        text += "'\xc3\xa9\\d', ";
    text += "]\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexorin::pyast::parse_module(text));
        vexorin::TokenStream tokens = vexorin::tokenize(text);
        benchmark::DoNotOptimize(vexorin::check_string_escapes(text, tokens));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_QuarterMillionStringsOnOneLine)->Unit(benchmark::kMillisecond);

} // namespace
