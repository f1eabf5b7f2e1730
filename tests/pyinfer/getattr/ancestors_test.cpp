// Ancestor walks over class hierarchies written as source.
#include "pyinfer/getattr/ancestors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/dump/ancestors_dump.h"
#include "pyinfer/graph/finish.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/transforms/wipe.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

std::string names_of(const ModuleGraph& g, const std::vector<GNode>& classes) {
    std::string out;
    for (GNode c : classes)
        out += (out.empty() ? "" : " ") + node_name_string(g, c).value_or("?");
    return out;
}

GNode class_named(const ModuleGraph& g, ModId m, std::string_view name) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_is_classdef(g, {m, n}) && node_name_string(g, {m, n}) == name)
            return {m, n};
    ADD_FAILURE() << "no class " << name;
    return {};
}

TEST(Ancestors, OrderOfFirstMeeting) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "class Base: pass\nclass A(Base): pass\n"
                                        "class B(Base): pass\nclass C(A, B): pass\n"
                                        "class L([]): pass\nclass P(A if x else B): pass\n");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "C"), true, {})),
                  "A Base object B");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "C"), false, {})), "A B");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "L"), true, {})),
                  "list object");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "Base"), true, {})),
                  "object");
        // A base that infers to two classes reports both, in inference order.
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "P"), false, {})), "A B");
        const GNode object = (*well_known_builtins(*g))[WellKnown::Object];
        EXPECT_TRUE(collect_ancestors(*g, object, true, {}).empty());

        std::vector<GNode> first;
        EXPECT_EQ(walk_ancestors(*g, class_named(*g, m, "C"), true, new_inference_context(), 0,
                                 [&](ModId mm, NodeId n) {
                                     first.push_back({mm, n});
                                     return Flow::Stop;
                                 }),
                  InferOutcome::Stopped);
        EXPECT_EQ(names_of(*g, first), "A");

        const GNode c = class_named(*g, m, "C");
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "m.C", {}));
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "m.Base", {}));
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "builtins.object", {}));
        EXPECT_FALSE(class_has_ancestor_named(*g, c, "m.L", {}));
    });
}

// A chain of diamonds: every class below the top is met through two bases.  A walk
// that walked each repeated class again would take 2^40 walks here.
TEST(Ancestors, DiamondChainsWalkEachClassOnce) {
    constexpr int kLevels = 40;
    std::string source = "class D0: pass\n";
    for (int i = 0; i < kLevels; ++i) {
        const std::string d = "D" + std::to_string(i), n = std::to_string(i);
        source += "class L" + n + "(" + d + "): pass\nclass R" + n + "(" + d + "): pass\n";
        source += "class D" + std::to_string(i + 1) + "(L" + n + ", R" + n + "): pass\n";
    }
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", source);
        // Level by level, so that each base is inferred (and counted) once, under a
        // context of its own, before the top walk replays it.
        std::vector<GNode> top;
        for (int i = 1; i <= kLevels; ++i)
            top = collect_ancestors(*g, class_named(*g, m, "D" + std::to_string(i)), true, {});
        std::string want;
        for (int i = kLevels - 1; i >= 0; --i)
            want += "L" + std::to_string(i) + " D" + std::to_string(i) + " ";
        want += "object";
        for (int i = 0; i < kLevels; ++i)
            want += " R" + std::to_string(i);
        EXPECT_EQ(names_of(*g, top), want);
    });
}

// A recursive walk from the top that replayed stored results only is kept and
// replayed: the same classes in the same order, a stop honoured, the copy dropped
// by a wipe.  Under a context that takes part in the result cache's keys nothing
// is kept.
TEST(Ancestors, KeptWalksReplayTheSameReports) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "class Base: pass\nclass A(Base): pass\n"
                                        "class B(Base): pass\nclass C(A, B): pass\n"
                                        "class D(C, int): pass\n");
        finish_module(*g, m);
        const GNode d = class_named(*g, m, "D");
        const std::string fresh = names_of(*g, collect_ancestors(*g, d, true, {}));
        EXPECT_EQ(fresh, "C A Base object B int");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, new_inference_context())), fresh);
        EXPECT_TRUE(g->kept_ancestor_walks.read()->contains(d));
        std::vector<GNode> until_base;
        EXPECT_EQ(walk_ancestors(*g, d, true, new_inference_context(), 0,
                                 [&](ModId mm, NodeId n) {
                                     until_base.push_back({mm, n});
                                     return until_base.size() == 3 ? Flow::Stop : Flow::Go;
                                 }),
                  InferOutcome::Stopped);
        EXPECT_EQ(names_of(*g, until_base), "C A Base");

        wipe_inference_caches(*g);
        EXPECT_TRUE(g->kept_ancestor_walks.read()->empty());
        ContextRef named = new_inference_context();
        named->lookup_name = intern_name(*g, "x");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, named)), fresh);
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, named)), fresh);
        EXPECT_TRUE(g->kept_ancestor_walks.read()->empty());
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, {})), fresh);
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, {})), fresh);
        EXPECT_TRUE(g->kept_ancestor_walks.read()->contains(d));
    });
}

TEST(Ancestors, FilterLines) {
    const std::vector<AncestorTarget> got = parse_ancestor_targets(
        "  pkg/m.py:9  \nm.py: 5\nC:\\work\\m.py:3\r\n:1\nno colon\nm.py:+7\nm.py:-2\n"
        "m.py:4294967296\nm.py:4294967295");
    const std::vector<AncestorTarget> want = {
        {"pkg/m.py", 9}, {"C:\\work\\m.py", 3}, {"", 1}, {"m.py", 7}, {"m.py", 4294967295u}};
    EXPECT_EQ(got, want);
}

} // namespace
} // namespace vexorin::testing
