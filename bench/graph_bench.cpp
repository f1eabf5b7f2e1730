// The engine boot (with a fixture probe; compare with BM_DecodeBuiltinsSnapshot,
// most of its cost), and the node queries over every node of the 20 largest
// standard-library modules.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "library_corpus.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/boot.h"

namespace {

using namespace vexorin;

constexpr const char* kProbe =
    R"({"sys_path": ["/probe/lib"], "builtin": ["sys"], "stdlib": [], "ext_suffixes": [".so"]})";

void BM_BootEngine(benchmark::State& state) {
    // Overwrites any value already in the environment, so the boot does not depend on the caller's
    // setting.
    setenv("VEXORIN_PYENV_JSON", kProbe, 1);
    for (auto _ : state) {
        // The graph dies at the end of each iteration, so the time covers teardown as well as
        // boot.
        auto g = new_module_graph("/nonexistent/root");
        benchmark::DoNotOptimize(g.get());
    }
}
BENCHMARK(BM_BootEngine)->Unit(benchmark::kMicrosecond);

// An engine holding the 20 largest library modules.
struct LargestModules {
    std::unique_ptr<ModuleGraph> graph;
    // Each entry pairs a module id with a node id, and is meaningful only together with the graph
    // above.
    std::vector<GNode> nodes;
};

const LargestModules& largest_modules() {
    static const LargestModules built = [] {
        LargestModules out;
        setenv("VEXORIN_PYENV_JSON", kProbe, 1);
        out.graph = new_module_graph("/nonexistent/root");
        // Sorting pointers leaves the shared corpus in path order and copies no text; the pointers
        // stay valid because library_files() returns a static vector.
        std::vector<const bench::LibraryFile*> files;
        for (const auto& f : bench::library_files())
            files.push_back(&f);
        std::sort(files.begin(), files.end(),
                  [](auto* a, auto* b) { return a->text.size() > b->text.size(); });
        for (const auto* f : files) {
            // Counts the modules taken so far by their root nodes, numbered 0, one per module.
            // Files that fail to build add no nodes and so don't use up one of the 20 places; a
            // small corpus simply ends the loop earlier.
            if (out.nodes.size() && std::count_if(out.nodes.begin(), out.nodes.end(),
                                                  [](GNode g) { return g.n == 0; }) >= 20)
                break;
            BuildOutcome b = parse_and_build(f->text, ModuleFacts{"lib", f->path});
            if (!b.tree)
                continue;
            ModId m =
                register_module_tree(*out.graph, "lib", f->path, std::move(*b.tree), false, true);
            for (NodeId n : module_nodes_preorder(*out.graph, m))
                out.nodes.push_back({m, n});
        }
        return out;
    }();
    return built;
}

// Times one query over the shared node list. The first call to largest_modules() does all the
// parsing and registering, before the timed loop starts, and later benchmarks reuse that graph. An
// empty list is reported as an error instead of timing nothing.
template <class Query> void over_nodes(benchmark::State& state, Query query) {
    const LargestModules& lm = largest_modules();
    if (lm.nodes.empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    for (auto _ : state)
        for (GNode g : lm.nodes)
            benchmark::DoNotOptimize(query(*lm.graph, g));
    // Counts single queries, so the reported rate is per node and not per pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lm.nodes.size()));
}

void BM_NodeScope(benchmark::State& state) {
    over_nodes(state, [](const ModuleGraph& g, GNode n) { return node_scope(g, n); });
}
BENCHMARK(BM_NodeScope)->Unit(benchmark::kMillisecond);

void BM_NodeQualifiedName(benchmark::State& state) {
    over_nodes(state, [](const ModuleGraph& g, GNode n) { return node_qualified_name(g, n); });
}
BENCHMARK(BM_NodeQualifiedName)->Unit(benchmark::kMillisecond);

} // namespace
