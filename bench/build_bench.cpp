// Parse + build throughput over CPython's library, single thread, beside CPython's own
// ast.parse over the same files.
#include <benchmark/benchmark.h>

#include "lib_corpus.h"

namespace {

using bench::corpus;
using bench::Corpus;
using bench::python;
using bench::run;

void BM_ParseAndBuild(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.texts.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            auto built = vexorin::parse_and_build(c.texts[i], {"mod", c.paths[i], false});
            benchmark::DoNotOptimize(built);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["files"] = static_cast<double>(c.texts.size());
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// CPython's ast.parse over the same files, timed inside the interpreter.
void BM_CPythonAstParse(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.texts.empty()) {
        state.SkipWithError("no CPython 3.12 library found");
        return;
    }
    std::string list = std::filesystem::temp_directory_path() / "vexorin_build_bench_files.txt";
    {
        std::ofstream out(list);
        for (const auto& p : c.paths)
            out << p << "\n";
    }
    std::string code = "import ast,time,warnings\n"
                       "warnings.simplefilter('ignore')\n"
                       "srcs=[open(p,'rb').read() for p in open('" +
                       list +
                       "').read().split()]\n"
                       "t=time.perf_counter()\n"
                       "for s in srcs:\n"
                       "    try: ast.parse(s, type_comments=True)\n"
                       "    except SyntaxError: pass\n"
                       "print(time.perf_counter()-t)\n";
    std::string script = std::filesystem::temp_directory_path() / "vexorin_build_bench.py";
    {
        std::ofstream out(script);
        out << code;
    }
    for (auto _ : state) {
        double seconds = std::atof(run(python() + " " + script).c_str());
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_CPythonAstParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
