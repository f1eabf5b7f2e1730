// The module finder over the interpreter's real search path: cold (fresh file-test
// caches, every name costs stat calls) and warm (the caches answer).
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench_python.h"
#include "pyinfer/loading/finder.h"
#include "pyinfer/pyenv.h"

namespace {

using namespace vexorin;

// The interpreter is probed once and the result shared by both benchmarks. The final 0 passed to
// setenv keeps a VEXORIN_PYTHON that the caller has already set.
const PythonEnv& real_probe() {
    static const PythonEnv env = [] {
        ::setenv("VEXORIN_PYTHON", bench::python().c_str(), 0);
        return probe_python_env();
    }();
    return env;
}

const std::vector<std::vector<std::string>>& names() {
    static const std::vector<std::vector<std::string>> list = [] {
        std::vector<std::vector<std::string>> out;
        for (const char* n :
             {"json", "json.decoder", "email.mime.text", "asyncio.events", "os.path",
              "xml.dom.minidom", "collections.abc", "sys", "math", "_ctypes", "importlib.metadata",
              "not_a_module.sub", "encodings.utf_8"})
            out.push_back(split_dotted_name(n));
        return out;
    }();
    return list;
}

// Runs once per iteration, and SetItemsProcessed replaces the total, so the previous count is read
// back and added to: 13 names give 13, 26, 39 after three passes.
void search_all(OwnedModuleFinder& finder, benchmark::State& state) {
    for (const auto& parts : names())
        benchmark::DoNotOptimize(module_file_search(finder.view(), parts));
    state.SetItemsProcessed(state.items_processed() + static_cast<int64_t>(names().size()));
}

void BM_FinderCold(benchmark::State& state) {
    const PythonEnv& env = real_probe();
    for (auto _ : state) {
        // Constructed inside the loop so that no iteration inherits file-test results from the one
        // before; building the finder is therefore part of the measured time.
        OwnedModuleFinder finder(env, env.sys_path);
        search_all(finder, state);
    }
}
BENCHMARK(BM_FinderCold);

void BM_FinderWarm(benchmark::State& state) {
    const PythonEnv& env = real_probe();
    OwnedModuleFinder finder(env, env.sys_path);
    // This untimed pass fills the caches of the same finder that the loop then queries.
    for (const auto& parts : names())
        module_file_search(finder.view(), parts);
    for (auto _ : state)
        search_all(finder, state);
}
BENCHMARK(BM_FinderWarm);

} // namespace
