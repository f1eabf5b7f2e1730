// The inference core's hot paths: replaying a cached run of 100 values, inferring
// every expression of a literal-heavy module from a cold cache, and the worst-case
// boolean operators and comparison chains (operands of many values each), which
// the combination cap and the per-node limit keep bounded.
#include <cstdlib>
#include <memory>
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

ModId register_bench_source(ModuleGraph& graph, const std::string& source) {
    BuildOutcome built = parse_and_build(source, ModuleFacts{"bench", "/bench/bench.py"});
    if (!built.tree)
        std::abort();
    return register_module_tree(graph, "bench", "/bench/bench.py", std::move(*built.tree), false,
                                true);
}

// The expression nodes of the module (every node but the module and statements).
std::vector<NodeId> expression_nodes(const ModuleGraph& graph, ModId m) {
    std::vector<NodeId> out;
    for (NodeId n : module_nodes_preorder(graph, m))
        if (n != 0 && !node_in_group(graph, {m, n}, KindGroup::Statement))
            out.push_back(n);
    return out;
}

NodeId first_of_kind(const ModuleGraph& graph, ModId m, NodeKind kind) {
    for (NodeId n : module_nodes_preorder(graph, m))
        if (node_kind(graph, {m, n}) == kind)
            return n;
    std::abort();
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

// A node whose cached run holds 100 values: each request replays clones of them.
void BM_ReplayHundredCachedValues(benchmark::State& state) {
    auto graph = bench_engine();
    const ModId m = register_bench_source(*graph, "x = 1\n");
    const GNode node{m, first_of_kind(*graph, m, NodeKind::Const)};
    RunValues values;
    for (int i = 0; i < 100; ++i)
        values.push_back(Value::constant(make_rc<ConstValue>(ConstValue::integer(i))));
    ContextRef ctx = new_inference_context();
    graph->infer.inference_cache.write()->store(inference_cache_key(node, *ctx), std::move(values));
    std::size_t replayed = 0;
    for (auto _ : state)
        replayed += count_values(*graph, node);
    state.SetItemsProcessed(static_cast<std::int64_t>(replayed));
}
BENCHMARK(BM_ReplayHundredCachedValues);

std::string literal_heavy_source(int statements) {
    std::string src;
    for (int i = 0; i < statements; ++i) {
        const std::string k = std::to_string(i);
        src += "a" + k + " = [1, 2.5, 'x" + k + "', (3, 4j), {5: b'y', 6: None}, {7, 8}]\n";
        src += "b" + k + " = 1 < 2 <= " + k + " != 4 == 4.0 in [4, 5]\n";
        src += "c" + k + " = (0 and 'a') or [] or (" + k + ", 'z')\n";
        src += "d" + k + " = f'{" + k + "}-{\"s\"!r:>6}-{3.5:.2f}'\n";
        src += "e" + k + " = {**{1: 2, 'k': " + k + "}, 3: 4, 1: 5}\n";
        src += "g" + k + " = 'yes' if (1, 2) < (1, 3) else 'no'\n";
    }
    return src;
}

// Every expression of a literal-heavy module, the cache cleared before each pass.
void BM_InferLiteralHeavyModule(benchmark::State& state) {
    auto graph = bench_engine();
    const ModId m = register_bench_source(*graph, literal_heavy_source(200));
    const std::vector<NodeId> nodes = expression_nodes(*graph, m);
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        for (NodeId n : nodes)
            benchmark::DoNotOptimize(count_values(*graph, {m, n}));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes.size()));
}
BENCHMARK(BM_InferLiteralHeavyModule)->Unit(benchmark::kMillisecond);

// An operand of 2^levels values: conditional expressions whose tests are unknown
// names, so both branches are taken at every level.  Leaves count up from
// `counter`, or are all 1 when `counter` is null (so comparisons agree).
std::string many_valued(int levels, int* counter) {
    if (levels == 0)
        return counter ? std::to_string(++*counter) : "1";
    std::string body = many_valued(levels - 1, counter);
    std::string orelse = many_valued(levels - 1, counter);
    return "(" + body + " if t else " + orelse + ")";
}

std::string wide_operands(int operands, int levels, const char* joiner, bool distinct) {
    int counter = 0;
    std::string src = "x = ";
    for (int i = 0; i < operands; ++i) {
        if (i != 0)
            src += joiner;
        src += many_valued(levels, distinct ? &counter : nullptr);
    }
    return src + "\n";
}

NodeId first_of_kind(const ModuleGraph& graph, ModId m, NodeKind kind);

// The whole operator, from a cold cache every time.  Arguments: the number of
// operands and the levels of each (2^levels values).  The chain's value limit
// bounds the operands' values, the combination cap what a boolean operator makes of
// them.
void run_wide_operator(benchmark::State& state, const char* joiner, NodeKind kind) {
    auto graph = bench_engine();
    const std::string src =
        wide_operands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), joiner,
                      kind == NodeKind::BoolOp);
    const ModId m = register_bench_source(*graph, src);
    const GNode top{m, first_of_kind(*graph, m, kind)};
    std::size_t values = 0;
    for (auto _ : state) {
        graph->infer.inference_cache.write()->clear();
        values = count_values(*graph, top);
    }
    state.counters["values"] = static_cast<double>(values);
}

void BM_WorstCaseBoolOp(benchmark::State& state) {
    run_wide_operator(state, " or ", NodeKind::BoolOp);
}
BENCHMARK(BM_WorstCaseBoolOp)
    ->Args({8, 1})
    ->Args({24, 1})
    ->Args({3, 3})
    ->Args({4, 6})
    ->Unit(benchmark::kMillisecond);

void BM_WorstCaseCompareChain(benchmark::State& state) {
    run_wide_operator(state, " <= ", NodeKind::Compare);
}
BENCHMARK(BM_WorstCaseCompareChain)
    ->Args({2, 5})
    ->Args({8, 1})
    ->Args({24, 1})
    ->Args({4, 6})
    ->Unit(benchmark::kMillisecond);

} // namespace
