// What keeping every cached run's bound value costs: `retain_value` per call, and
// the payloads it keeps alive for the engine's life (cache keys name payloads by a
// serial that is never reused, so the retention guards nothing the serials do not).
// And what a synthetic module holds for the engine's life, per builder.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "heap_peak.h"

#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/getattr/instattr.h"

namespace {

using namespace vexorin;
using vexorin::bench::bench_engine;
using vexorin::bench::live_bytes;

Value fresh_const(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

// One kept value whose payload is shared with the caller.
void BM_RetainSharedConst(benchmark::State& state) {
    auto g = bench_engine();
    const Value v = fresh_const(1);
    for (auto _ : state)
        retain_value(*g, v);
    state.counters["retained"] = static_cast<double>(g->infer.retained_values.read()->size());
}
BENCHMARK(BM_RetainSharedConst)->Iterations(1'000'000);

// A kind that is never kept: the test alone.
void BM_RetainSkippedInstance(benchmark::State& state) {
    auto g = bench_engine();
    const Value v = Value::instance(GNode{1, 1}, 7);
    for (auto _ : state)
        retain_value(*g, v);
    benchmark::DoNotOptimize(g->infer.retained_values.read()->size());
}
BENCHMARK(BM_RetainSkippedInstance)->Iterations(1'000'000);

// A fresh constant per cached run, kept or dropped: the difference is what the
// retention costs in time, and `kept_bytes` what it holds on to.
void BM_FreshConst(benchmark::State& state) {
    auto g = bench_engine();
    const bool keep = state.range(0) != 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        Value v = fresh_const(++i);
        if (keep)
            retain_value(*g, v);
        benchmark::DoNotOptimize(v);
    }
    const auto kept = g->infer.retained_values.read()->size();
    // A retained value and its payload block: the value record, the Rc header and
    // the constant.
    const std::size_t per_value = sizeof(Value) + 16 + sizeof(ConstValue);
    state.counters["kept_bytes"] = static_cast<double>(kept * per_value);
}
BENCHMARK(BM_FreshConst)->Arg(0)->Arg(1)->Iterations(1'000'000);

// A registered module of `classes` empty classes; gives the class nodes.
std::vector<GNode> classes_module(ModuleGraph& g, std::size_t classes) {
    std::string source;
    for (std::size_t i = 0; i < classes; ++i)
        source += "class C" + std::to_string(i) + ":\n    pass\n";
    ModuleFacts facts;
    facts.name = "classes";
    facts.path = "/b/classes.py";
    BuildOutcome built = parse_and_build(source, facts);
    const ModId m =
        register_module_tree(g, "classes", facts.path, std::move(*built.tree), false, true);
    std::vector<GNode> out;
    const Tree& tree = module_by_id(g, m)->tree;
    for (NodeId n = 0; n < tree.nodes.size(); ++n)
        if (tree.nodes[n].kind == NodeKind::ClassDef)
            out.push_back({m, n});
    return out;
}

enum class Builder { BoundValue, Constant, Placeholder, Function, ImplicitAttributes };

// The heap one synthetic module holds for the engine's life, engine tables
// included (`bytes_per_module`), and per call of the builder (`bytes_per_call`:
// the implicit attributes of one class, all three asked, as a class scope does).
void BM_SyntheticModuleBytes(benchmark::State& state) {
    constexpr std::size_t kCalls = 20'000;
    const auto builder = static_cast<Builder>(state.range(0));
    for (auto _ : state) {
        auto g = bench_engine();
        const std::vector<GNode> classes = builder == Builder::ImplicitAttributes
                                               ? classes_module(*g, kCalls)
                                               : std::vector<GNode>{};
        const GNode parent{g->builtins_mod, 0};
        const std::size_t modules_before = module_count(*g);
        const std::size_t before = live_bytes.load();
        for (std::size_t i = 0; i < kCalls; ++i) {
            switch (builder) {
            case Builder::BoundValue:
                bind_value_node(*g, fresh_const(static_cast<std::int64_t>(i)));
                break;
            case Builder::Constant:
                new_synthetic_node(*g, NodeKind::Const,
                                   nodes::Const{ConstValue::str("module.name")});
                break;
            case Builder::Placeholder:
                new_placeholder_nodes(*g, 1);
                break;
            case Builder::Function:
                new_synthetic_function(*g, "f", parent);
                break;
            case Builder::ImplicitAttributes:
                for (auto kind : {ImplicitAttributeKind::Module, ImplicitAttributeKind::Qualname,
                                  ImplicitAttributeKind::Annotations})
                    implicit_class_attribute_node(*g, classes[i], kind);
                break;
            }
        }
        const double held = static_cast<double>(live_bytes.load() - before);
        const auto modules = static_cast<double>(module_count(*g) - modules_before);
        state.counters["bytes_per_call"] = held / kCalls;
        state.counters["modules_per_call"] = modules / kCalls;
        state.counters["bytes_per_module"] = held / modules;
    }
}
BENCHMARK(BM_SyntheticModuleBytes)
    ->ArgName("builder")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
