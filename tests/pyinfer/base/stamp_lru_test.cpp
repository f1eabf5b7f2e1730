/*
 * Runs the cache beside a plain list that follows the eviction rule literally and compares the two
 * after each lookup. A lookup takes its stamp first and may run others before it stores its
 * result, so entries can arrive with stamps older than those already held. Two short tests then
 * fix the effect of a hit and of a cap of 0.
 */
#include "pyinfer/base/stamp_lru.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

// The cache as the eviction rule states it: a list scanned for the smallest stamp.
struct NaiveLru {
    struct Entry {
        int key, value;
        std::uint64_t stamp;
    };
    std::uint64_t cap;
    std::vector<Entry> entries;

    Entry* find(int key) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.key == key; });
        return it == entries.end() ? nullptr : &*it;
    }
    std::optional<int> hit(int key, std::uint64_t stamp) {
        Entry* e = find(key);
        if (!e)
            return std::nullopt;
        e->stamp = stamp;
        return e->value;
    }
    void insert(int key, int value, std::uint64_t stamp) {
        // Room is made before asking whether the key is present, so storing a held key in a full
        // cache still evicts an entry. With a cap of 0 the emptiness check lets the first entry
        // in, so the cache then holds one.
        if (entries.size() >= cap && !entries.empty()) {
            auto oldest =
                std::min_element(entries.begin(), entries.end(),
                                 [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
            entries.erase(oldest);
        }
        // A nested lookup may have stored this key meanwhile; the outer result replaces it, older
        // stamp included.
        if (Entry* e = find(key))
            *e = {key, value, stamp};
        else
            entries.push_back({key, value, stamp});
    }
};

struct Pair {
    StampLru<int, int> lru;
    NaiveLru naive;
    std::uint64_t clock = 0;

    void expect_same() {
        ASSERT_EQ(lru.size(), naive.entries.size());
        for (const auto& e : naive.entries) {
            ASSERT_EQ(lru.stamp_of(e.key), e.stamp) << "key " << e.key;
            ASSERT_EQ(*lru.peek(e.key), e.value);
        }
        // The cache may hold more stamps than entries, within a limit: 513 for caps up to 64, and
        // 1025 for a cap of 128.
        ASSERT_LE(lru.stamp_count(), 8 * std::max<std::uint64_t>(lru.cap(), 64) + 1);
    }

    // One cached lookup: a hit, or a miss that may run nested lookups before it
    // enters its own result with its own (earlier) stamp.
    void lookup(std::mt19937& rng, int keys, int nesting) {
        const std::uint64_t stamp = ++clock;
        const int key = static_cast<int>(rng() % keys);
        auto a = lru.hit(key, stamp);
        auto b = naive.hit(key, stamp);
        ASSERT_EQ(a, b);
        if (a)
            return expect_same();
        // Up to two nested lookups at each of two levels, so one step makes at most 1 + 2 + 4 = 7
        // lookups.
        if (nesting > 0)
            for (unsigned i = rng() % 3; i > 0; --i)
                lookup(rng, keys, nesting - 1);
        const int value = static_cast<int>(rng() % 1000);
        lru.insert(key, value, stamp);
        naive.insert(key, value, stamp);
        expect_same();
    }
};

TEST(StampLru, AgreesWithTheNaiveModel) {
    for (std::uint64_t cap : {0, 1, 2, 128}) {
        for (int keys : {3, 40, 400}) {
            std::mt19937 rng(static_cast<unsigned>(cap * 1000 + keys));
            Pair p{StampLru<int, int>(cap), NaiveLru{cap, {}}};
            for (int step = 0; step < 4000; ++step) {
                // A failed ASSERT only leaves the helper it is in; this stops the test at the
                // first difference.
                ASSERT_NO_FATAL_FAILURE(p.lookup(rng, keys, 2))
                    << "cap " << cap << " keys " << keys << " step " << step;
            }
        }
    }
}

TEST(StampLru, AHitRefreshesItsEntry) {
    StampLru<int, int> lru(2);
    std::uint64_t clock = 0;
    lru.insert(1, 10, ++clock);
    lru.insert(2, 20, ++clock);
    // The hit gives key 1 stamp 3, which leaves key 2 with the smallest stamp, 2, and so next to
    // go.
    EXPECT_EQ(lru.hit(1, ++clock), 10);
    lru.insert(3, 30, ++clock);
    EXPECT_FALSE(lru.peek(2));
    EXPECT_TRUE(lru.peek(1) && lru.peek(3));
}

TEST(StampLru, CapZeroHoldsAtMostOneEntry) {
    StampLru<int, int> lru(0);
    lru.insert(1, 1, 1);
    EXPECT_EQ(lru.size(), 1u);
    lru.insert(2, 2, 2);
    EXPECT_EQ(lru.size(), 1u);
    EXPECT_TRUE(lru.peek(2));
}

} // namespace
} // namespace vexorin
