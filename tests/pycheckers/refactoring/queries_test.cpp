/*
 * Runs the refactoring queries on small Python snippets, with one test for each query. Each
 * snippet is handed to a callback as a fixture, which finds nodes by name, by kind and zero-based
 * occurrence, or by assigned name. The nodes found are then passed to the query together with the
 * fixture's graph.
 */
#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/queries.h"

namespace vexorin::testing {
namespace {

using K = NodeKind;

bool truth_tested(const CheckerFixture& f, GNode g) {
    return is_truth_tested(f.graph, g.m, g.n);
}

TEST(RefactoringQueries, TruthTestedPositions) {
    with_checker_module(R"PY(
if a: pass
if b or c: pass
while d: pass
assert e
f if g else h
[i for i in j if k]
bool(l)
bool(n + 1)
not m
)PY",
                        [](CheckerFixture& f) {
                            EXPECT_TRUE(truth_tested(f, f.named("a")));
                            EXPECT_TRUE(truth_tested(f, f.nth(K::BoolOp)));
                            // Without an ancestor, an operand of `or` does not count as tested
                            // itself; only the whole BoolOp standing in the test does.
                            EXPECT_FALSE(truth_tested(f, f.named("b")));
                            EXPECT_TRUE(truth_tested(f, f.named("d")));
                            EXPECT_TRUE(truth_tested(f, f.named("e")));
                            EXPECT_TRUE(truth_tested(f, f.named("g")));
                            EXPECT_FALSE(truth_tested(f, f.named("f")));
                            EXPECT_TRUE(truth_tested(f, f.named("k")));
                            EXPECT_FALSE(truth_tested(f, f.named("j")));
                            EXPECT_TRUE(truth_tested(f, f.named("l")));
                            EXPECT_FALSE(truth_tested(f, f.named("m")));
                            // The argument of bool() here is the sum, so n is just a part of the
                            // tested expression.
                            EXPECT_FALSE(truth_tested(f, f.named("n")));
                        });
}

TEST(RefactoringQueries, TruthTestedWithAnAncestorGiven) {
    with_checker_module("if x and (y or z): pass\nu = v or w\n", [](CheckerFixture& f) {
        const GNode if_stmt = f.nth(K::If);
        // z lies two boolean operators below the test, yet it counts once the If is given as the
        // ancestor to climb to.
        EXPECT_TRUE(is_truth_tested(f.graph, f.m, f.named("z").n, if_stmt));
        // The climb must meet the test itself, not just the statement.
        const GNode assign = f.nth(K::Assign);
        EXPECT_FALSE(is_truth_tested(f.graph, f.m, f.named("w").n, assign));
    });
}

TEST(RefactoringQueries, CallToPlainName) {
    with_checker_module("len(x)\nobj.len(x)\nlength(x)\n", [](CheckerFixture& f) {
        EXPECT_TRUE(is_call_to_plain_name(f.graph, f.m, f.nth(K::Call).n, "len"));
        // This is the name node inside the call, not the call, so a matching name is not enough.
        EXPECT_FALSE(is_call_to_plain_name(f.graph, f.m, f.named("len").n, "len"));
        // The second call goes through an attribute, obj.len, and so is not a call to a plain
        // name.
        EXPECT_FALSE(is_call_to_plain_name(f.graph, f.m, f.nth(K::Call, 1).n, "len"));
        EXPECT_FALSE(is_call_to_plain_name(f.graph, f.m, f.nth(K::Call, 2).n, "len"));
    });
}

TEST(RefactoringQueries, AssignNameString) {
    with_checker_module("for i, x in y: pass\n", [](CheckerFixture& f) {
        // A tuple target has no single name, although each name inside it does.
        EXPECT_FALSE(assign_name_string(f.graph, f.m, f.nth(K::Tuple).n));
        EXPECT_EQ(assign_name_string(f.graph, f.m, f.assigned("i").n), "i");
        // y is read by the loop, not assigned.
        EXPECT_FALSE(assign_name_string(f.graph, f.m, f.named("y").n));
    });
}

TEST(RefactoringQueries, BuiltinsValue) {
    with_checker_module(
        "def own(): pass\nisinstance\nown\nundefined_name\nobject()\n", [](CheckerFixture& f) {
            auto value_of = [&](GNode g) { return infer_single_value_cached(f.graph, f.cache, g); };
            // A failed inference also gives false here, so a false result alone does not show that
            // a value was inferred.
            auto builtin = [&](GNode g) {
                std::optional<Value> v = value_of(g);
                return v && is_builtins_value(f.graph, *v);
            };
            EXPECT_TRUE(builtin(f.named("isinstance")));
            EXPECT_TRUE(builtin(f.nth(K::Call)));
            EXPECT_FALSE(builtin(f.named("own")));
            EXPECT_FALSE(is_builtins_value(f.graph, Value::uninferable()));
        });
}

} // namespace
} // namespace vexorin::testing
