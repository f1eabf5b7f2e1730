#include "pycheckers/context/node_answers.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

TEST(NodeAnswers, KeepsEachNodesLastAnswerAcrossGrowth) {
    NodeAnswers memo;
    EXPECT_EQ(memo.find({0, 0}), std::nullopt);
    // Nodes of several modules, the same node ids in each, past many doublings.
    for (ModId m = 0; m < 4; ++m)
        for (NodeId n = 0; n < 5000; ++n)
            memo.set({m, n}, (m + n) % 3 == 0);
    memo.set({2, 7}, true);  // replaced: 9 % 3 == 0 gave false
    memo.set({3, 0}, false); // replaced: 3 % 3 == 0 gave true
    EXPECT_EQ(memo.size(), 20000u);
    for (ModId m = 0; m < 4; ++m)
        for (NodeId n = 0; n < 5000; ++n) {
            const bool want = (m == 2 && n == 7) || (!(m == 3 && n == 0) && (m + n) % 3 == 0);
            ASSERT_EQ(memo.find({m, n}), want) << m << " " << n;
        }
    EXPECT_EQ(memo.find({4, 0}), std::nullopt);
    EXPECT_EQ(memo.find({0, 5000}), std::nullopt);
}

TEST(NodeAnswers, TellsApartNodesAtTheEdgesOfTheirIds) {
    // Nodes that share one of their two ids, at either end of its range: each keeps
    // its own answer through the regrowths the filler entries cause.
    constexpr std::uint32_t kTop = 0xFFFFFFFFu;
    struct Case {
        GNode node;
        bool answer;
    };
    const Case cases[] = {
        {{0, kTop}, true},         {{kTop, 0}, false},     {{kTop - 1, kTop}, true},
        {{kTop, kTop - 1}, false}, {{1, kTop - 1}, false}, {{kTop - 1, 1}, true},
    };
    NodeAnswers memo;
    for (const Case& c : cases)
        memo.set(c.node, c.answer);
    for (NodeId n = 0; n < 1000; ++n)
        memo.set({7, n}, n % 2 == 0);
    for (const Case& c : cases)
        EXPECT_EQ(memo.find(c.node), c.answer) << c.node.m << " " << c.node.n;
    EXPECT_EQ(memo.find({kTop, kTop - 2}), std::nullopt);
    EXPECT_EQ(memo.find({0, kTop - 1}), std::nullopt);
}

TEST(NodeCounts, AddsUpEachNodesAmountsAcrossGrowth) {
    NodeCounts counts;
    EXPECT_EQ(counts.find({0, 0}), std::nullopt);
    // Two rounds over the same nodes: the second adds to what the first left, after the
    // table has grown many times in between.
    for (int round = 0; round < 2; ++round)
        for (ModId m = 0; m < 3; ++m)
            for (NodeId n = 0; n < 4000; ++n)
                counts.add({m, n}, std::int64_t{n % 5} + m);
    counts.add({1, 3}, -100);
    EXPECT_EQ(counts.size(), 12000u);
    for (ModId m = 0; m < 3; ++m)
        for (NodeId n = 0; n < 4000; ++n) {
            const std::int64_t want = 2 * (std::int64_t{n % 5} + m) - (m == 1 && n == 3 ? 100 : 0);
            ASSERT_EQ(counts.find({m, n}), want) << m << " " << n;
        }
    EXPECT_EQ(counts.find({3, 0}), std::nullopt);
}

} // namespace
} // namespace vexorin
