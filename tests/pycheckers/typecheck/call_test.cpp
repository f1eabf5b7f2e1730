#include <cstdlib>

#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/typecheck/call.h"
#include "pyinfer/graph/graph.h"

namespace vexorin::testing {
namespace {

GNode call_callee(const CheckerFixture& f, int skip = 0) {
    return {f.m, graph_node(f.graph, f.nth(NodeKind::Call, skip)).as<nodes::Call>().func};
}

TEST(CalleeMemo, TracesOneLinePerMissAndNoneOnAHit) {
    // The switch is read once per process, so it is set before the first callee.
    ::setenv("VEXORIN_TRACE_SICC", "f", 1);
    with_checker_module("def f(a):\n    pass\nf(1)\n", [](CheckerFixture& f) {
        const GNode callee = call_callee(f);
        ::testing::internal::CaptureStderr();
        std::optional<Value> first = infer_call_callee(f.graph, f.cache, callee);
        const std::string miss = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        std::optional<Value> second = infer_call_callee(f.graph, f.cache, callee);
        const std::string hit = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->node(), second->node());
        EXPECT_EQ(miss.rfind("SICC f:3:0 -> Discriminant(1) ##", 0), 0u) << miss;
        EXPECT_NE(miss.find(" wipes="), std::string::npos);
        EXPECT_EQ(std::count(miss.begin(), miss.end(), '\n'), 1);
        EXPECT_EQ(hit, "");
    });
}

TEST(CallableDescription, KindWordsAndBinding) {
    const char* src = "class C:\n"
                      "    def __new__(cls, a):\n        pass\n"
                      "    def m(self):\n        pass\n"
                      "class D:\n    def __init__(self):\n        pass\n"
                      "class E:\n    pass\n"
                      "C(1)\nC(1).m()\nD()\nE()\n(lambda: 0)()\n";
    with_checker_module(src, [](CheckerFixture& f) {
        auto describe = [&](int skip) {
            std::optional<Value> v = infer_call_callee(f.graph, f.cache, call_callee(f, skip));
            return v ? describe_callable(f.graph, *v) : std::nullopt;
        };
        auto c = describe(0);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind_word, "constructor");
        EXPECT_EQ(node_name_string(f.graph, c->function), "__new__");
        EXPECT_TRUE(c->first_param_bound);
        auto m = describe(1);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind_word, "method");
        EXPECT_TRUE(m->first_param_bound);
        auto d = describe(3);
        ASSERT_TRUE(d);
        EXPECT_EQ(node_name_string(f.graph, d->function), "__init__");
        // Neither of its own: object's __init__ (its __new__ is object's own too).
        auto e = describe(4);
        ASSERT_TRUE(e);
        EXPECT_EQ(node_name_string(f.graph, e->function), "__init__");
        EXPECT_EQ(module_by_id(f.graph, e->function.m)->name, "builtins");
        auto l = describe(5);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->kind_word, "lambda");
        EXPECT_FALSE(l->first_param_bound);
    });
}

TEST(ClassMemberLookup, ImplicitNamesAncestorsAndDeletions) {
    const char* src = "class A:\n    x = 1\nclass B(A):\n    __qualname__ = 'q'\n";
    with_checker_module(src, [](CheckerFixture& f) {
        const GNode b = f.nth(NodeKind::ClassDef, 1);
        std::vector<GNode> q = class_member_lookup(f.graph, b, "__qualname__");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NE(node_kind(f.graph, q[0]), NodeKind::AssignName);
        std::vector<GNode> x = class_member_lookup(f.graph, b, "x");
        ASSERT_EQ(x.size(), 1u);
        EXPECT_EQ(graph_node(f.graph, x[0]).lineno, 2u);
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
        EXPECT_TRUE(is_property_like(f.graph, f.cache, def(1)));
        EXPECT_FALSE(is_property_like(f.graph, f.cache, def(2)));
        // g's decorator returns a property of g itself: the question ends.
        EXPECT_FALSE(is_property_like(f.graph, f.cache, def(4)));
    });
}

TEST(CallNodeParts, PartsAndKeywords) {
    with_checker_module("f(a, *b, c=1, **d)\n", [](CheckerFixture& f) {
        std::optional<CallNodeParts> p = call_node_parts(f.graph, f.nth(NodeKind::Call));
        ASSERT_TRUE(p);
        ASSERT_EQ(p->args.size(), 2u);
        EXPECT_EQ(node_kind(f.graph, p->args[1]), NodeKind::Starred);
        ASSERT_EQ(p->keywords.size(), 2u);
        EXPECT_TRUE(keyword_parts(f.graph, p->keywords[0]).name);
        EXPECT_FALSE(keyword_parts(f.graph, p->keywords[1]).name);
        KeywordParts other = keyword_parts(f.graph, p->args[0]);
        EXPECT_FALSE(other.name);
        EXPECT_EQ(other.value, p->args[0]);
        EXPECT_FALSE(call_node_parts(f.graph, p->func));
        std::vector<GNode> calls;
        collect_call_nodes(f.graph, {f.m, 0}, true, calls);
        EXPECT_EQ(calls.size(), 1u);
    });
}

} // namespace
} // namespace vexorin::testing
