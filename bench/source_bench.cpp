// Throughput of turning source bytes into text: detection, decoding, newline
// translation and line starts, over a synthetic module in several encodings.
#include <benchmark/benchmark.h>

#include <string>

#include "pyast/source.h"

namespace {

std::string module_body(std::string_view line, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += line;
    return out;
}

void run(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        auto result = vexorin::read_source(bytes, "bench.py");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

constexpr std::size_t kSize = 1 << 20;

void BM_Utf8Ascii(benchmark::State& state) {
    static const std::string src =
        module_body("def f(x, y):\n    return x + y  # a comment\n", kSize);
    run(state, src);
}

void BM_Utf8Mixed(benchmark::State& state) {
    static const std::string src =
        module_body("name = 'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'\n", kSize);
    run(state, src);
}

void BM_Utf8Crlf(benchmark::State& state) {
    static const std::string src = module_body("x = 1\r\ny = 2\r\n", kSize);
    run(state, src);
}

void BM_Latin1(benchmark::State& state) {
    static const std::string src =
        "# coding: latin-1\n" + module_body("s = 'na\xEFve caf\xE9'\n", kSize);
    run(state, src);
}

void BM_Cp1252Table(benchmark::State& state) {
    static const std::string src =
        "# coding: cp1252\n" + module_body("s = '\x80 \x93quoted\x94'\n", kSize);
    run(state, src);
}

void BM_ShiftJis(benchmark::State& state) {
    static const std::string src =
        "# coding: shift_jis\n" + module_body("s = '\x83\x65\x83\x58\x83\x67'  # x\n", kSize);
    run(state, src);
}

void BM_Utf16(benchmark::State& state) {
    static const std::string src = "# coding: utf-16\n" + module_body("x = 1\n", kSize);
    run(state, src);
}

} // namespace

BENCHMARK(BM_Utf8Ascii);
BENCHMARK(BM_Utf8Mixed);
BENCHMARK(BM_Utf8Crlf);
BENCHMARK(BM_Latin1);
BENCHMARK(BM_Cp1252Table);
BENCHMARK(BM_ShiftJis);
BENCHMARK(BM_Utf16);
