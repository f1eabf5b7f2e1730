// Decoding the embedded "builtins" snapshot, which every engine boot pays.
#include <benchmark/benchmark.h>

#include "pyinfer/snapshot/snapshot.h"
#include "pyinfer/snapshot/snapshot_table.h"

namespace {

// Looks the snapshot up once before the loop, then decodes the same bytes afresh in each
// iteration. The reported rate is in encoded bytes, not in the size of the decoded result.
void BM_DecodeBuiltinsSnapshot(benchmark::State& state) {
    std::string_view blob = *vexorin::find_module_snapshot("builtins");
    for (auto _ : state) {
        auto snap = vexorin::decode_binary_module_snapshot(blob);
        benchmark::DoNotOptimize(snap);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_DecodeBuiltinsSnapshot)->Unit(benchmark::kMicrosecond);

} // namespace
