/*
 * Drives FlatMap and DenseMap with seeded random operations next to a std::map that acts as the
 * model, and compares contents after each step. Each driver runs with FxHash and again with a hash
 * that yields only three values, so both spread and crowded tables are exercised. Two further
 * tests cover ownership, which string values can't show: arguments left unmoved when the key is
 * present, and values destroyed by clear.
 */
#include "pyinfer/core/flat_map.h"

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
    // Gives 3, 8 or 13 for the non-negative keys used here; key 4, for example, gives 1 * 5 + 3 =
    // 8 and collides with 1 and 7.
    std::size_t operator()(int key) const { return static_cast<std::size_t>(key % 3) * 5 + 3; }
};

// The map under test and its model. Every change must go to both, or the next comparison fails.
template <class Hash> struct Checked {
    FlatMap<int, std::string, Hash> flat;
    std::map<int, std::string> model;

    // Looks up the whole key range, so a key that should be gone is noticed as well as one that is
    // lost. The ASSERT macros only return from this function; the caller has to check for a fatal
    // failure.
    void expect_same(int keys) {
        ASSERT_EQ(flat.size(), model.size());
        for (int k = 0; k < keys; ++k) {
            const std::string* got = flat.find(k);
            auto it = model.find(k);
            ASSERT_EQ(got != nullptr, it != model.end()) << "key " << k;
            if (got)
                ASSERT_EQ(*got, it->second) << "key " << k;
        }
        // Collecting into an ordered map makes the comparison independent of the order for_each
        // visits entries.
        std::map<int, std::string> seen;
        flat.for_each([&](int k, const std::string& v) { seen.emplace(k, v); });
        ASSERT_EQ(seen, model);
    }

    // Half the steps insert, a quarter erase, and the rest do nothing except for a rare clear.
    // keys must be above zero, as it is the divisor.
    void step(std::mt19937& rng, int keys) {
        const int key = static_cast<int>(rng() % keys);
        switch (rng() % 4) {
        case 0:
        case 1: {
            // Being const, the string can't be moved out by the first map before the second one
            // takes it.
            const std::string value = std::to_string(rng() % 1000);
            auto [v, fresh] = flat.try_emplace(key, value);
            auto [it, model_fresh] = model.try_emplace(key, value);
            // For a key already present, both must report false and point at the old value, not
            // the new one.
            ASSERT_EQ(fresh, model_fresh);
            ASSERT_EQ(*v, it->second);
            break;
        }
        case 2:
            ASSERT_EQ(flat.erase(key), model.erase(key) == 1);
            break;
        default:
            // Reached on one step in four and taken one time in 50, so about 15 clears in 3000
            // steps. More would keep the table from filling.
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
        // A fatal failure inside a helper would not end this loop by itself; the wrapper stops at
        // the first bad step and names it.
        ASSERT_NO_FATAL_FAILURE(c.step(rng, keys)) << "step " << i;
        ASSERT_NO_FATAL_FAILURE(c.expect_same(keys)) << "step " << i;
    }
}

TEST(FlatMap, AgreesWithAnOrderedMap) {
    struct Case {
        std::size_t reserved;
        int keys;
    };
    // The cases cover a tiny table, growth from nothing, growth past a reservation (300 keys over
    // 16) and a reservation that is never filled (50 keys in 1000). The seeds come from the key
    // count, so a failing run repeats exactly.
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
    // std::move is only a cast, so second keeps its pointer unless try_emplace really takes it.
    // With key 7 present it must not, and the caller still owns the 2.
    auto [v, fresh] = m.try_emplace(7, std::move(second));
    EXPECT_FALSE(fresh);
    EXPECT_EQ(**v, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 2);
}

// Grows, overwrites (or keeps, through try_emplace) and is emptied whole, again and
// again, as the inference cache is; after each step it must hold exactly what the model holds.
template <class Hash> void dense_against_model(int keys, unsigned seed) {
    std::mt19937 rng(seed);
    DenseMap<int, std::string, Hash> dense;
    std::map<int, std::string> model;
    for (int i = 0; i < 4000; ++i) {
        const int key = static_cast<int>(rng() % keys);
        if (rng() % 200 == 0) {
            // Clearing must keep the bucket count, so a table that is refilled again and again
            // need not grow anew.
            const std::size_t buckets = dense.bucket_count();
            dense.clear();
            model.clear();
            ASSERT_EQ(dense.bucket_count(), buckets) << "step " << i;
        } else {
            const std::string value = std::to_string(rng() % 1000);
            // One write in three keeps an existing value and the others replace it, so a mix-up of
            // the two calls shows as a wrong value.
            if (rng() % 3 == 0) {
                auto [got, fresh] = dense.try_emplace(key, value);
                auto [it, model_fresh] = model.try_emplace(key, value);
                ASSERT_EQ(fresh, model_fresh) << "step " << i;
                ASSERT_EQ(*got, it->second) << "step " << i;
            } else {
                dense.insert_or_assign(key, value);
                model.insert_or_assign(key, value);
            }
        }
        ASSERT_EQ(dense.size(), model.size()) << "step " << i;
        ASSERT_EQ(dense.empty(), model.empty()) << "step " << i;
        for (int k = 0; k < keys; ++k) {
            const std::string* got = dense.find(k);
            auto it = model.find(k);
            ASSERT_EQ(got != nullptr, it != model.end()) << "step " << i << " key " << k;
            if (got)
                ASSERT_EQ(*got, it->second) << "step " << i << " key " << k;
        }
    }
}

TEST(DenseMap, AgreesWithAnOrderedMapThroughRepeatedClears) {
    // With 3 keys nearly every write hits a present key; with 700 the table grows well between
    // clears, which come about every 200 steps.
    for (int keys : {3, 40, 700}) {
        SCOPED_TRACE("keys " + std::to_string(keys));
        dense_against_model<FxHash>(keys, static_cast<unsigned>(keys));
        dense_against_model<CrowdedHash>(keys, static_cast<unsigned>(keys) + 1);
    }
}

// Emptying drops every value it held (their destructors run) and the table then
// fills again from nothing.
TEST(DenseMap, ClearReleasesTheValues) {
    DenseMap<int, std::shared_ptr<int>> m;
    auto held = std::make_shared<int>(5);
    for (int k = 0; k < 100; ++k)
        m.insert_or_assign(k, held);
    m.insert_or_assign(3, std::make_shared<int>(6));
    // 100 entries plus held make 101 owners, and overwriting key 3 released one of them, leaving
    // 100.
    EXPECT_EQ(held.use_count(), 100);
    EXPECT_EQ(**m.find(3), 6);
    m.clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(m.contains(3));
    m.insert_or_assign(3, held);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(**m.find(3), 5);
}

} // namespace
} // namespace vexorin
