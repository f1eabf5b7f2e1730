// Lexer and token-stream throughput over CPython's standard library sources
// (the files under $VEXORIN_BENCH_LIB, by default the folder of the interpreter
// that tools/find-python312 finds).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pyast/lexer.h"
#include "pyast/pytok.h"

namespace {

std::string library_dir() {
    if (const char* d = std::getenv("VEXORIN_BENCH_LIB"))
        return d;
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::string cmd = (root / "tools" / "find-python312").string() + " 2>/dev/null";
    std::string python;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p))
            python += buf;
        pclose(p);
    }
    while (!python.empty() && (python.back() == '\n' || python.back() == '\r'))
        python.pop_back();
    if (python.empty())
        return {};
    // <prefix>/bin/python3.12 -> <prefix>/lib/python3.12
    std::filesystem::path bin(python);
    return (bin.parent_path().parent_path() / "lib" / "python3.12").string();
}

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        std::string dir = library_dir();
        if (dir.empty() || !std::filesystem::is_directory(dir))
            return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() != ".py")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out.push_back(s.str());
        }
        return out;
    }();
    return files;
}

std::size_t corpus_bytes() {
    std::size_t n = 0;
    for (const auto& f : corpus())
        n += f.size();
    return n;
}

void BM_Lex(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    std::vector<vexorin::pylex::LexToken> tokens;
    for (auto _ : state) {
        for (const auto& f : corpus()) {
            auto err = vexorin::pylex::lex_into(f, tokens);
            benchmark::DoNotOptimize(err);
            benchmark::DoNotOptimize(tokens.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_Tokenize(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    for (auto _ : state) {
        for (const auto& f : corpus()) {
            auto ts = vexorin::tokenize(f);
            benchmark::DoNotOptimize(ts.tokens.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

} // namespace
