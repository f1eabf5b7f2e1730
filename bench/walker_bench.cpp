// The checker walk over CPython's library trees with every gate open, beside the
// parse + build of the same files: nodes per second of each.
#include <benchmark/benchmark.h>

#include "library_corpus.h"
#include "pyast/build.h"
#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace {

using vexorin::bench::library_files;
using vexorin::bench::LibraryFile;

// The library files that build, with their trees.
struct Trees {
    std::vector<const LibraryFile*> files;
    std::vector<vexorin::Tree> trees;
    std::size_t nodes = 0;
};

const Trees& trees() {
    static const Trees t = [] {
        Trees out;
        for (const LibraryFile& f : library_files()) {
            auto built = vexorin::parse_and_build(f.text, {"mod", f.path, false});
            if (!built.tree)
                continue;
            out.nodes += built.tree->nodes.size();
            out.files.push_back(&f);
            out.trees.push_back(std::move(*built.tree));
        }
        return out;
    }();
    return t;
}

void BM_WalkLibrary(benchmark::State& state) {
    const Trees& t = trees();
    if (t.trees.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    vexorin::CheckerSet checkers;
    vexorin::CheckerGates gates;
    gates.open.fill(1);
    std::size_t records = 0;
    vexorin::CheckerCallbacks cb;
    cb.message_sink = [&](vexorin::MessageRecord) { ++records; };
    vexorin::StringTokenMap tokens;
    for (auto _ : state) {
        for (const vexorin::Tree& tree : t.trees) {
            vexorin::TreeWalkSource source(tree, 0);
            bool abort = false;
            vexorin::walk_module(checkers, source, nullptr, 0, gates, cb, abort, tokens);
        }
    }
    benchmark::DoNotOptimize(records);
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(t.nodes * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(t.trees.size());
}
BENCHMARK(BM_WalkLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildLibrary(benchmark::State& state) {
    const Trees& t = trees();
    if (t.trees.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    for (auto _ : state)
        for (const LibraryFile* f : t.files)
            benchmark::DoNotOptimize(vexorin::parse_and_build(f->text, {"mod", f->path, false}));
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(t.nodes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
