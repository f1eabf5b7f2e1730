#include "pyinfer/base/state/node_lookup.h"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "support/engine.h"

namespace vexorin::testing {
namespace {

// The inline lookups on a module whose parents two overrides join into a cycle:
// an override wins over the node's own parent, and a climb through the inline step
// ends where it would come back.
TEST(NodeLookup, InlineLookupsHonourOverridesAndEndCycles) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // 0 Module, 1 Expr, 2 Const 's', 3 Expr, 4 Const b'b'.
        const ModId m = register_source(*g, "m", "'s'\nb'b'\n");
        {
            auto overrides = g->overlays.parent_overrides.write();
            overrides->emplace(GNode{m, 4}, GNode{m, 1});
            overrides->emplace(GNode{m, 1}, GNode{m, 4});
        }
        struct Row {
            const char* what;
            NodeId n;
            NodeKind kind;
            std::optional<GNode> parent;
            bool statement;
            bool str_const;
            std::uint32_t line;
        } rows[] = {
            {"an override over a statement's parent", 1, NodeKind::Expr, GNode{m, 4}, true, false,
             1},
            {"a str constant under its own parent", 2, NodeKind::Const, GNode{m, 1}, false, true,
             1},
            {"a bytes constant under an override", 4, NodeKind::Const, GNode{m, 1}, false, false,
             2},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const GNode at{m, row.n};
            EXPECT_EQ(node_lookup::node_kind(*g, at), row.kind);
            EXPECT_EQ(node_lookup::node_parent(*g, at), row.parent);
            EXPECT_EQ(node_lookup::node_in_group(*g, at, KindGroup::Statement), row.statement);
            EXPECT_EQ(node_lookup::node_in_group(*g, at, KindGroup::StrConst), row.str_const);
            EXPECT_EQ(node_lookup::node_lineno(*g, at), row.line);
        }
        EXPECT_EQ(node_lookup::node_parent(*g, {m, 0}), std::nullopt);

        // 4 -> 1 by the override, then 1 -> 4 again: the climb ends at 1.
        ParentClimb up(*g, {m, 4});
        EXPECT_EQ(node_lookup::climb_parent(up, {m, 4}), (GNode{m, 1}));
        EXPECT_EQ(node_lookup::climb_parent(up, {m, 1}), std::nullopt);
    });
}

TEST(NodeLookupDeathTest, ABadNodeEndsTheProgram) {
    EXPECT_EXIT(on_engine_thread([] {
                    auto g = boot_fixture_engine();
                    node_lookup::graph_node(*g, {9999, 0});
                }),
                ::testing::ExitedWithCode(70), "internal error: no module of GNode");
    EXPECT_EXIT(on_engine_thread([] {
                    auto g = boot_fixture_engine();
                    node_lookup::node_parent(*g, {0, 4000000000u});
                }),
                ::testing::ExitedWithCode(70), "internal error: no node GNode");
}

} // namespace
} // namespace vexorin::testing
