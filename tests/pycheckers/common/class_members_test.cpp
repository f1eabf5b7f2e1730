/*
 * Feeds small Python sources to the checker fixture and checks class member lookup and the
 * recognition of properties. The callbacks pick nodes by kind and position in the source, so
 * adding a class or def to a source shifts the indices that follow it.
 */
#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/class_members.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin::testing {
namespace {

TEST(ClassMemberLookup, ImplicitNamesAncestorsAndDeletions) {
    const char* src = "class A:\n    x = 1\nclass B(A):\n    __qualname__ = 'q'\n";
    with_checker_module(src, [](CheckerFixture& f) {
        const GNode b = f.nth(NodeKind::ClassDef, 1);
        std::vector<GNode> q = class_member_lookup(f.graph, b, "__qualname__");
        ASSERT_EQ(q.size(), 1u);
        // B assigns __qualname__ itself, yet the single result is not that assignment: the
        // implicit class attribute answers instead.
        EXPECT_NE(node_kind(f.graph, q[0]), NodeKind::AssignName);
        std::vector<GNode> x = class_member_lookup(f.graph, b, "x");
        ASSERT_EQ(x.size(), 1u);
        EXPECT_EQ(graph_position(f.graph, x[0]).lineno, 2u);
        EXPECT_TRUE(class_member_lookup(f.graph, b, "missing").empty());
    });
}

TEST(PropertyLike, DecoratorsAndACycleThroughTheDecoratedFunction) {
    const char* src = "class myprop(property):\n    pass\n"
                      "class C:\n"
                      "    @property\n    def a(self):\n        return 1\n"
                      "    @myprop\n    def b(self):\n        return 1\n"
                      "    def c(self):\n        return 1\n"
                      "def deco(f):\n    return p\n"
                      "@deco\ndef g(self):\n    pass\n"
                      "p = property(g)\n";
    with_checker_module(src, [](CheckerFixture& f) {
        auto def = [&](int skip) { return f.nth(NodeKind::FunctionDef, skip); };
        EXPECT_TRUE(is_property_like(f.graph, f.cache, def(0)));
        // myprop is a subclass of property, so a decorator need not be the builtin itself. Index 3
        // is deco, which is why g is index 4.
        EXPECT_TRUE(is_property_like(f.graph, f.cache, def(1)));
        EXPECT_FALSE(is_property_like(f.graph, f.cache, def(2)));
        // g's decorator returns a property of g itself: the question ends.
        EXPECT_FALSE(is_property_like(f.graph, f.cache, def(4)));
    });
}

} // namespace
} // namespace vexorin::testing
