// The transform pass over the modules of a phase-1 build of a few library packages
// (every chain, its inferring conditions and its wipes).  Parsing and building the
// same texts is phase1_bench's BM_ParseAndBuildOnly, over the same packages.  Each
// run of the pass after the first meets the tables the first one filled, as a
// module built again would.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/thread.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/transforms.h"
#include "stdlib_packages.h"

namespace {

using namespace vexorin;

void BM_TransformPass(benchmark::State& state, const char* package) {
    const auto files = bench::package_files(package);
    if (files.empty()) {
        state.SkipWithError("no library folder");
        return;
    }
    bench::set_probe();
    run_on_big_stack(kEngineStackBytes, [&] {
        auto g = new_module_graph("/nonexistent/root");
        std::vector<ModId> ids;
        for (const bench::PackageFile& f : files) {
            const LoadOutcome r = load_module_by_name(*g, f.path, f.name, true);
            if (const auto* loaded = std::get_if<Loaded>(&r))
                ids.push_back(loaded->id);
        }
        for (auto _ : state)
            for (ModId id : ids)
                run_module_transforms(*g, id);
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
    });
}
BENCHMARK_CAPTURE(BM_TransformPass, json, "json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformPass, email, "email")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransformPass, asyncio, "asyncio")->Unit(benchmark::kMillisecond);

} // namespace
