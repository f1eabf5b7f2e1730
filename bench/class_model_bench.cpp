// The class model at size: an attribute lookup through 50 ancestors, and the
// resolution order of a 30-level diamond lattice (linear in the lattice, not
// exponential in its paths).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/mro.h"

namespace {

using namespace vexorin;

ModId register_bench_source(ModuleGraph& g, const std::string& source) {
    ModuleFacts facts;
    facts.name = "m";
    facts.path = "/bench/m.py";
    BuildOutcome built = parse_and_build(source, facts);
    if (!built.tree)
        std::abort();
    return register_module_tree(g, "m", facts.path, std::move(*built.tree), false, true);
}

GNode last_class(const ModuleGraph& g, ModId m) {
    GNode out{m, 0};
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_kind(g, {m, n}) == NodeKind::ClassDef)
            out = {m, n};
    return out;
}

// A chain of 50 classes, each defining `attr` and a method.
std::string chain_source() {
    std::string s = "class K0:\n    attr = 0\n    def method(self): pass\n";
    for (int i = 1; i <= 50; ++i)
        s += "class K" + std::to_string(i) + "(K" + std::to_string(i - 1) +
             "):\n    attr = " + std::to_string(i) + "\n    def method(self): pass\n";
    return s;
}

// D(i+1) derives from L(i) and R(i), both of which derive from D(i).
std::string lattice_source(int levels) {
    std::string s = "class D0: pass\n";
    for (int i = 0; i < levels; ++i) {
        const std::string n = std::to_string(i);
        s += "class L" + n + "(D" + n + "): pass\nclass R" + n + "(D" + n + "): pass\n";
        s += "class D" + std::to_string(i + 1) + "(L" + n + ", R" + n + "): pass\n";
    }
    return s;
}

// Lookups on a warm engine: the ancestor walk and the definitions each time, the
// metaclass step from its cache.
void BM_ClassGetattrFiftyAncestors(benchmark::State& state) {
    run_on_big_stack(kEngineStackBytes, [&] {
        auto g = bench::bench_engine();
        const ModId m = register_bench_source(*g, chain_source());
        const GNode cls = last_class(*g, m);
        const SymId attr = intern_name(*g, "attr");
        for (auto _ : state) {
            AttributeLookup r = class_getattr(*g, cls, attr, ContextRef(), true);
            benchmark::DoNotOptimize(r);
        }
    });
}
BENCHMARK(BM_ClassGetattrFiftyAncestors);

// Each iteration a new engine, so no base inference is replayed from a cache.
void BM_MroDiamondLattice(benchmark::State& state) {
    const std::string source = lattice_source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        run_on_big_stack(kEngineStackBytes, [&] {
            auto g = bench::bench_engine();
            const ModId m = register_bench_source(*g, source);
            MroResult r = compute_mro(*g, last_class(*g, m), ContextRef(), 0);
            if (!std::holds_alternative<std::vector<GNode>>(r))
                std::abort();
            benchmark::DoNotOptimize(r);
        });
    }
}
BENCHMARK(BM_MroDiamondLattice)->Arg(10)->Arg(20)->Arg(30);

} // namespace
