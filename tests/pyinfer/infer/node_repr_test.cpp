// Node reprs: the class name, the name where the kind has one, the line, and the
// fixed address.
#include "pyinfer/infer/node_repr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;
using testing::with_source_module;

// The rows below find nodes by line and column in this text, so inserting a line or shifting a
// column here moves the expected positions as well as the "l.N" part of the wanted reprs.
constexpr const char* kSource = "import os\n"     // 1
                                "x = None\n"      // 2
                                "y = 'text'\n"    // 3
                                "def f(): pass\n" // 4
                                "async def g(): pass\n"
                                "class C: pass\n" // 6
                                "os.path(x)[0]\n" // 7
                                "z = {1: 2}, [b''], {1.5}, (..., 1j)\n"
                                "w = lambda: 0\n"; // 9

struct ReprRow {
    NodeAt at;
    const char* want;
};

TEST(NodeRepr, KindsNamesAndLines) {
    const ReprRow rows[] = {
        {{0, 0, NodeKind::Module}, "<NodeNG l.0 at 0x102345678>"},
        {{2, 4}, "<Const.NoneType l.2 at 0x102345678>"},
        {{3, 4}, "<Const.str l.3 at 0x102345678>"},
        {{4, 0, NodeKind::FunctionDef}, "<FunctionDef.f l.4 at 0x102345678>"},
        {{5, 0, NodeKind::AsyncFunctionDef}, "<NodeNG l.5 at 0x102345678>"},
        {{6, 0, NodeKind::ClassDef}, "<ClassDef.C l.6 at 0x102345678>"},
        {{7, 0, NodeKind::Subscript}, "<NodeNG l.7 at 0x102345678>"},
        {{7, 0, NodeKind::Call}, "<Call l.7 at 0x102345678>"},
        {{7, 0, NodeKind::Attribute}, "<Attribute.path l.7 at 0x102345678>"},
        {{7, 0, NodeKind::Name}, "<Name.os l.7 at 0x102345678>"},
        {{8, 4, NodeKind::Tuple}, "<Tuple.tuple l.8 at 0x102345678>"},
        {{8, 4, NodeKind::Dict}, "<Dict.dict l.8 at 0x102345678>"},
        {{8, 12, NodeKind::List}, "<List.list l.8 at 0x102345678>"},
        {{8, 13}, "<Const.bytes l.8 at 0x102345678>"},
        {{8, 19, NodeKind::Set}, "<Set.set l.8 at 0x102345678>"},
        {{8, 20}, "<Const.float l.8 at 0x102345678>"},
        {{8, 27}, "<Const.ellipsis l.8 at 0x102345678>"},
        {{8, 32}, "<Const.complex l.8 at 0x102345678>"},
        {{9, 4, NodeKind::Lambda}, "<NodeNG l.9 at 0x102345678>"},
    };
    with_source_module(kSource, [&](ModuleGraph& graph, ModId m) {
        std::vector<NodeId> ids;
        for (const ReprRow& row : rows) {
            auto n = find_node_at(graph, m, row.at);
            // ASSERT_TRUE returns from this lambda when the lookup fails, so *n is read only when
            // a node was found; the message gives the row that missed.
            ASSERT_TRUE(n) << row.want << " " << row.at.line << ":" << row.at.col;
            EXPECT_EQ(node_repr(graph, m, *n), row.want);
            ids.push_back(*n);
        }
        // The batch call must return one repr per id in the order given; the size is asserted
        // before back() is read.
        std::vector<std::string> all = node_reprs(graph, m, ids);
        ASSERT_EQ(all.size(), ids.size());
        EXPECT_EQ(all.back(), rows[std::size(rows) - 1].want);
        const std::pair<NodeId, NodeId> pair{ids[1], ids[3]};
        auto pairs = node_pair_reprs(graph, m, std::span(&pair, 1));
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].first, rows[1].want);
        EXPECT_EQ(pairs[0].second, rows[3].want);
    });
}

} // namespace
} // namespace vexorin
