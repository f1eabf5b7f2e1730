/*
 * Checks how the callee of a call is inferred, cached and described. Each module is built from
 * source text, a Call node is picked by its position, and infer_call_callee resolves its func
 * child through the fixture's graph and cache; describe_callable then gives a kind word, the
 * function node and whether the first parameter is bound. The trace test needs a child process,
 * and the last test only collects call nodes.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/typecheck/call.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin::testing {
namespace {

// skip counts Call nodes from 0 in the fixture's order, where an outer call comes before the call
// nested in it.
GNode call_callee(const CheckerFixture& f, int skip = 0) {
    return {f.m, graph_node(f.graph, f.nth(NodeKind::Call, skip)).as<nodes::Call>().func};
}

// The switch is read once per process, so this runs in a process of its own: an earlier
// test of the same process may already have read it unset.
TEST(CalleeMemoDeathTest, TracesOneLinePerMissAndNoneOnAHit) {
    // The threadsafe style starts the test binary again for the child; a plain fork would keep
    // whatever this process has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        ::setenv("VEXORIN_TRACE_SICC", "f", 1);
        // Failures recorded by gtest in the child do not reach the parent, so the checks gather
        // into ok and the verdict leaves as text on stderr.
        bool ok = true;
        with_checker_module("def f(a):\n    pass\nf(1)\n", [&](CheckerFixture& f) {
            const GNode callee = call_callee(f);
            ::testing::internal::CaptureStderr();
            std::optional<Value> first = infer_call_callee(f.graph, f.cache, callee);
            const std::string miss = ::testing::internal::GetCapturedStderr();
            ::testing::internal::CaptureStderr();
            // Same graph, cache and callee as the first call, so the answer must come from the
            // cache and print nothing.
            std::optional<Value> second = infer_call_callee(f.graph, f.cache, callee);
            const std::string hit = ::testing::internal::GetCapturedStderr();
            const auto check = [&](bool cond, const char* what) {
                if (!cond)
                    std::fprintf(stderr, "FAILED: %s (miss: %s; hit: %s)\n", what, miss.c_str(),
                                 hit.c_str());
                ok = ok && cond;
            };
            check(first && second && first->node() == second->node(), "the same callee twice");
            check(miss.rfind("SICC f:3:0 -> Discriminant(1) ##", 0) == 0, "the miss is traced");
            check(miss.find(" wipes=") != std::string::npos, "the trace counts the wipes");
            check(std::count(miss.begin(), miss.end(), '\n') == 1, "one line per miss");
            check(hit.empty(), "nothing on a hit");
        });
        std::fputs(ok ? "OK\n" : "BAD\n", stderr);
        // _Exit skips destructors and exit handlers. The status is 0 after BAD too, so only the OK
        // pattern in EXPECT_EXIT tells the two apart.
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "OK\n$");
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
        // Position 2 is the C(1) inside C(1).m(), which puts D() at 3.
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

TEST(CallNodes, NestedCallsCountedOnceRootSkipped) {
    with_checker_module("f(a, *b, c=1, **d)\n", [](CheckerFixture& f) {
        std::vector<GNode> calls;
        // The walk starts at node 0 of the module; starred and keyword arguments must not make the
        // one call appear twice.
        collect_call_nodes(f.graph, {f.m, 0}, true, calls);
        EXPECT_EQ(calls.size(), 1u);
    });
}

} // namespace
} // namespace vexorin::testing
