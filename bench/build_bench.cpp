// Parse + build throughput over CPython's library, single thread, beside CPython's own
// ast.parse over the same files.  The interpreter is $VEXORIN_PYTHON, else the one
// tools/find-python312 finds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_python.h"
#include "pyast/build.h"
#include "pyast/utf8.h"

namespace {

// paths[i] and texts[i] belong to the same file, and bytes is the sum of the text sizes, which is
// what one pass over the corpus handles.
struct Corpus {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
};

// rfind with position 0 can match only at the very start, so this turns away a leading byte order
// mark without searching the rest of the text for one.
bool utf8_without_cr(const std::string& s) {
    return s.find('\r') == std::string::npos && s.rfind("\xEF\xBB\xBF", 0) != 0 &&
           vexorin::unicode::is_valid_utf8(s);
}

// Built on the first call and then shared by both benchmarks, so they time the same files. Without
// a library folder the corpus is empty, which the callers turn into a skip.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        std::string lib = vexorin::bench::stdlib_dir();
        if (lib.empty())
            return out;
        std::vector<std::string> paths;
        for (const auto& e : std::filesystem::recursive_directory_iterator(lib))
            if (e.is_regular_file() && e.path().extension() == ".py")
                paths.push_back(e.path().string());
        // Directory iteration has no specified order; sorting keeps the file order the same from
        // run to run.
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            if (!utf8_without_cr(text))
                continue;
            auto built = vexorin::parse_and_build(text, {"mod", p, false});
            if (!built.tree)
                continue; // both sides measure the same accepted files
            // The size has to be read before the move below, which leaves text with unspecified
            // contents.
            out.bytes += text.size();
            out.paths.push_back(p);
            out.texts.push_back(std::move(text));
        }
        return out;
    }();
    return c;
}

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
        // The inner scope closes the stream, and so writes out its buffer, before the interpreter
        // started below opens the list.
        std::ofstream out(list);
        for (const auto& p : c.paths)
            out << p << "\n";
    }
    // The sources are read into memory before the clock starts and only the elapsed seconds are
    // printed, so interpreter start-up, imports and disk reads stay out of the figure. A file that
    // ast.parse rejects still adds the time spent on it.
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
        double seconds = std::atof(
            vexorin::bench::command_output(vexorin::bench::python() + " " + script).c_str());
        // With UseManualTime the benchmark library takes this figure instead of its own clock,
        // which would also cover starting the process.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_CPythonAstParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
