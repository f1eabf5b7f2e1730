// What the tips cost where no idiom applies: every expression of a 10,000-line
// module without library idioms, inferred from a cold cache, with the tips asked
// about every node and with tips that decline at once (the module left unfinished,
// so the module gate turns every node away before any classification).
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_engine.h"

#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"

namespace {

using namespace vexorin;
using vexorin::bench::bench_engine;

// Ten lines per unit: a class, a method, plain calls, attributes and arithmetic.
std::string plain_source(int units) {
    std::string src;
    for (int i = 0; i < units; ++i) {
        const std::string k = std::to_string(i);
        src += "class C" + k + ":\n";
        src += "    def run(self, a, b=" + k + "):\n";
        src += "        total = a + b * 2\n";
        src += "        return self.helper(total)\n";
        src += "    def helper(self, x):\n";
        src += "        return x - 1\n";
        src += "def make" + k + "(n):\n";
        src += "    return C" + k + "().run(n, " + k + ")\n";
        src += "v" + k + " = make" + k + "(3) + (" + k + " if v" + k + " else 2)\n";
        src += "w" + k + " = [v" + k + ", C" + k + ".helper, make" + k + "]\n";
    }
    return src;
}

void run_plain_module(benchmark::State& state, bool finished) {
    auto graph = bench_engine();
    BuildOutcome built = parse_and_build(plain_source(1000), ModuleFacts{"bench", "/bench/b.py"});
    if (!built.tree)
        std::abort();
    const ModId m =
        register_module_tree(*graph, "bench", "/bench/b.py", std::move(*built.tree), false, true);
    module_by_id(*graph, m)->finished = finished;
    std::vector<NodeId> nodes;
    for (NodeId n : module_nodes_preorder(*graph, m))
        if (n != 0 && !node_in_group(*graph, {m, n}, KindGroup::Statement))
            nodes.push_back(n);
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        for (NodeId n : nodes)
            infer_node(*graph, m, n, new_inference_context(), [](Value v) {
                benchmark::DoNotOptimize(v);
                return Flow::Go;
            });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes.size()));
}

void BM_PlainModuleWithTips(benchmark::State& state) {
    run_plain_module(state, true);
}
BENCHMARK(BM_PlainModuleWithTips)->Unit(benchmark::kMillisecond);

void BM_PlainModuleTipsDecline(benchmark::State& state) {
    run_plain_module(state, false);
}
BENCHMARK(BM_PlainModuleTipsDecline)->Unit(benchmark::kMillisecond);

} // namespace
