/*
 * Compares walk_subtree() with a plain recursion over for_each_child(), then checks how the
 * callback's answer steers the walk: Descend enters the children, Skip passes over them and Stop
 * ends everything. The walk returns true when it ran to its end and false when it was stopped.
 */
#include "pyinfer/base/subtree_walk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/build.h"

namespace vexorin::testing {
namespace {

Tree tree_of(std::string_view source) {
    BuildOutcome built = parse_and_build(source, ModuleFacts{});
    EXPECT_TRUE(built.tree) << built.error_message;
    return built.tree ? std::move(*built.tree) : Tree{};
}

// Every node below `n`, `n` first, children in field order: the order a recursion lists.
void preorder(const Tree& tree, NodeId n, std::vector<NodeId>& out) {
    out.push_back(n);
    for_each_child(tree, n, [&](NodeId child) { preorder(tree, child, out); });
}

// A walk deep enough to leave the stack's inline room, and one wide enough.
TEST(SubtreeWalk, VisitsInPreOrderAsARecursionDoes) {
    // 80 nested lists make one long chain of nodes, and the 100 arguments further down make one
    // node with many children.
    std::string deep = "x = ";
    for (int i = 0; i < 80; ++i)
        deep += "[";
    for (int i = 0; i < 80; ++i)
        deep += "]";
    std::string wide = "f(";
    for (int i = 0; i < 100; ++i)
        wide += "a, ";
    wide += ")\n";
    for (const std::string& source :
         {std::string("def f(a, b=1):\n    if a:\n        return [b for b in a]\n"), deep + "\n",
          wide}) {
        const Tree tree = tree_of(source);
        std::vector<NodeId> walked, expected;
        EXPECT_TRUE(walk_subtree(tree, 0, [&](NodeId n) {
            walked.push_back(n);
            return WalkStep::Descend;
        }));
        preorder(tree, 0, expected);
        EXPECT_EQ(walked, expected) << source;
    }
}

TEST(SubtreeWalk, SkipPassesOverTheSubtreeAndStopEndsTheWalk) {
    const Tree tree = tree_of("def f():\n    g()\nh()\nk()\n");
    const auto kind = [&](NodeId n) { return tree.node(n).kind; };
    std::vector<NodeKind> met;
    EXPECT_TRUE(walk_subtree(tree, 0, [&](NodeId n) {
        met.push_back(kind(n));
        // Skip is answered at the function itself, so the function is still listed, and the walk
        // goes on to its siblings h() and k().
        return kind(n) == NodeKind::FunctionDef ? WalkStep::Skip : WalkStep::Descend;
    }));
    // The function's own subtree (its arguments and body) is not visited.
    const std::vector<NodeKind> expected = {NodeKind::Module, NodeKind::FunctionDef, NodeKind::Expr,
                                            NodeKind::Call,   NodeKind::Name,        NodeKind::Expr,
                                            NodeKind::Call,   NodeKind::Name};
    EXPECT_EQ(met, expected);

    std::size_t calls = 0;
    // Nothing is skipped here, so the first call met is g() inside f. Two more calls follow in the
    // source, and a count of 1 shows that no callback runs after Stop.
    EXPECT_FALSE(walk_subtree(tree, 0, [&](NodeId n) {
        if (kind(n) != NodeKind::Call)
            return WalkStep::Descend;
        ++calls;
        return WalkStep::Stop;
    }));
    EXPECT_EQ(calls, 1u);
}

} // namespace
} // namespace vexorin::testing
