// Call inference at its limits: a recursive call chain that runs into the depth
// limit, and a call whose `**` dict gives 10,000 keywords (flattened and bound).
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/boot.h"

namespace {

using namespace vexorin;

// The variable is set before the graph is created, so that the boot finds this reply. The last
// argument, 1, overwrites a value inherited from the environment, which keeps the engine the same
// on every machine.
std::unique_ptr<ModuleGraph> bench_engine() {
    ::setenv(
        "VEXORIN_PYENV_JSON",
        R"({"sys_path": [], "builtin": ["sys", "builtins"], "stdlib": [], "ext_suffixes": []})", 1);
    return new_module_graph("/nonexistent/root");
}

// Parses the source and moves its tree into the graph under the name m. A source that does not
// parse ends the program, since the callers generate their own text and have nothing to measure
// without it.
ModId register_bench_source(ModuleGraph& g, const std::string& source) {
    ModuleFacts facts;
    facts.name = "m";
    facts.path = "/bench/m.py";
    BuildOutcome built = parse_and_build(source, facts);
    if (!built.tree)
        std::abort();
    return register_module_tree(g, "m", facts.path, std::move(*built.tree), false, true);
}

// Later matches replace earlier ones, so the whole module is walked. In the recursive source this
// skips the call inside f and picks the module-level f(1). Without a match the result stays at
// node 0.
GNode last_of_kind(const ModuleGraph& g, ModId m, NodeKind kind) {
    GNode out{m, 0};
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_kind(g, {m, n}) == kind)
            out = {m, n};
    return out;
}

// Each iteration infers the call afresh (a new engine: nothing cached) on the
// engine stack; the chain ends at the depth limit.
void BM_RecursiveChainToDepthLimit(benchmark::State& state) {
    const std::string source = "def f(n):\n    return f(n)\nf(1)\n";
    for (auto _ : state) {
        run_on_big_stack(kEngineStackBytes, [&] {
            // The engine is created and the source parsed inside the timed region, so their cost
            // is part of each iteration's time.
            auto g = bench_engine();
            const ModId m = register_bench_source(*g, source);
            const GNode call = last_of_kind(*g, m, NodeKind::Call);
            InferredValues r = infer_all_values(*g, call, new_inference_context());
            benchmark::DoNotOptimize(r);
        });
    }
}
BENCHMARK(BM_RecursiveChainToDepthLimit)->Unit(benchmark::kMillisecond);

// With keys = 2 the call reads f(**{'k0': 0, 'k1': 1}). The first key matches the named parameter
// k0 and the others can only go to **kw.
std::string big_unpacking_call(int keys) {
    std::string s = "def f(k0, **kw): pass\nf(**{";
    for (int i = 0; i < keys; ++i)
        s += (i ? ", '" : "'") + std::string("k") + std::to_string(i) + "': " + std::to_string(i);
    return s + "})\n";
}

// Flattening 10,000 `**` keys, then binding the first and the `**kwargs` dict.
void BM_TenThousandKeyUnpacking(benchmark::State& state) {
    // Engine, module and names are prepared once, outside the loop; the call context and the
    // arguments are rebuilt in each iteration, so the flattening is measured every time.
    auto g = bench_engine();
    const ModId m = register_bench_source(*g, big_unpacking_call(10'000));
    const GNode call = last_of_kind(*g, m, NodeKind::Call);
    const GNode f = last_of_kind(*g, m, NodeKind::FunctionDef);
    const SymId k0 = intern_name(*g, "k0");
    const SymId kw = intern_name(*g, "kw");
    for (auto _ : state) {
        Rc<CallContext> site = call_context_of_node(*g, call, std::nullopt);
        CallArguments a = build_call_arguments_fresh(*g, *site, new_inference_context());
        // Of the 10,000 keys, k0 is bound here and k1 to k9999 are left for kw below.
        InferredValues first = collect_bound_argument(*g, a, f, k0, new_inference_context());
        InferredValues rest = collect_bound_argument(*g, a, f, kw, new_inference_context());
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(rest);
    }
}
BENCHMARK(BM_TenThousandKeyUnpacking)->Unit(benchmark::kMillisecond);

} // namespace
