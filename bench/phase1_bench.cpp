// Phase 1 over a few library packages: loading every file of the package into a
// fresh engine (decode, parse and build, registration, finishing) against parsing
// and building the same texts alone.  The finder's own cold and warm costs are in
// finder_bench.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_python.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/loader.h"

namespace {

using namespace vexorin;

struct PackageFile {
    std::string path, name, text;
    bool package = false;
};

// Every source file of the library package, named as a run names it.
std::vector<PackageFile> package_files(const std::string& package) {
    std::vector<PackageFile> out;
    const std::filesystem::path lib = bench::stdlib_dir();
    if (lib.empty())
        return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(lib / package)) {
        if (e.path().extension() != ".py")
            continue;
        std::filesystem::path rel = e.path().lexically_relative(lib);
        const bool init = rel.stem() == "__init__";
        std::string name = (init ? rel.parent_path() : rel.parent_path() / rel.stem()).string();
        std::replace(name.begin(), name.end(), '/', '.');
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back({e.path().string(), name, text.str(), init});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return out;
}

void set_probe() {
    const std::string probe = R"({"sys_path": [")" + bench::stdlib_dir() +
                              R"("], "builtin": ["sys", "builtins"], "stdlib": [], )"
                              R"("ext_suffixes": [".so"]})";
    ::setenv("VEXORIN_PYENV_JSON", probe.c_str(), 1);
}

void BM_Phase1Load(benchmark::State& state, const char* package) {
    const auto files = package_files(package);
    if (files.empty()) {
        state.SkipWithError("no library folder");
        return;
    }
    set_probe();
    run_on_big_stack(kEngineStackBytes, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            auto g = new_module_graph("/nonexistent/root");
            state.ResumeTiming();
            for (const PackageFile& f : files)
                benchmark::DoNotOptimize(load_module_by_name(*g, f.path, f.name, true));
            state.PauseTiming();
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
