// The engine's hottest tables: the name interner over every identifier of the
// standard library (a second pass is all hits), and the lookup cache's LRU.
#include <cstdint>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "library_corpus.h"
#include "pyast/lexer.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/stamp_lru.h"

namespace {

using namespace vexorin;

// The lambda fills the static once, on the first call, so lexing runs a single time per program.
// The elements are views without characters of their own: they rely on the file texts, which
// library_files() keeps in a static vector.
const std::vector<std::string_view>& identifiers() {
    static const std::vector<std::string_view> ids = [] {
        std::vector<std::string_view> out;
        std::vector<pylex::LexToken> tokens;
        for (const auto& f : bench::library_files()) {
            // A true result drops the whole file before any of its names are added.
            if (pylex::lex_into(f.text, tokens))
                continue;
            for (const auto& t : tokens)
                if (t.kind == pylex::TokKind::Name)
                    out.push_back(pylex::token_text(f.text, t));
        }
        return out;
    }();
    return ids;
}

void BM_InternLibraryIdentifiersTwice(benchmark::State& state) {
    const auto& ids = identifiers();
    if (ids.empty()) {
        state.SkipWithError("no library sources found (set VEXORIN_BENCH_LIB)");
        return;
    }
    for (auto _ : state) {
        // A new interner per iteration makes the first pass start from an empty table; its
        // construction and destruction are timed too.
        Interner in;
        for (int pass = 0; pass < 2; ++pass)
            for (std::string_view id : ids)
                benchmark::DoNotOptimize(in.intern(id));
    }
    // The 2 must match the number of passes above: 1,000 identifiers over 10 iterations count as
    // 20,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * ids.size()));
}
BENCHMARK(BM_InternLibraryIdentifiersTwice)->Unit(benchmark::kMillisecond);

using LookupKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// Lookups over `keys` distinct keys at cap 128: few keys hit, many miss and evict.
void BM_StampLruCap128(benchmark::State& state) {
    const auto keys = static_cast<std::uint32_t>(state.range(0));
    StampLru<LookupKey, std::uint64_t> lru(128);
    std::uint64_t clock = 0;
    std::uint32_t x = 12345;
    for (auto _ : state) {
        x = x * 1103515245u + 12345u;
        // The shift drops the generator's low bits, which repeat quickly under a power-of-two
        // modulus. From the seed 12345 the first x is 3554416254, so with 64 keys the middle field
        // is 13884438 % 64 = 22.
        LookupKey key{1, (x >> 8) % keys, 7};
        const std::uint64_t stamp = ++clock;
        if (auto v = lru.hit(key, stamp))
            benchmark::DoNotOptimize(*v);
        else
            lru.insert(key, stamp, stamp);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StampLruCap128)->Arg(64)->Arg(100000);

} // namespace
