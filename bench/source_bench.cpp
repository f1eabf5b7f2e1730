// Throughput of turning source bytes into text: detection, decoding, newline
// translation and line starts, over a synthetic module of about 1 MiB.
#include <benchmark/benchmark.h>

#include <string>

#include "pyast/source.h"

namespace {

// `header` (a coding declaration or nothing) and `line` repeated to 1 MiB.
void BM_ReadSource(benchmark::State& state, std::string_view header, std::string_view line) {
    std::string bytes(header);
    while (bytes.size() < (1u << 20))
        bytes += line;
    for (auto _ : state) {
        auto result = vexorin::read_source(bytes, "bench.py");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK_CAPTURE(BM_ReadSource, utf8_ascii, "", "def f(x, y):\n    return x + y  # a comment\n");
BENCHMARK_CAPTURE(BM_ReadSource, utf8_mixed, "",
                  "name = 'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'\n");
BENCHMARK_CAPTURE(BM_ReadSource, utf8_crlf, "", "x = 1\r\ny = 2\r\n");
BENCHMARK_CAPTURE(BM_ReadSource, latin1, "# coding: latin-1\n", "s = 'na\xEFve caf\xE9'\n");
BENCHMARK_CAPTURE(BM_ReadSource, cp1252_table, "# coding: cp1252\n", "s = '\x80 \x93q\x94'\n");
BENCHMARK_CAPTURE(BM_ReadSource, shift_jis, "# coding: shift_jis\n",
                  "s = '\x83\x65\x83\x58\x83\x67'  # x\n");
BENCHMARK_CAPTURE(BM_ReadSource, utf16, "# coding: utf-16\n", "x = 1\n");
