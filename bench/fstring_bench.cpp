// f-string inference: every combination of the fields' values is glued and handed
// on at once, so a wide f-string costs what its consumer asks for.  The inference
// entry's value cap ends an f-string of 8 fields with 3 values each (6561
// combinations) long before the last one.  Also the value texts of fields whose
// values are no constants.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_engine.h"

#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/value_text.h"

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

NodeId first_of_kind(const ModuleGraph& graph, ModId m, NodeKind kind) {
    for (NodeId n : module_nodes_preorder(graph, m))
        if (node_kind(graph, {m, n}) == kind)
            return n;
    std::abort();
}

// `fields` names of `values` definitions each (one per branch of an if chain on an
// unknown flag), and one f-string over all of them with a literal between fields.
std::string wide_fstring(int fields, int values) {
    std::string src;
    for (int f = 0; f < fields; ++f)
        for (int v = 0; v < values; ++v) {
            src += v == 0 ? "if flag:\n" : v + 1 < values ? "elif flag:\n" : "else:\n";
            src += "    v" + std::to_string(f) + " = " + std::to_string(f * 10 + v) + "\n";
        }
    src += "s = f'";
    for (int f = 0; f < fields; ++f)
        src += "{v" + std::to_string(f) + "}-";
    return src + "'\n";
}

void BM_WideFStringToTheValueCap(benchmark::State& state) {
    auto graph = bench_engine();
    const ModId m = register_bench_source(
        *graph, wide_fstring(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    const GNode top{m, first_of_kind(*graph, m, NodeKind::JoinedStr)};
    std::size_t values = 0;
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        values = 0;
        infer_node(*graph, top.m, top.n, new_inference_context(), [&](Value v) {
            benchmark::DoNotOptimize(v);
            ++values;
            return Flow::Go;
        });
    }
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_WideFStringToTheValueCap)->Args({8, 3})->Unit(benchmark::kMicrosecond);

// The text of a class, a function and a list display of 30 elements.
void BM_ValueTexts(benchmark::State& state) {
    auto graph = bench_engine();
    std::string src = "class C:\n    pass\ndef f():\n    pass\nx = [";
    for (int i = 0; i < 30; ++i)
        src += std::to_string(i) + ", ";
    src += "]\n";
    const ModId m = register_bench_source(*graph, src);
    const Value values[] = {Value::node_ref({m, first_of_kind(*graph, m, NodeKind::ClassDef)}),
                            Value::node_ref({m, first_of_kind(*graph, m, NodeKind::FunctionDef)}),
                            Value::node_ref({m, first_of_kind(*graph, m, NodeKind::List)})};
    for (auto _ : state)
        for (const Value& v : values)
            benchmark::DoNotOptimize(value_repr(*graph, v));
}
BENCHMARK(BM_ValueTexts);

} // namespace
