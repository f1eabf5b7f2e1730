// node_as_string of every library module, single thread; build_bench's
// BM_ParseAndBuild times parse_and_build over the same files.
#include <benchmark/benchmark.h>

#include "lib_corpus.h"
#include "pyinfer/infer/asstr.h"

namespace {

// Parses the corpus once, on the first call, and keeps the trees for the program's life, so the
// reference handed out stays valid.
const std::vector<vexorin::Tree>& trees() {
    static const std::vector<vexorin::Tree> out = [] {
        std::vector<vexorin::Tree> v;
        const auto& c = vexorin::bench::corpus();
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            v.push_back(
                std::move(*vexorin::parse_and_build(c.texts[i], {"mod", c.paths[i], false}).tree));
        return v;
    }();
    return out;
}

void BM_NodeAsStringOfModules(benchmark::State& state) {
    const auto& c = vexorin::bench::corpus();
    if (c.texts.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    // Fetched before the timed loop, so the parsing done by the first call does not count as
    // rendering time.
    const auto& all = trees();
    for (auto _ : state) {
        for (const auto& tree : all) {
            std::string text = vexorin::node_as_string(vexorin::BareTree(tree), 0, 0);
            benchmark::DoNotOptimize(text);
        }
    }
    // The rate is in bytes of Python source, not of text produced: three iterations over a 10 MB
    // corpus count as 30 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["files"] = static_cast<double>(all.size());
}
BENCHMARK(BM_NodeAsStringOfModules)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
