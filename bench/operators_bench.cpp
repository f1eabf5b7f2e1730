// Operators and subscripts: a module of 10,000 constant binary operations and
// subscripts inferred from a cold cache (time per node), and the repetition
// `[0] * 10**6`, whose peak heap (counted by the replaced operator new) shows what
// one list of a million elements costs.
#include <benchmark/benchmark.h>

#include "heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_engine.h"

#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"

using vexorin::bench::live_bytes;
using vexorin::bench::peak_bytes;

namespace {

using namespace vexorin;
using vexorin::bench::bench_engine;

ModId register_bench_source(ModuleGraph& graph, const std::string& source) {
    BuildOutcome built = parse_and_build(source, ModuleFacts{"bench", "/bench/bench.py"});
    if (!built.tree)
        std::abort();
    return register_module_tree(graph, "bench", "/bench/bench.py", std::move(*built.tree), false,
                                true);
}

std::vector<NodeId> nodes_of(const ModuleGraph& graph, ModId m, NodeKind a, NodeKind b) {
    std::vector<NodeId> out;
    for (NodeId n : module_nodes_preorder(graph, m))
        if (NodeKind k = node_kind(graph, {m, n}); k == a || k == b)
            out.push_back(n);
    return out;
}

std::size_t count_values(ModuleGraph& graph, GNode node) {
    std::size_t count = 0;
    infer_node(graph, node.m, node.n, new_inference_context(), [&](Value v) {
        benchmark::DoNotOptimize(v);
        ++count;
        return Flow::Go;
    });
    return count;
}

// 10,000 BinOp and Subscript nodes over constants of each kind.
std::string constant_operations_source() {
    std::string src;
    for (int i = 0; i < 1000; ++i) {
        const std::string k = std::to_string(i);
        src += "a" + k + " = " + k + " * 3 + 2 ** 10 - " + k + " // 7\n";
        src += "b" + k + " = 'ab' * 3 + 'c%sd' % " + k + "\n";
        src += "c" + k + " = (" + k + ", 2.5, 'x')[1] + 1.5\n";
        src += "d" + k + " = 'hello world'[" + std::to_string(i % 11) + ":][::2]\n";
        src += "e" + k + " = {'k': " + k + ", 1: 2}['k'] | 8\n";
        src += "f" + k + " = [1, 2, " + k + "][-1] << 3\n";
    }
    return src;
}

// Every BinOp and Subscript node inferred once per pass, the cache cleared first.
void BM_InferConstantOperations(benchmark::State& state) {
    auto graph = bench_engine();
    const ModId m = register_bench_source(*graph, constant_operations_source());
    const std::vector<NodeId> nodes = nodes_of(*graph, m, NodeKind::BinOp, NodeKind::Subscript);
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        for (NodeId n : nodes)
            benchmark::DoNotOptimize(count_values(*graph, {m, n}));
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes.size()));
}
BENCHMARK(BM_InferConstantOperations)->Unit(benchmark::kMillisecond);

// `[0] * 10**6` from a cold cache; the counter is the peak heap one inference adds.
void BM_RepeatListMillion(benchmark::State& state) {
    auto graph = bench_engine();
    const ModId m = register_bench_source(*graph, "x = [0] * 10**6\n");
    const std::vector<NodeId> nodes = nodes_of(*graph, m, NodeKind::BinOp, NodeKind::BinOp);
    const NodeId top = nodes.front();
    std::size_t peak_added = 0;
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        const std::size_t before = live_bytes.load();
        peak_bytes = before;
        benchmark::DoNotOptimize(count_values(*graph, {m, top}));
        peak_added = std::max(peak_added, peak_bytes.load() - before);
    }
    state.counters["peak_bytes"] = static_cast<double>(peak_added);
}
BENCHMARK(BM_RepeatListMillion)->Unit(benchmark::kMillisecond);

} // namespace
