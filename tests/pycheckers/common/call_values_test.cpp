#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/call_values.h"
#include "pyinfer/graph/graph.h"

namespace vexorin::testing {
namespace {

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
    });
}

} // namespace
} // namespace vexorin::testing
