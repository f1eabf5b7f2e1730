// Attribute inference over a class-heavy library module (argparse: many classes,
// methods calling each other through `self`): every `Attribute` node of the module
// inferred on a fresh engine, with the number of modules the engine registered
// while doing so (the synthetic modules of accessors, placeholders and stubs).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "library_corpus.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"

namespace {

using namespace vexorin;

const bench::LibraryFile* argparse_source() {
    for (const auto& f : bench::library_files())
        if (f.path.ends_with("/argparse.py"))
            return &f;
    return nullptr;
}

void BM_AttributesOfClassHeavyModule(benchmark::State& state) {
    const bench::LibraryFile* file = argparse_source();
    if (!file) {
        state.SkipWithError("argparse.py not found");
        return;
    }
    double registered = 0;
    double attributes = 0;
    for (auto _ : state) {
        run_on_big_stack(kEngineStackBytes, [&] {
            auto g = bench::bench_engine();
            ModuleFacts facts;
            facts.name = "argparse";
            facts.path = file->path;
            BuildOutcome built = parse_and_build(file->text, facts);
            if (!built.tree)
                std::abort();
            const ModId m = register_module_tree(*g, "argparse", facts.path, std::move(*built.tree),
                                                 false, true);
            const std::size_t before = module_count(*g);
            std::size_t count = 0;
            for (NodeId n : module_nodes_preorder(*g, m)) {
                if (node_kind(*g, {m, n}) != NodeKind::Attribute)
                    continue;
                ++count;
                InferredValues r = infer_all_values(*g, {m, n}, new_inference_context());
                benchmark::DoNotOptimize(r);
            }
            registered = static_cast<double>(module_count(*g) - before);
            attributes = static_cast<double>(count);
        });
    }
    state.counters["modules_registered"] = registered;
    state.counters["attributes"] = attributes;
}
BENCHMARK(BM_AttributesOfClassHeavyModule)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime() // the work runs on the engine thread
    ->Iterations(3);

} // namespace
