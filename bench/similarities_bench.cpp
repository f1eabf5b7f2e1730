// Duplicate-code matching over the line sets of CPython's whole library, beside the
// plain all-pairs, all-couples matcher as the baseline, and over two files of equal
// lines (where the couples of the plain form grow as the square).  Each benchmark
// reports the peak heap it added (counted by the replaced operator new) and its
// result size; the library ones also the heap the library's line sets hold.
#include <benchmark/benchmark.h>

#include "heap_peak.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench_python.h"
#include "pyast/build.h"
#include "pyast/source.h"
#include "pycheckers/similarities/checker.h"
#include "pycheckers/similarities/literal.h"

using vexorin::bench::live_bytes;
using vexorin::bench::peak_bytes;

namespace {

using namespace vexorin;

// The library's modules as one worker collects them, in path order, and the heap they
// hold (a run holds them from each file's check to its end).
struct LibraryLineSets {
    std::vector<LineSet> sets;
    std::size_t held_bytes = 0;
};

const LibraryLineSets& library() {
    static const LibraryLineSets library = [] {
        LibraryLineSets out;
        std::string lib = bench::stdlib_dir();
        if (lib.empty())
            return out;
        const std::size_t base = live_bytes.load();
        std::vector<std::string> paths;
        for (const auto& e : std::filesystem::recursive_directory_iterator(lib))
            if (e.is_regular_file() && e.path().extension() == ".py" &&
                e.path().string().find("site-packages") == std::string::npos)
                paths.push_back(e.path().string());
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream raw;
            raw << in.rdbuf();
            std::optional<std::string> text = decode_with_codec(raw.str(), path);
            if (!text)
                continue;
            BuildOutcome built = parse_and_build(*text, {"m", path, false});
            if (!built.tree)
                continue;
            build_stripped_lines(out.sets, path, *text, import_line_ranges(*built.tree),
                                 signature_line_set(*built.tree),
                                 [](std::uint32_t) { return true; });
        }
        out.held_bytes = live_bytes.load() - base;
        return out;
    }();
    return library;
}

const std::vector<LineSet>& library_line_sets() {
    return library().sets;
}

std::vector<LineSet> equal_line_files(std::size_t lines) {
    std::vector<LineSet> sets;
    std::string text;
    for (std::size_t k = 0; k < lines; ++k)
        text += "value = compute(value)\n";
    for (const char* name : {"first", "second"})
        build_stripped_lines(sets, name, text, {}, {}, [](std::uint32_t) { return true; });
    return sets;
}

template <class Match>
void measure(benchmark::State& state, const std::vector<LineSet>& sets, Match match) {
    if (sets.empty()) {
        state.SkipWithError("no CPython library found (set VEXORIN_PYTHON)");
        return;
    }
    std::size_t groups = 0, peak = 0;
    for (auto _ : state) {
        const std::size_t base = live_bytes.load();
        peak_bytes = base;
        auto result = match(sets);
        groups = result.size();
        peak = std::max(peak, peak_bytes.load() - base);
        benchmark::DoNotOptimize(result);
    }
    state.counters["files"] = double(sets.size());
    state.counters["groups"] = double(groups);
    state.counters["peak_heap_MiB"] = double(peak) / (1 << 20);
    if (&sets == &library_line_sets())
        state.counters["line_sets_MiB"] = double(library().held_bytes) / (1 << 20);
}

// The matcher over texts the line sets hold themselves.
std::vector<DuplicateGroup> indexed_windows(const std::vector<LineSet>& sets) {
    return find_similar_windows(sets);
}

void BM_LibraryIndexed(benchmark::State& state) {
    measure(state, library_line_sets(), indexed_windows);
}
BENCHMARK(BM_LibraryIndexed)->Unit(benchmark::kMillisecond);

void BM_LibraryReports(benchmark::State& state) {
    measure(state, library_line_sets(), [](const std::vector<LineSet>& sets) {
        std::vector<DuplicateReport> reports;
        close_similarities(sets, [&](DuplicateReport r) { reports.push_back(std::move(r)); });
        return reports;
    });
}
BENCHMARK(BM_LibraryReports)->Unit(benchmark::kMillisecond);

void BM_LibraryAllPairs(benchmark::State& state) {
    measure(state, library_line_sets(), literal::find_similar_windows);
}
BENCHMARK(BM_LibraryAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EqualLinesIndexed(benchmark::State& state) {
    measure(state, equal_line_files(state.range(0)), indexed_windows);
}
BENCHMARK(BM_EqualLinesIndexed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The plain form on the smaller pair only: 20,000 lines would hold 4e8 couples.
void BM_EqualLinesAllCouples(benchmark::State& state) {
    measure(state, equal_line_files(state.range(0)), literal::find_similar_windows);
}
BENCHMARK(BM_EqualLinesAllCouples)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
