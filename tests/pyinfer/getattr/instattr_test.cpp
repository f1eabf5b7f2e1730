// The implicit class attributes: one node per (class, kind), each tied to its class
// only once it is handed out.
#include "pyinfer/getattr/instattr.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

using K = ImplicitAttributeKind;

// Both tables must map the node to this very class, so a node entered in only one of them, or
// under another class, counts as not tied. Each lookup is compared with end() before its value is
// read, so a missing entry gives false.
bool tied_to(const ModuleGraph& g, GNode node, GNode cls) {
    auto overrides = g.overlays.parent_overrides.read();
    auto scopes = g.objects.synthetic_scopes.read();
    auto o = overrides->find(node);
    auto s = scopes->find(node);
    return o != overrides->end() && o->second == cls && s != scopes->end() && s->second == cls;
}

// The two tables are joined by "or" here, where tied_to joins them by "and": a false answer proves
// the node is in neither table, so a half-made tie is caught as well.
bool tied_at_all(const ModuleGraph& g, GNode node) {
    return g.overlays.parent_overrides.read()->contains(node) ||
           g.objects.synthetic_scopes.read()->contains(node);
}

// The first class whose parent is `parent`.
GNode class_under(const ModuleGraph& g, GNode parent) {
    const Tree& tree = module_by_id(g, parent.m)->tree;
    for (NodeId n = 0; n < tree.nodes.size(); ++n)
        if (tree.nodes[n].kind == NodeKind::ClassDef && tree.nodes[n].parent == parent.n)
            return {parent.m, n};
    ADD_FAILURE() << "no class under " << parent.n;
    return parent;
}

TEST(ImplicitClassAttributes, ContentsAndTiesInAnyOrderOfAsking) {
    on_engine_thread([] {
        struct Row {
            const char* what;
            std::vector<K> asks;
        } rows[] = {
            {"the scope's order", {K::Module, K::Qualname, K::Annotations}},
            {"annotations first", {K::Annotations, K::Module}},
            {"one kind twice", {K::Qualname, K::Qualname}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            // A fresh engine for each row, since ties and modules left by an earlier row would
            // upset the counts and the check for kinds never asked for.
            auto g = boot_fixture_engine();
            const ModId m =
                register_source(*g, "pkg.mod", "class A:\n    class B:\n        pass\n");
            const GNode outer = class_under(*g, GNode{m, 0});
            const GNode inner = class_under(*g, outer);

            std::vector<std::pair<K, GNode>> handed;
            for (K kind : row.asks) {
                const std::size_t before = module_count(*g);
                const GNode node = implicit_class_attribute_node(*g, inner, kind);
                // Still empty only on the first ask for this class, the one ask expected to add a
                // module. For three kinds the growth is therefore 1, 0, 0, and asking twice for
                // one kind gives 1, 0.
                const bool first = handed.empty();
                EXPECT_EQ(module_count(*g), before + (first ? 1 : 0)) << "one module per class";
                for (const auto& [k, n] : handed)
                    if (k == kind) {
                        EXPECT_EQ(node, n) << "the same node for the same kind";
                    }
                handed.emplace_back(kind, node);
                EXPECT_EQ(node_parent(*g, node), inner);
                EXPECT_TRUE(tied_to(*g, node, inner));
                const Node& record = graph_node(*g, node);
                switch (kind) {
                case K::Module:
                    EXPECT_EQ(record.as<nodes::Const>().value, ConstValue::str("pkg.mod"));
                    break;
                case K::Qualname:
                    // The constant carries the module name in front of the nested class path, so B
                    // inside A gives "pkg.mod.A.B" and not "A.B".
                    EXPECT_EQ(record.as<nodes::Const>().value, ConstValue::str("pkg.mod.A.B"));
                    break;
                case K::Annotations:
                    EXPECT_EQ(record.kind, NodeKind::Unknown);
                    break;
                }
            }
            // A kind never asked for is tied to nothing.
            const ModId made = handed.front().second.m;
            for (K kind : {K::Module, K::Qualname, K::Annotations}) {
                const bool asked =
                    std::find(row.asks.begin(), row.asks.end(), kind) != row.asks.end();
                // The id of an unasked node has to be computed, because asking for the node would
                // tie it. Each kind's node sits at the kind's numeric value plus one in the
                // class's own module. The row "annotations first" checks Qualname this way, while
                // the first row asks for every kind and so checks nothing here.
                if (!asked)
                    EXPECT_FALSE(tied_at_all(*g, GNode{made, static_cast<NodeId>(kind) + 1}));
            }
            // Another class gets nodes of its own.
            const GNode other = implicit_class_attribute_node(*g, outer, K::Qualname);
            EXPECT_NE(other.m, made);
            EXPECT_EQ(graph_node(*g, other).as<nodes::Const>().value, ConstValue::str("pkg.mod.A"));
        }
    });
}

} // namespace
} // namespace vexorin::testing
