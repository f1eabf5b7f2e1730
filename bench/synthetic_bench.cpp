// What keeping every cached run's bound value costs: `retain_value` per call, and
// the payloads it keeps alive for the engine's life (cache keys name payloads by a
// serial that is never reused, so the retention guards nothing the serials do not).
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench_engine.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"

namespace {

using namespace vexorin;
using vexorin::bench::bench_engine;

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

} // namespace
