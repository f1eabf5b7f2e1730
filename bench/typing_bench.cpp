// Inference of a module whose annotations hold 2,000 subscripts of typing aliases
// and special forms, each inferred once under a new context in a cold engine: the
// time, and how many modules the typing tips add to the module table (the special
// forms build a stub module per inference, the aliases answer from their memo).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/thread.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/extenders.h"
#include "stdlib_packages.h"

namespace {

using namespace vexorin;

constexpr int kSubscripts = 2000;

std::string annotated_module() {
    std::string src = "from typing import Dict, List, Optional, Union\n";
    const char* forms[] = {"List[int]", "Optional[str]", "Dict[str, int]", "Union[int, str]"};
    for (int i = 0; i < kSubscripts; ++i)
        src += "v" + std::to_string(i) + ": " + forms[i % 4] + "\n";
    return src;
}

void BM_TypingSubscriptsInAnnotations(benchmark::State& state) {
    if (bench::stdlib_dir().empty()) {
        state.SkipWithError("no library folder");
        return;
    }
    bench::set_probe();
    const std::string source = annotated_module();
    run_on_big_stack(kEngineStackBytes, [&] {
        std::size_t growth = 0;
        for (auto _ : state) {
            state.PauseTiming();
            auto g = new_module_graph("/nonexistent/root");
            const std::optional<ModId> m = build_module_from_source(*g, source, "m");
            if (!m) {
                state.SkipWithError("the module does not build");
                return;
            }
            std::vector<NodeId> subscripts;
            for (NodeId n : module_nodes_preorder(*g, *m))
                if (node_kind(*g, GNode{*m, n}) == NodeKind::Subscript)
                    subscripts.push_back(n);
            const std::size_t before = module_count(*g);
            state.ResumeTiming();
            for (NodeId n : subscripts)
                benchmark::DoNotOptimize(
                    infer_all_values(*g, GNode{*m, n}, new_inference_context()));
            state.PauseTiming();
            growth = module_count(*g) - before;
            g.reset();
            state.ResumeTiming();
        }
        state.counters["modules_added"] = static_cast<double>(growth);
        state.SetItemsProcessed(state.iterations() * kSubscripts);
    });
}
BENCHMARK(BM_TypingSubscriptsInAnnotations)->Unit(benchmark::kMillisecond);

} // namespace
