// The checker cache's bounded tables: lookups that hit a full table, and insertions
// that evict from one; and node_source_text over every expression of the library.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_engine.h"
#include "lib_corpus.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/context/checker_lru.h"
#include "pyinfer/base/treeutil.h"

namespace {

using vexorin::CheckerLru;
using vexorin::GNode;
using vexorin::Value;

// A full table of the single-value size; every lookup hits and restamps its entry.
void BM_CheckerLruHits(benchmark::State& state) {
    // The table is filled with nodes 0 to 1023, exactly its capacity, so nothing is evicted before
    // the lookups start.
    CheckerLru<Value> lru(1024);
    for (vexorin::NodeId n = 0; n < 1024; ++n)
        lru.insert({1, n}, Value::node_ref({1, n}));
    vexorin::NodeId n = 0;
    for (auto _ : state) {
        auto hit = lru.get({1, n});
        benchmark::DoNotOptimize(hit);
        // The step 7 shares no factor with 1024, so all nodes are visited before one repeats. The
        // mask wraps the index, 1022 + 7 giving 5, and has to stay one less than the table size
        // for the lookups to keep hitting.
        n = (n + 7) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckerLruHits);

// Every insertion of a new node into the full table evicts the least recent one.
void BM_CheckerLruInsertEvicting(benchmark::State& state) {
    // The table starts empty, so the first 1,024 insertions only fill it. From then on node 1024
    // pushes out node 0, node 1025 pushes out node 1, and so on.
    CheckerLru<Value> lru(1024);
    vexorin::NodeId n = 0;
    for (auto _ : state) {
        lru.insert({1, n}, Value::node_ref({1, n}));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckerLruInsertEvicting);

struct LibraryEngine {
    std::unique_ptr<vexorin::ModuleGraph> graph = vexorin::bench::bench_engine();
    std::vector<GNode> expressions;
};

// The bounds are enumerator values of NodeKind, both included. Adding or reordering enumerators at
// or below 66 changes which kinds pass, with no compile error.
bool is_expression(vexorin::NodeKind k) {
    const auto v = static_cast<unsigned>(k);
    return v >= 38 && v <= 66;
}

const LibraryEngine& library_engine() {
    static const LibraryEngine engine = [] {
        LibraryEngine e;
        const auto& c = vexorin::bench::corpus();
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            auto built = vexorin::parse_and_build(c.texts[i], {"mod", c.paths[i], false});
            // The index makes each registered name distinct (lib0, lib1, ...), although each tree
            // was built with the module name mod.
            const vexorin::ModId m =
                vexorin::register_module_tree(*e.graph, "lib" + std::to_string(i), c.paths[i],
                                              std::move(*built.tree), false, true);
            // The tree is read back from the graph because built.tree has been moved from.
            const auto& tree = vexorin::module_by_id(*e.graph, m)->tree;
            for (vexorin::NodeId n = 0; n < tree.nodes.size(); ++n)
                if (is_expression(tree.node(n).kind))
                    e.expressions.push_back({m, n});
        }
        return e;
    }();
    return engine;
}

void BM_NodeSourceTextOfLibraryExpressions(benchmark::State& state) {
    // Tested before library_engine(), which would otherwise boot an engine for nothing.
    if (vexorin::bench::corpus().texts.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    const LibraryEngine& e = library_engine();
    // Sums the text over all iterations, so unlike the item count it is not multiplied by the
    // iterations below.
    std::size_t bytes = 0;
    for (auto _ : state)
        for (GNode g : e.expressions) {
            std::string text = vexorin::node_source_text(*e.graph, g);
            bytes += text.size();
            benchmark::DoNotOptimize(text);
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * e.expressions.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["nodes"] = static_cast<double>(e.expressions.size());
}
BENCHMARK(BM_NodeSourceTextOfLibraryExpressions)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
