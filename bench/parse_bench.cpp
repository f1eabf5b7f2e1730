// Parse throughput over CPython 3.12's library, next to CPython's own ast.parse on
// the same files, measured in the same run (its rate is reported as a counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/parse.h"

namespace {

// Times vexorin's parser over the .py files of an interpreter's standard library and sets
// CPython's own speed beside it. The interpreter is run through a shell to learn its library
// folder, and the files found there are read into memory before the timed loop parses them. Their
// paths then go to a Python script that parses the same files. The corpus and the CPython rate are
// function-local statics, worked out on first use and kept for the process.
std::string run_capture(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    if (!p)
        return out;
    std::array<char, 4096> buf;
    // fread returns 0 at the end of the output or on an error, which ends the loop; a short read
    // appends just the n bytes that arrived.
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p.get()))
        out.append(buf.data(), n);
    return out;
}

std::string python() {
    const char* env = std::getenv("VEXORIN_PYTHON");
    // A variable set to the empty string counts as unset.
    if (env && *env)
        return env;
    return "python3.12"; // set VEXORIN_PYTHON (tools/find-python312) to choose another
}

struct Corpus {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        std::string root = run_capture(
            python() + " -c \"import sysconfig; print(sysconfig.get_paths()['stdlib'])\"");
        // Python's print ends its line with a newline, which would otherwise become part of the
        // path.
        while (!root.empty() && root.back() == '\n')
            root.pop_back();
        std::error_code ec;
        // With an error_code, a root that cannot be opened gives the end iterator instead of an
        // exception, so the corpus stays empty.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file() && it->path().extension() == ".py")
                c.paths.push_back(it->path().string());
        }
        // Directory order is unspecified; sorting gives each run the same parse order.
        std::sort(c.paths.begin(), c.paths.end());
        for (const auto& p : c.paths) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            c.texts.push_back(ss.str());
            c.bytes += c.texts.back().size();
        }
        return c;
    }();
    return c;
}

// CPython's ast.parse rate on the same files, in bytes per second.
double cpython_rate() {
    static const double rate = [] {
        std::string list = "/tmp/vexorin-parse-bench-files.txt";
        {
            // The inner block closes the stream, so the list is flushed before Python opens it.
            std::ofstream out(list);
            for (const auto& p : corpus().paths)
                out << p << "\n";
        }
        // The script reads the files before it starts its clock, so disk time stays out of the
        // rate. The [:-1] drops the empty piece after the last newline.
        std::string script = "import ast,sys,time,warnings\nwarnings.simplefilter('ignore')\n"
                             "fs=open(sys.argv[1]).read().split('\\n')[:-1]\n"
                             "ts=[open(f,'rb').read() for f in fs]\nn=sum(map(len,ts))\n"
                             "t=time.perf_counter()\nfor x in ts:\n"
                             "    try: ast.parse(x)\n    except Exception: pass\n"
                             "print(n/(time.perf_counter()-t))\n";
        std::string py = "/tmp/vexorin-parse-bench.py";
        std::ofstream(py) << script;
        return std::atof(run_capture(python() + " -I " + py + " " + list).c_str());
    }();
    return rate;
}

void BM_ParseLibrary(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        for (const auto& t : c.texts) {
            auto r = vexorin::pyast::parse_module(t);
            benchmark::DoNotOptimize(r);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    // Asked for after the loop, so the Python run is not part of the measured time.
    state.counters["cpython_bytes_per_second"] = cpython_rate();
}
BENCHMARK(BM_ParseLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
