// The checker walk over CPython's library modules in one engine with every gate
// open, beside the parse + build of the same files: nodes per second of each.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <benchmark/benchmark.h>

#include "library_corpus.h"
#include "pyast/build.h"
#include "pycheckers/messages/msgids.h"
#include "pycheckers/walk/walker.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"

namespace {

using vexorin::bench::library_files;
using vexorin::bench::LibraryFile;

// A fixed description of a Python environment, which trees() puts in the process environment
// before it creates the graph.
constexpr const char* kProbe =
    R"({"sys_path": ["/probe/lib"], "builtin": ["sys"], "stdlib": [], "ext_suffixes": [".so"]})";

// The library files that build, registered as modules of one engine.
struct Trees {
    // files[i] and modules[i] stand for the same source file. The pointers refer to elements of
    // library_files(), so that container must outlive this struct.
    std::vector<const LibraryFile*> files;
    std::unique_ptr<vexorin::ModuleGraph> graph;
    std::vector<vexorin::ModId> modules;
    // Total over the trees that built, which is the work of one pass and the base of the nodes/s
    // counters.
    std::size_t nodes = 0;
};

// Built on the first call and then shared by the three benchmarks. Each calls it ahead of its
// timed loop, so loading and registering the corpus stays out of the measured time.
const Trees& trees() {
    static const Trees t = [] {
        Trees out;
        // Set before new_module_graph(), with the overwrite flag on, so a value inherited from the
        // shell does not change the run.
        setenv("VEXORIN_PYENV_JSON", kProbe, 1);
        out.graph = vexorin::new_module_graph("/nonexistent/root");
        for (const LibraryFile& f : library_files()) {
            auto built = vexorin::parse_and_build(f.text, {"mod", f.path, false});
            // A file without a tree enters none of the totals, so the walk and the parse + build
            // are rated over the same files.
            if (!built.tree)
                continue;
            // Counted here because the tree is moved into the graph a few lines below.
            out.nodes += built.tree->nodes.size();
            out.files.push_back(&f);
            out.modules.push_back(vexorin::register_module_tree(
                *out.graph, "mod", f.path, std::move(*built.tree), false, true));
        }
        return out;
    }();
    return t;
}

// The token map is shared by the modules of one pass and starts empty for the next. The abort flag
// is fresh for each module and is not read afterwards, so a walk that stops early does not end the
// pass.
void walk_all(const Trees& t, vexorin::CheckerSet& checkers, const vexorin::CheckerGates& gates,
              vexorin::CheckerCallbacks& cb) {
    vexorin::StringTokenMap tokens;
    for (vexorin::ModId m : t.modules) {
        bool abort = false;
        vexorin::walk_module(checkers, *t.graph, m, gates, cb, abort, tokens);
    }
}

void BM_WalkLibrary(benchmark::State& state) {
    const Trees& t = trees();
    if (t.modules.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    vexorin::CheckerSet checkers;
    vexorin::CheckerGates gates;
    gates.open.fill(1);
    std::size_t records = 0;
    vexorin::CheckerCallbacks cb;
    // Counts the records and drops them, which keeps the cost of storing them out of the time.
    cb.message_sink = [&](vexorin::MessageRecord) { ++records; };
    cb.enabled = [](vexorin::MsgIndex) { return true; };
    cb.enabled_at_line = [](vexorin::MsgIndex, std::uint32_t) { return true; };
    for (auto _ : state)
        walk_all(t, checkers, gates, cb);
    benchmark::DoNotOptimize(records);
    // A rate counter is divided by the elapsed time: 1,000 nodes over 3 iterations in 2 seconds
    // give 1,500 nodes/s.
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(t.nodes * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(t.modules.size());
}
BENCHMARK(BM_WalkLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walk with only the name-resolution, loop-variable and built-in redefinition
// messages enabled (their hooks run whatever the gates say): files per second.
void BM_NameUsesLibrary(benchmark::State& state) {
    const Trees& t = trees();
    if (t.modules.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    vexorin::CheckerSet checkers;
    vexorin::CheckerGates gates; // every gated hook closed
    std::size_t records = 0;
    vexorin::CheckerCallbacks cb;
    cb.message_sink = [&](vexorin::MessageRecord) { ++records; };
    cb.enabled = [](vexorin::MsgIndex id) {
        namespace msg = vexorin::msg;
        return id == msg::used_before_assignment || id == msg::undefined_variable ||
               id == msg::possibly_used_before_assignment || id == msg::undefined_loop_variable ||
               id == msg::cell_var_from_loop || id == msg::redefined_builtin;
    };
    // Asks the `enabled` callback above through a reference to `cb`, so both callbacks give the
    // same answer and `cb` must stay alive while this one is in use.
    cb.enabled_at_line = [&](vexorin::MsgIndex id, std::uint32_t) { return cb.enabled(id); };
    for (auto _ : state)
        walk_all(t, checkers, gates, cb);
    benchmark::DoNotOptimize(records);
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(t.modules.size() * state.iterations()), benchmark::Counter::kIsRate);
    // The count runs on over the iterations; the division gives the records of one pass.
    state.counters["records"] = static_cast<double>(records / state.iterations());
}
BENCHMARK(BM_NameUsesLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildLibrary(benchmark::State& state) {
    const Trees& t = trees();
    if (t.modules.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    // Goes over t.files, not the whole corpus, so that t.nodes is the true node count of each
    // iteration.
    for (auto _ : state)
        for (const LibraryFile* f : t.files)
            benchmark::DoNotOptimize(vexorin::parse_and_build(f->text, {"mod", f->path, false}));
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(t.nodes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
