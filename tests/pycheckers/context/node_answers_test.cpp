#include "pycheckers/context/node_answers.h"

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

} // namespace
} // namespace vexorin
