#include "pyinfer/base/inference_cache.h"

#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

InferenceCacheKey key_of(NodeId n) {
    InferenceCacheKey k;
    k.node = GNode{1, n};
    return k;
}

RunValues node_run(NodeId first, std::size_t count) {
    RunValues out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(Value::node_ref({2, static_cast<NodeId>(first + i)}));
    return out;
}

// The key's values, read under a pin as a replay reads them.
std::optional<std::vector<Value>> read_run(InferenceCache& cache, NodeId key) {
    std::optional<std::span<const Value>> pinned = cache.pin(key_of(key));
    if (!pinned)
        return std::nullopt;
    std::vector<Value> out(pinned->begin(), pinned->end());
    cache.unpin();
    return out;
}

void expect_run(InferenceCache& cache, NodeId key, NodeId first, std::size_t count) {
    std::optional<std::vector<Value>> run = read_run(cache, key);
    ASSERT_TRUE(run) << key;
    ASSERT_EQ(run->size(), count) << key;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ((*run)[i].node(), (GNode{2, static_cast<NodeId>(first + i)})) << key;
}

// Runs of every length the cache meets, among them an empty run, runs that end a
// chunk and one longer than a chunk, read back after many more runs were stored.
TEST(InferenceCache, RunsReadBackAsStored) {
    struct Row {
        NodeId key;
        std::size_t count;
    };
    const Row rows[] = {{1, 1}, {2, 0}, {3, 2}, {4, 101}, {5, 5000}, {6, 1}, {7, 3}};
    InferenceCache cache;
    for (int round = 0; round < 50; ++round)
        for (const Row& r : rows)
            cache.store(key_of(r.key + 100 * (round + 1)), node_run(r.key * 10, r.count));
    for (const Row& r : rows)
        cache.store(key_of(r.key), node_run(r.key * 10, r.count));
    EXPECT_EQ(cache.size(), 51 * std::size(rows));
    for (const Row& r : rows) {
        expect_run(cache, r.key, r.key * 10, r.count);
        expect_run(cache, r.key + 100 * 7, r.key * 10, r.count);
    }
    EXPECT_FALSE(read_run(cache, 99));
    EXPECT_FALSE(cache.contains(key_of(99)));
    EXPECT_TRUE(cache.contains(key_of(2)));
}

// A key stored again answers with its new run, and the old run's values are let go
// at once rather than kept until the next wipe.
TEST(InferenceCache, StoringAKeyAgainDropsItsOldValues) {
    InferenceCache cache;
    auto payload = make_rc<ConstValue>(ConstValue::integer(7));
    RunValues first;
    first.push_back(Value::constant(payload));
    cache.store(key_of(1), std::move(first));
    EXPECT_EQ(payload.strong_count(), 2u);
    cache.store(key_of(1), node_run(5, 2));
    EXPECT_EQ(payload.strong_count(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    expect_run(cache, 1, 5, 2);
}

// A wipe drops every run and its values, and keeps the index's slots.
TEST(InferenceCache, ClearDropsRunsAndKeepsTheIndex) {
    InferenceCache cache;
    auto payload = make_rc<ConstValue>(ConstValue::integer(7));
    for (NodeId n = 0; n < 300; ++n) {
        RunValues run;
        run.push_back(Value::constant(payload));
        cache.store(key_of(n), std::move(run));
    }
    const std::size_t buckets = cache.bucket_count();
    cache.clear();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(payload.strong_count(), 1u);
    EXPECT_EQ(cache.bucket_count(), buckets);
    EXPECT_FALSE(read_run(cache, 3));
    cache.store(key_of(3), node_run(1, 1));
    expect_run(cache, 3, 1, 1);
}

InferenceCacheKey bound_key_of(NodeId n, NodeId bound) {
    InferenceCacheKey k = key_of(n);
    k.has_bound = true;
    k.bound = value_key(Value::node_ref({3, bound}));
    return k;
}

std::optional<NodeId> first_node_of(InferenceCache& cache, const InferenceCacheKey& key) {
    std::optional<std::span<const Value>> pinned = cache.pin(key);
    if (!pinned)
        return std::nullopt;
    const NodeId n = pinned->front().node().n;
    cache.unpin();
    return n;
}

// Keys that differ only in their bound value, or in having one, name different runs;
// an equal bound value made anew finds its run; and the numbers a wipe gave bound
// values are not taken for those stored after it.
TEST(InferenceCache, BoundValuesTellKeysApart) {
    InferenceCache cache;
    cache.store(key_of(1), node_run(10, 1));
    cache.store(bound_key_of(1, 5), node_run(20, 1));
    cache.store(bound_key_of(1, 6), node_run(30, 1));
    cache.store(bound_key_of(2, 5), node_run(40, 1));
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(first_node_of(cache, key_of(1)), 10u);
    EXPECT_EQ(first_node_of(cache, bound_key_of(1, 5)), 20u);
    EXPECT_EQ(first_node_of(cache, bound_key_of(1, 6)), 30u);
    EXPECT_EQ(first_node_of(cache, bound_key_of(2, 5)), 40u);
    EXPECT_FALSE(cache.contains(bound_key_of(2, 6)));
    EXPECT_FALSE(cache.contains(bound_key_of(1, 7)));
    cache.clear();
    cache.store(bound_key_of(1, 6), node_run(50, 1));
    EXPECT_FALSE(cache.contains(bound_key_of(1, 5)));
    EXPECT_FALSE(cache.contains(key_of(1)));
    EXPECT_EQ(first_node_of(cache, bound_key_of(1, 6)), 50u);
}

// What a replay hands on stays put while it is pinned, through a wipe and through
// a new run of the same key, and goes when the last pin does.
TEST(InferenceCache, PinnedValuesOutliveAWipeAndAReplacement) {
    struct Row {
        const char* what;
        bool wipe;
    };
    const Row rows[] = {{"a wipe", true}, {"a new run of the key", false}};
    for (const Row& row : rows) {
        InferenceCache cache;
        auto payload = make_rc<ConstValue>(ConstValue::integer(7));
        RunValues run;
        run.push_back(Value::constant(payload));
        run.push_back(Value::node_ref({2, 9}));
        cache.store(key_of(1), std::move(run));
        std::optional<std::span<const Value>> outer = cache.pin(key_of(1));
        std::optional<std::span<const Value>> inner = cache.pin(key_of(1));
        ASSERT_TRUE(outer && inner) << row.what;
        if (row.wipe)
            cache.clear();
        else
            cache.store(key_of(1), node_run(20, 1));
        for (NodeId n = 100; n < 5000; ++n) // enough runs to add chunks meanwhile
            cache.store(key_of(n), node_run(n, 1));
        EXPECT_EQ((*outer)[0].constant().get(), payload.get()) << row.what;
        EXPECT_EQ((*outer)[1].node(), (GNode{2, 9})) << row.what;
        cache.unpin();
        EXPECT_EQ(payload.strong_count(), 2u) << row.what;
        cache.unpin();
        EXPECT_EQ(payload.strong_count(), 1u) << row.what;
        if (!row.wipe)
            expect_run(cache, 1, 20, 1);
    }
}

} // namespace
} // namespace vexorin
