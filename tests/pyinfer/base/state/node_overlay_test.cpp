#include "pyinfer/base/state/node_overlay.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vexorin::testing {
namespace {

// Marks in a module's word, across the word's edge into a row of its own, far past
// the row's first size, and in a module far above the others; every mark stays
// seen and no neighbour is seen with it.
TEST(NodeBits, MarksSurviveSpillingIntoARow) {
    struct Row {
        const char* what;
        std::vector<GNode> marks;
    } rows[] = {
        {"inside the word", {{0, 0}, {0, 1}, {0, 62}}},
        {"the word's edge", {{3, 62}, {3, 63}}},
        {"spill keeps the word's bits", {{1, 5}, {1, 40}, {1, 64}, {1, 500}, {1, 2}}},
        {"a lone mark past the word", {{2, 1000}}},
        {"a far module", {{70000, 1}, {70000, 63}}},
        {"two spilled modules", {{4, 70}, {5, 80}, {4, 3}, {5, 4}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NodeBits bits;
        for (std::size_t i = 0; i < row.marks.size(); ++i) {
            bits.mark(row.marks[i]);
            for (std::size_t j = 0; j < row.marks.size(); ++j)
                EXPECT_EQ(bits.maybe(row.marks[j]), j <= i)
                    << row.marks[j].m << "," << row.marks[j].n;
        }
        for (const GNode g : row.marks)
            for (const GNode near : {GNode{g.m, g.n + 1}, GNode{g.m + 1, g.n}}) {
                const bool marked =
                    std::find(row.marks.begin(), row.marks.end(), near) != row.marks.end();
                EXPECT_EQ(bits.maybe(near), marked) << near.m << "," << near.n;
            }
    }
}

TEST(NodeBits, UnmarkedModulesAndNodesAreNotThere) {
    NodeBits bits;
    EXPECT_FALSE(bits.maybe({0, 0}));
    bits.mark({9, 1});
    EXPECT_FALSE(bits.maybe({8, 1}));
    EXPECT_FALSE(bits.maybe({9, 0}));
    EXPECT_FALSE(bits.maybe({9, 63}));
    EXPECT_FALSE(bits.maybe({9, 0xFFFFFFFFu}));
    EXPECT_TRUE(bits.maybe({9, 1}));
}

TEST(NodeOverlayMap, FindsWhatWasInsertedOnly) {
    NodeOverlayMap<int> map;
    map.insert_or_assign({2, 1}, 10);
    map.try_emplace({2, 100}, 20);
    map[{7, 64}] = 30;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at({2, 1}), 10);
    EXPECT_EQ(map.find({2, 100})->second, 20);
    EXPECT_TRUE(map.contains({7, 64}));
    EXPECT_EQ(map.find({2, 2}), map.end());
    EXPECT_FALSE(map.contains({7, 63}));
}

} // namespace
} // namespace vexorin::testing
