/*
 * Drives FlatMap and a std::map through the same random inserts, erases and clears, and compares
 * the two after each step. Checked holds the pair, run_against_model feeds it from one seeded
 * generator, and the first test repeats that for several sizes under FxHash and CrowdedHash. The
 * last test covers move-only values.
 */
#include "pyinfer/graph/flat_map.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

// Sends every key to one of a few home slots, so runs grow long, wrap around the
// end of the table, and erasure has to shift entries across other keys' runs.
struct CrowdedHash {
    // Keys here are never negative, so the only results are 3, 8 and 13: key 4 gives 4 % 3 = 1,
    // then 1 * 5 + 3 = 8.
    std::size_t operator()(int key) const { return static_cast<std::size_t>(key % 3) * 5 + 3; }
};

template <class Hash> struct Checked {
    FlatMap<int, std::string, Hash> flat;
    std::map<int, std::string> model;

    void expect_same(int keys) {
        ASSERT_EQ(flat.size(), model.size());
        for (int k = 0; k < keys; ++k) {
            const std::string* got = flat.find(k);
            auto it = model.find(k);
            ASSERT_EQ(got != nullptr, it != model.end()) << "key " << k;
            if (got)
                ASSERT_EQ(*got, it->second) << "key " << k;
        }
        // Collected into an ordered map because the walk's own order is not part of the
        // comparison.
        std::map<int, std::string> seen;
        flat.for_each([&](int k, const std::string& v) { seen.emplace(k, v); });
        ASSERT_EQ(seen, model);
    }

    void step(std::mt19937& rng, int keys) {
        const int key = static_cast<int>(rng() % keys);
        switch (rng() % 4) {
        case 0:
        case 1: {
            // A value is drawn even when the key is present, so the check on *v below also shows
            // that the old value stays.
            const std::string value = std::to_string(rng() % 1000);
            auto [v, fresh] = flat.try_emplace(key, value);
            auto [it, model_fresh] = model.try_emplace(key, value);
            ASSERT_EQ(fresh, model_fresh);
            ASSERT_EQ(*v, it->second);
            break;
        }
        case 2:
            ASSERT_EQ(flat.erase(key), model.erase(key) == 1);
            break;
        default:
            // One step in 200 on average clears both maps (1/4 * 1/50), about 15 times in 3000
            // steps.
            if (rng() % 50 == 0) {
                flat.clear();
                model.clear();
            }
            break;
        }
    }
};

template <class Hash> void run_against_model(std::size_t reserved, int keys, unsigned seed) {
    std::mt19937 rng(seed);
    Checked<Hash> c{FlatMap<int, std::string, Hash>(reserved), {}};
    for (int i = 0; i < 3000; ++i) {
        // A failed ASSERT returns only from the helper it stands in; this wrapper makes it end the
        // run too.
        ASSERT_NO_FATAL_FAILURE(c.step(rng, keys)) << "step " << i;
        ASSERT_NO_FATAL_FAILURE(c.expect_same(keys)) << "step " << i;
    }
}

TEST(FlatMap, AgreesWithAnOrderedMap) {
    struct Case {
        std::size_t reserved;
        int keys;
    };
    for (Case c : {Case{0, 4}, Case{0, 60}, Case{16, 300}, Case{1000, 50}}) {
        SCOPED_TRACE("reserved " + std::to_string(c.reserved) + " keys " + std::to_string(c.keys));
        run_against_model<FxHash>(c.reserved, c.keys, static_cast<unsigned>(c.keys));
        run_against_model<CrowdedHash>(c.reserved, c.keys, static_cast<unsigned>(c.keys) + 1);
    }
}

TEST(FlatMap, PresentKeyLeavesTheArgumentsUnmoved) {
    FlatMap<int, std::unique_ptr<int>> m;
    auto first = std::make_unique<int>(1);
    EXPECT_TRUE(m.try_emplace(7, std::move(first)).second);
    auto second = std::make_unique<int>(2);
    auto [v, fresh] = m.try_emplace(7, std::move(second));
    EXPECT_FALSE(fresh);
    EXPECT_EQ(**v, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 2);
}

} // namespace
} // namespace vexorin
