// Lexer and token-stream throughput over CPython's standard library sources
// (the files under $VEXORIN_BENCH_LIB, by default the folder of the interpreter
// that tools/find-python312 finds).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "library_corpus.h"
#include "pyast/lexer.h"
#include "pyast/pytok.h"

namespace {

// Compares the bare lexer with the full token stream on the same library texts. The texts are
// loaded once into a static and shared by both benchmarks, which report bytes of source per
// second. An empty corpus skips the benchmark with an error.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const auto& f : vexorin::bench::library_files())
            out.push_back(f.text);
        return out;
    }();
    return files;
}

std::size_t corpus_bytes() {
    std::size_t n = 0;
    for (const auto& f : corpus())
        n += f.size();
    return n;
}

void BM_Lex(benchmark::State& state) {
    // This first call also loads the corpus, which keeps file reading out of the timed loop.
    if (corpus().empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    // Declared outside the loop so that storage grown for one file can serve the next; BM_Tokenize
    // gets a new stream for each file instead.
    std::vector<vexorin::pylex::LexToken> tokens;
    for (auto _ : state) {
        for (const auto& f : corpus()) {
            auto err = vexorin::pylex::lex_into(f, tokens);
            benchmark::DoNotOptimize(err);
            benchmark::DoNotOptimize(tokens.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_Tokenize(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    for (auto _ : state) {
        for (const auto& f : corpus()) {
            auto ts = vexorin::tokenize(f);
            benchmark::DoNotOptimize(ts.tokens.data());
        }
    }
    // Each iteration covers the whole corpus, so the total is the iteration count times its size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

} // namespace
