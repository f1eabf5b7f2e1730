// Node positions kept packed beside the node records give back exactly the numbers they
// were given, the wide and unusual ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "pyast/tree.h"

namespace vexorin {
namespace {

constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kMaxCol = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinCol = std::numeric_limits<std::int32_t>::min();

struct Row {
    const char* what;
    NodePosition at;
    bool narrow; // fits the 8-byte record
};

const Row kRows[] = {
    {"no position", {}, true},
    {"synthetic", {0, 0, 0, -1, 0}, true},
    {"one line", {3, 4, 3, 7, 3}, true},
    {"before the block ends are known", {3, 4, 3, 7, 0}, true},
    {"column 4094", {1, 4094, 1, 4094, 1}, true},
    {"column 4095", {1, 4095, 1, 0, 1}, false},
    {"end column 4095", {1, 0, 1, 4095, 1}, false},
    {"column 65534", {1, 65534, 1, 65535, 1}, false},
    {"column 65535", {1, 65535, 1, 65536, 1}, false},
    {"column 65536", {1, 65536, 2, 0, 2}, false},
    {"widest column", {1, kMaxCol, 1, kMaxCol, 1}, false},
    {"column -2", {1, -2, 1, -1, 1}, false},
    {"lowest column", {1, kMinCol, 1, kMinCol, 1}, false},
    {"no column, a line", {7, -1, 0, -1, 7}, true},
    {"multi-line", {10, 4, 14, 1, 14}, true},
    {"ends 4094 lines below", {10, 0, 4104, 0, 4104}, true},
    {"ends 4095 lines below", {10, 0, 4105, 0, 4105}, false},
    {"ends far below", {10, 0, 1'000'010, 0, 1'000'010}, false},
    {"ends above its start", {10, 0, 5, 0, 5}, false},
    {"block ends 254 below the end", {10, 0, 12, 3, 266}, true},
    {"block ends 255 below the end", {10, 0, 12, 3, 267}, false},
    {"block ends far below", {10, 0, 12, 3, 90'000}, false},
    {"block ends above the end", {10, 0, 12, 3, 11}, false},
    {"block end from the line", {10, -1, 0, -1, 12}, true},
    {"block end 1 below line 10", {10, -1, 0, -1, 1}, false},
    {"module root", {0, 0, 0, -1, 5000}, false},
    {"line 1048574", {1'048'574, 0, 1'048'574, 1, 1'048'574}, true},
    {"line 1048575", {1'048'575, 0, 1'048'575, 1, 1'048'575}, false},
    {"line 1048576", {1'048'576, 0, 1'048'576, 1, 1'048'576}, false},
    {"highest lines", {kMaxLine, 0, kMaxLine, 0, kMaxLine}, false},
    {"highest end line", {1, 0, kMaxLine, 0, 0}, false},
};

// All five numbers go into the text with separators between them, so equal texts mean equal
// positions and a failed check prints both in readable form.
std::string describe(const NodePosition& p) {
    return std::to_string(p.lineno) + ":" + std::to_string(p.col_offset) + "-" +
           std::to_string(p.end_lineno) + ":" + std::to_string(p.end_col_offset) + " block " +
           std::to_string(p.block_end_line);
}

TEST(NodePositions, EveryPositionComesBackExactly) {
    NodeTable table;
    for (const Row& row : kRows)
        table.append(Node{}, row.at);
    // The loop below uses the node id as an index into kRows, so the two sizes must match first.
    ASSERT_EQ(table.size(), std::size(kRows));
    std::size_t wide = 0;
    for (NodeId id = 0; id < table.size(); ++id) {
        const Row& row = kRows[id];
        EXPECT_EQ(describe(table.position(id)), describe(row.at)) << row.what;
        // pack must give no value as soon as one field is out of range, and a value for every row
        // marked narrow.
        EXPECT_EQ(PackedPosition::pack(row.at).has_value(), row.narrow) << row.what;
        wide += row.narrow ? 0 : 1;
    }
    // Numbers that come back right do not show which form held them; the count catches a narrow
    // row stored wide.
    EXPECT_EQ(table.wide_count(), wide);
}

// A node's position set again, narrow to wide, wide to narrow and wide to wide, leaves
// every other node's as it was.
TEST(NodePositions, SettingAgainTouchesOnlyThatNode) {
    const std::size_t count = std::size(kRows);
    // A shift from 1 to count - 1 gives each even node every row but its own. With 31 rows and
    // shift 1, node 0 takes row 1 and node 30 wraps round to row 0. The table is built anew for
    // each shift, so changes never add up.
    for (std::size_t shift = 1; shift < count; ++shift) {
        NodeTable table;
        for (const Row& row : kRows)
            table.append(Node{}, row.at);
        for (NodeId id = 0; id < count; id += 2)
            table.set_position(id, kRows[(id + shift) % count].at);
        for (NodeId id = 0; id < count; ++id) {
            // Odd nodes were never set again and must still hold their first row, though both
            // their neighbours changed.
            const Row& want = id % 2 ? kRows[id] : kRows[(id + shift) % count];
            EXPECT_EQ(describe(table.position(id)), describe(want.at))
                << "shift " << shift << ", node " << id << " (" << want.what << ")";
        }
    }
}

// Setting a block end alone leaves the same position, and the same wide records, as
// setting the whole position with that block end: in the field, at its limits, past
// them and above the base, from narrow and from wide records.
TEST(NodePositions, ABlockEndSetAloneIsAsTheWholePositionSet) {
    for (const Row& row : kRows) {
        // A block end is measured from the end line, or from the line when the end line is 0.
        const std::uint32_t base = row.at.end_lineno ? row.at.end_lineno : row.at.lineno;
        // For base 12 this tries 0, 12, 13, 266, 267, 90012, 11 and 1. The arithmetic is unsigned
        // and wraps: base 0 makes base - 1 the highest line, and the highest line makes base + 1
        // zero.
        for (const std::uint32_t block_end :
             {0u, base, base + 1, base + 254, base + 255, base + 90'000, base - 1, 1u}) {
            NodeTable alone, whole;
            alone.append(Node{}, row.at);
            whole.append(Node{}, row.at);
            NodePosition want = row.at;
            want.block_end_line = block_end;
            alone.set_block_end_line(0, block_end);
            whole.set_position(0, want);
            const std::string what =
                std::string(row.what) + ", block end " + std::to_string(block_end);
            EXPECT_EQ(describe(alone.position(0)), describe(want)) << what;
            // A row that is wide only through its block end must give up its wide record once the
            // new block end fits, just as setting the whole position does.
            EXPECT_EQ(alone.wide_count(), whole.wide_count()) << what;
            EXPECT_EQ(alone.block_end_line(0), block_end) << what;
            EXPECT_EQ(alone.col_offset(0), row.at.col_offset) << what;
        }
    }
}

TEST(NodePositions, TheTableKeepsItsNodesAndTheirPositionsTogether) {
    Tree tree;
    Node name;
    name.kind = NodeKind::Name;
    name.parent = 0;
    EXPECT_EQ(tree.nodes.append(Node{}), 0u);
    EXPECT_EQ(tree.nodes.append(std::move(name), {2, 65536, 2, 65540, 2}), 1u);
    Tree copy = tree;
    // Node 1 is wide in the original and narrow in the copy after this call, so the checks below
    // fail if the two trees share wide records.
    copy.set_position(1, {4, 1, 4, 2, 4});
    EXPECT_EQ(tree.node(1).kind, NodeKind::Name);
    EXPECT_EQ(describe(tree.position(1)), describe({2, 65536, 2, 65540, 2}));
    EXPECT_EQ(describe(copy.position(1)), describe({4, 1, 4, 2, 4}));
    EXPECT_EQ(describe(tree.position(0)), describe(NodePosition{}));
    // Ids run from 0, so 2 is the first one past the two nodes.
    EXPECT_THROW(tree.position(2), std::out_of_range);
}

} // namespace
} // namespace vexorin
