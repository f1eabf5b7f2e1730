// Phase 1 over a few library packages: loading every file of the package into a
// fresh engine (decode, parse and build, registration, finishing) against parsing
// and building the same texts alone.  The finder's own cold and warm costs are in
// finder_bench.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_python.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "stdlib_packages.h"

namespace {

using namespace vexorin;
using bench::package_files;
using bench::PackageFile;
using bench::set_probe;

// Measures what loading a library package into an engine costs beyond parsing and building its
// files. One benchmark loads each file by path and name into a new module graph, the other hands
// the texts already in memory straight to parse_and_build. Both run on a big stack and count files
// as items, so their rates can be compared directly. A package with no files skips the benchmark
// with an error.
void BM_Phase1Load(benchmark::State& state, const char* package) {
    const auto files = package_files(package);
    if (files.empty()) {
        state.SkipWithError("no library folder");
        return;
    }
    set_probe();
    run_on_big_stack(kEngineStackBytes, [&] {
        for (auto _ : state) {
            // The graph is made and destroyed with the clock stopped. Each iteration needs a new
            // one, since a graph that already holds the modules would not repeat the first load.
            state.PauseTiming();
            auto g = new_module_graph("/nonexistent/root");
            state.ResumeTiming();
            for (const PackageFile& f : files)
                benchmark::DoNotOptimize(load_module_by_name(*g, f.path, f.name, true));
            state.PauseTiming();
            // Freed here, inside the pause; left to the end of the scope, the teardown would be
            // timed.
            g.reset();
            state.ResumeTiming();
        }
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK_CAPTURE(BM_Phase1Load, json, "json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Phase1Load, email, "email")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Phase1Load, asyncio, "asyncio")->Unit(benchmark::kMillisecond);

void BM_ParseAndBuildOnly(benchmark::State& state, const char* package) {
    const auto files = package_files(package);
    if (files.empty()) {
        state.SkipWithError("no library folder");
        return;
    }
    // The same stack size as in the load benchmark, so the two differ in the work and not in where
    // it runs.
    run_on_big_stack(kEngineStackBytes, [&] {
        for (auto _ : state)
            for (const PackageFile& f : files)
                benchmark::DoNotOptimize(
                    parse_and_build(f.text, ModuleFacts{f.name, f.path, f.package}));
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK_CAPTURE(BM_ParseAndBuildOnly, json, "json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndBuildOnly, email, "email")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndBuildOnly, asyncio, "asyncio")->Unit(benchmark::kMillisecond);

} // namespace
