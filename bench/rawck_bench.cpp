// Throughput of the parse-phase passes over raw bytes, lines and tokens
// (tokenize, format, note comments, string escapes, Unicode, the refactoring
// checker's trailing-comma and elif pass) over the .py files
// of CPython's library (or under $VEXORIN_BENCH_LIB), on 1 and 8 threads.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "library_corpus.h"
#include "pyast/pytok.h"
#include "pyast/source.h"
#include "pycheckers/parse_phase/format.h"
#include "pycheckers/parse_phase/notes.h"
#include "pycheckers/parse_phase/trailing_comma.h"
#include "pycheckers/parse_phase/unicode.h"
#include "pycheckers/parse_phase/string_escapes.h"

namespace {

// Runs the raw source checks over library files, first all together on a chosen number of threads,
// then the trailing-comma pass alone. Each file is kept both as raw bytes and as decoded text,
// because the Unicode check reads the bytes while tokenizing and the other checks read the text.
// Decoding happens once, on first use, and both benchmarks share the result. Findings are only
// counted, so that the work has a result to keep.
struct SourceFile {
    std::string bytes;
    std::string text; // decoded, line ends kept
};

const std::vector<SourceFile>& sources() {
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> out;
        // A file that cannot be decoded is left out, so later code can count on both forms being
        // present.
        for (const auto& f : vexorin::bench::library_files())
            if (auto text = vexorin::decode_with_codec(f.text, f.path))
                out.push_back({f.text, std::move(*text)});
        return out;
    }();
    return files;
}

// Tokenizes once and passes the same stream to the four checks that need tokens, so its cost is
// counted once per file. The sum covers callback findings and returned lists alike.
std::size_t scan_file(const SourceFile& f) {
    std::size_t found = 0;
    vexorin::check_unicode_source(f.bytes, [&](vexorin::UnicodeFinding) { ++found; });
    vexorin::TokenStream ts = vexorin::tokenize(f.text);
    vexorin::check_raw_format(f.text, ts, {}, [&](vexorin::RawMessage) { ++found; });
    vexorin::check_fixme_comments(f.text, ts, [&](vexorin::FixmeNote) { ++found; });
    found += vexorin::check_string_escapes(f.text, ts).messages.size();
    found += vexorin::check_trailing_comma_tuple(ts, f.text, true).trailing_comma_lines.size();
    return found;
}

void BM_ParsePhasePasses(benchmark::State& state) {
    const auto& files = sources();
    if (files.empty()) {
        state.SkipWithError("set VEXORIN_BENCH_LIB to a folder of Python sources");
        return;
    }
    // The arena caps how many threads the parallel_for inside it may use: 1 for Arg(1), 8 for
    // Arg(8).
    oneapi::tbb::task_arena arena(static_cast<int>(state.range(0)));
    // One slot per file: each task writes only its own index, so the tasks need no lock.
    std::vector<std::size_t> found(files.size());
    std::size_t bytes = 0;
    for (const auto& f : files)
        bytes += f.bytes.size();
    for (auto _ : state) {
        arena.execute([&] {
            oneapi::tbb::parallel_for(std::size_t{0}, files.size(),
                                      [&](std::size_t i) { found[i] = scan_file(files[i]); });
        });
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// Wall-clock time is used because the main thread's CPU time would miss the work done on the other
// threads.
BENCHMARK(BM_ParsePhasePasses)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The refactoring checker's token pass alone, over streams tokenized beforehand.
void BM_TrailingCommaPass(benchmark::State& state) {
    const auto& files = sources();
    if (files.empty()) {
        state.SkipWithError("set VEXORIN_BENCH_LIB to a folder of Python sources");
        return;
    }
    // Tokenized before the loop, so that only the pass itself is timed; streams[i] belongs to
    // files[i].
    std::vector<vexorin::TokenStream> streams;
    std::size_t bytes = 0;
    for (const auto& f : files) {
        streams.push_back(vexorin::tokenize(f.text));
        // Counts decoded text, which is what this pass reads, where BM_ParsePhasePasses counts raw
        // bytes.
        bytes += f.text.size();
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < files.size(); ++i)
            found += vexorin::check_trailing_comma_tuple(streams[i], files[i].text, true)
                         .trailing_comma_lines.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TrailingCommaPass)->Unit(benchmark::kMillisecond);

} // namespace
