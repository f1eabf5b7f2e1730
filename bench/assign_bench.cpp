// Assignment targets over a generated module: every name bound by nested and
// starred unpacking, loops and comprehensions, asked once per round in a warm
// engine (the values' own inference comes from the result cache after the first
// round, so what is measured is the climb, the path and the unpacking).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/protocols/assign.h"

namespace {

using namespace vexorin;

std::string generated_source(int statements) {
    std::string out;
    for (int i = 0; i < statements; ++i) {
        const std::string s = std::to_string(i);
        out += "a" + s + ", (b" + s + ", *c" + s + "), d" + s + " = 1, (2, 3, 4, 5), 'xy'\n";
        out += "for e" + s + ", (f" + s + ", *g" + s + ") in [(1, (2, 3, 4)), (5, (6, 7))]:\n";
        out += "    pass\n";
        out += "h" + s + " = [k" + s + " for k" + s + ", _ in {'p': 1, 'q': 2}.items()]\n";
    }
    return out;
}

void BM_AssignedValuesOfTargets(benchmark::State& state) {
    run_on_big_stack(kEngineStackBytes, [&] {
        auto graph = bench::bench_engine();
        ModuleFacts facts;
        facts.name = "m";
        facts.path = "/b/m.py";
        BuildOutcome built =
            parse_and_build(generated_source(static_cast<int>(state.range(0))), facts);
        if (!built.tree) {
            state.SkipWithError("generated source does not parse");
            return;
        }
        const ModId m =
            register_module_tree(*graph, "m", facts.path, std::move(*built.tree), false, true);
        std::vector<GNode> targets;
        for (NodeId n : module_nodes_preorder(*graph, m))
            if (node_kind(*graph, {m, n}) == NodeKind::AssignName)
                targets.push_back({m, n});
        for (auto _ : state)
            for (GNode t : targets)
                benchmark::DoNotOptimize(
                    assigned_values_of_target(*graph, t, new_inference_context()));
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(targets.size()));
    });
}
BENCHMARK(BM_AssignedValuesOfTargets)->Arg(50);

} // namespace
