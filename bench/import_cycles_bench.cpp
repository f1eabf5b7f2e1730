// The cyclic-import search at the end of a worker over a generated graph of 5,000
// modules and 50,000 edges: mostly edges from a module to later ones, with a few
// hundred back edges closing cycles, so the work is the search rather than the
// number of cycles.  The recursive form would need a frame per path entry; the
// search keeps its path on the heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "pycheckers/imports/graph.h"

namespace {

vexorin::ImportsState generated_graph(std::size_t modules, std::size_t edges,
                                      std::size_t back_edges) {
    vexorin::ImportsState state;
    std::mt19937_64 rng(20261215);
    auto name = [](std::size_t i) {
        return "pkg.sub" + std::to_string(i % 37) + ".mod" + std::to_string(i);
    };
    for (std::size_t i = 0; i < modules; ++i)
        state.graph.edges[name(i)];
    for (std::size_t e = 0; e < edges; ++e) {
        std::size_t from = rng() % (modules - 1);
        std::size_t to = from + 1 + rng() % std::min<std::size_t>(modules - from - 1, 200);
        if (e < back_edges)
            std::swap(from, to);
        auto& list = state.graph.edges[name(from)];
        std::string target = name(to);
        if (std::find(list.begin(), list.end(), target) == list.end())
            list.push_back(std::move(target));
    }
    return state;
}

void BM_ReportImportCycles(benchmark::State& st) {
    const vexorin::ImportsState state = generated_graph(5000, 50000, 300);
    std::size_t cycles = 0;
    for (auto _ : st) {
        cycles = 0;
        vexorin::report_import_cycles(state, [&](std::string) { ++cycles; });
    }
    st.counters["cycles"] = static_cast<double>(cycles);
}
BENCHMARK(BM_ReportImportCycles)->Unit(benchmark::kMillisecond);

// A single chain of 5,000 modules closed at the end: the deepest path there is.
void BM_ReportImportCyclesLongChain(benchmark::State& st) {
    vexorin::ImportsState state;
    const std::size_t n = 5000;
    for (std::size_t i = 0; i < n; ++i)
        state.graph.edges["m" + std::to_string(i)].push_back("m" + std::to_string((i + 1) % n));
    std::size_t cycles = 0;
    for (auto _ : st) {
        cycles = 0;
        vexorin::report_import_cycles(state, [&](std::string) { ++cycles; });
    }
    st.counters["cycles"] = static_cast<double>(cycles);
}
BENCHMARK(BM_ReportImportCyclesLongChain)->Unit(benchmark::kMillisecond);

} // namespace
