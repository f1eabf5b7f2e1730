/*
 * Covers splitting a call node into its callee, arguments and keywords, and deciding whether an
 * inferred value counts as an instance. Both tests take their nodes from a small parsed module.
 * The second runs each value through value_is_instance twice, once with the default test and once
 * with ProtocolSubject.
 */
#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/call_values.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin::testing {
namespace {

TEST(CallNodeParts, PartsAndKeywords) {
    with_checker_module("f(a, *b, c=1, **d)\n", [](CheckerFixture& f) {
        std::optional<CallNodeParts> p = call_node_parts(f.graph, f.nth(NodeKind::Call));
        ASSERT_TRUE(p);
        // *b stays among the arguments as a Starred node, while **d is a keyword without a name;
        // hence two of each.
        ASSERT_EQ(p->args.size(), 2u);
        EXPECT_EQ(node_kind(f.graph, p->args[1]), NodeKind::Starred);
        ASSERT_EQ(p->keywords.size(), 2u);
        EXPECT_TRUE(keyword_parts(f.graph, p->keywords[0]).name);
        EXPECT_FALSE(keyword_parts(f.graph, p->keywords[1]).name);
        // A plain argument comes back as its own value with no name, so a missing name alone does
        // not mark **d.
        KeywordParts other = keyword_parts(f.graph, p->args[0]);
        EXPECT_FALSE(other.name);
        EXPECT_EQ(other.value, p->args[0]);
        EXPECT_FALSE(call_node_parts(f.graph, p->func));
    });
}

// The two instance tests share most kinds; the rows are the kinds where they part.
TEST(ValueIsInstance, ObjectAndProtocolSubjectPartOnViewsGeneratorsUnionsAndSlices) {
    with_checker_module(
        "class C:\n    pass\ndef g():\n    yield 1\nt = (1,)\ns = [1][0:1]\n",
        [](CheckerFixture& f) {
            struct Row {
                const char* what;
                Value v;
                bool object, protocol_subject;
            };
            const GNode cls = f.nth(NodeKind::ClassDef);
            // The tuple literal is an instance under both tests, the class and the function under
            // neither. The dict view passes only the default test; the slice, the generator and
            // the union type pass only ProtocolSubject.
            const Row rows[] = {
                {"instance", Value::instance(cls, 7), true, true},
                {"class", Value::node_ref(cls), false, false},
                {"function", Value::node_ref(f.nth(NodeKind::FunctionDef)), false, false},
                {"tuple node", Value::node_ref(f.nth(NodeKind::Tuple)), true, true},
                {"slice node", Value::node_ref(f.nth(NodeKind::Slice)), false, true},
                {"dict keys", Value::dict_view(ValueKind::DictKeys, make_rc<DictSource>()), true,
                 false},
                {"generator",
                 Value::generator(f.nth(NodeKind::FunctionDef), false, new_inference_context()),
                 false, true},
                {"union type", Value::union_type(), false, true},
                {"uninferable", Value::uninferable(), false, false},
            };
            for (const Row& r : rows) {
                EXPECT_EQ(value_is_instance(f.graph, r.v), r.object) << r.what;
                EXPECT_EQ(value_is_instance(f.graph, r.v, InstanceTest::ProtocolSubject),
                          r.protocol_subject)
                    << r.what;
            }
        });
}

} // namespace
} // namespace vexorin::testing
