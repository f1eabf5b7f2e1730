// Name inference over one large library module: scope lookups through the cache
// (repeated keys that all hit, and a sweep over every use that keeps missing at
// the default capacity), and inferring every Call, Attribute and Name node under a
// new context each, as the inference dump does, in a cold engine.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_python.h"
#include "platform/thread.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"

namespace {

using namespace vexorin;

constexpr const char* kModule = "argparse";

struct LoadedModule {
    std::unique_ptr<ModuleGraph> graph;
    ModId id = 0;
};

std::optional<LoadedModule> load_library_module() {
    const std::string lib = bench::stdlib_dir();
    if (lib.empty())
        return std::nullopt;
    const std::string probe = R"({"sys_path": [")" + lib +
                              R"("], "builtin": ["sys", "builtins"], "stdlib": [], )"
                              R"("ext_suffixes": [".so"]})";
    ::setenv("VEXORIN_PYENV_JSON", probe.c_str(), 1);
    LoadedModule out{new_module_graph("/nonexistent/root"), 0};
    LoadOutcome o = load_module_by_name(*out.graph, lib + "/" + kModule + ".py", kModule, true);
    const auto* loaded = std::get_if<Loaded>(&o);
    if (!loaded)
        return std::nullopt;
    out.id = loaded->id;
    return out;
}

// Every Name use of the module with the name it reads.
std::vector<std::pair<NodeId, SymId>> name_uses(const ModuleGraph& g, ModId m) {
    std::vector<std::pair<NodeId, SymId>> out;
    Rc<GraphModule> mod = module_by_id(g, m);
    for (NodeId n : module_nodes_preorder(g, m)) {
        const Node& node = mod->tree.node(n);
        if (node.kind == NodeKind::Name)
            out.emplace_back(n, mod->atom_syms.at(node.as<nodes::Name>().name));
    }
    return out;
}

void BM_NameLookups(benchmark::State& state) {
    const bool hits = state.range(0) != 0;
    run_on_big_stack(kEngineStackBytes, [&] {
        std::optional<LoadedModule> mod = load_library_module();
        if (!mod) {
            state.SkipWithError("no library folder");
            return;
        }
        ModuleGraph& g = *mod->graph;
        std::vector<std::pair<NodeId, SymId>> uses = name_uses(g, mod->id);
        // Hits: the first uses, fewer than the cache holds, asked over and over.
        if (hits && uses.size() > 100)
            uses.resize(100);
        for (const auto& [n, name] : uses)
            cached_name_lookup(g, mod->id, n, name);
        for (auto _ : state)
            for (const auto& [n, name] : uses)
                benchmark::DoNotOptimize(cached_name_lookup(g, mod->id, n, name));
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(uses.size()));
    });
}
BENCHMARK(BM_NameLookups)->ArgName("hits")->Arg(1)->Arg(0);

void BM_InferEveryDumpedNodeCold(benchmark::State& state) {
    run_on_big_stack(kEngineStackBytes, [&] {
        std::int64_t nodes = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::optional<LoadedModule> mod = load_library_module();
            if (!mod) {
                state.SkipWithError("no library folder");
                return;
            }
            ModuleGraph& g = *mod->graph;
            state.ResumeTiming();
            for (NodeId n : module_nodes_preorder(g, mod->id)) {
                const NodeKind k = node_kind(g, {mod->id, n});
                if (k != NodeKind::Call && k != NodeKind::Attribute && k != NodeKind::Name)
                    continue;
                ++nodes;
                benchmark::DoNotOptimize(
                    infer_all_values(g, {mod->id, n}, new_inference_context()));
            }
            state.PauseTiming();
            mod.reset();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(nodes);
    });
}
BENCHMARK(BM_InferEveryDumpedNodeCold)->Unit(benchmark::kMillisecond);

} // namespace
