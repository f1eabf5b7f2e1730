// The shared shortcuts into inference: the first value of a node with its error
// byte, and the values of a value in hand.
#include "pyinfer/infer/shortcuts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/infer.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;
using testing::with_source_module;

Value int_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

std::string texts(const ModuleGraph& graph, const ValueList& values) {
    return dump_values_joined(graph, values);
}

TEST(FirstValueOfNode, FirstValueAndErrorByte) {
    with_source_module("x = 1 if a else 2\ny = *z\n", [](ModuleGraph& graph, ModId m) {
        const NodeId ifexp = *find_node_at(graph, m, {1, 4, NodeKind::IfExp});
        NodeFirstValue first = first_value_of_node(graph, m, ifexp, {});
        ASSERT_TRUE(first.value);
        EXPECT_EQ(value_dump_text(graph, *first.value), "Const:int:1");
        // Stopping after the first value leaves nothing cached: both branches are
        // still there for the next run.
        EXPECT_EQ(testing::infer_field(graph, {m, ifexp}), "Const:int:1 | Const:int:2");

        // A kind without a rule raises Inference: no value and byte 0, as for a run
        // that found nothing.
        const NodeId starred = *find_node_at(graph, m, {2, 4, NodeKind::Starred});
        first = first_value_of_node(graph, m, starred, new_inference_context());
        EXPECT_FALSE(first.value);
        EXPECT_EQ(first.error, 0);

        const NodeId undefined = *find_node_at(graph, m, {1, 9, NodeKind::Name});
        first = first_value_of_node(graph, m, undefined, {});
        EXPECT_FALSE(first.value);
        EXPECT_EQ(first.error, static_cast<std::uint8_t>(InferenceErrorKind::NameError));

        graph.infer.depth = graph.env.max_depth;
        first = first_value_of_node(graph, m, ifexp, {});
        EXPECT_FALSE(first.value);
        EXPECT_EQ(first.error, static_cast<std::uint8_t>(InferenceErrorKind::Recursion));
        graph.infer.depth = 0;
    });
}

TEST(InferValue, NodesAreInferredValuesStandForThemselves) {
    with_source_module("x = [1]\n", [](ModuleGraph& graph, ModId m) {
        const GNode list{m, *find_node_at(graph, m, {1, 4, NodeKind::List})};
        const Value seven = int_value(7);
        const Value evaluated = Value::evaluated(make_rc<Value>(seven));
        struct Row {
            Value value;
            const char* want;
        };
        const Row rows[] = {
            {Value::node_ref(list), "List:1"},
            {seven, "Const:int:7"},
            {evaluated, "Const:int:7"},
            {Value::uninferable(), "U"},
        };
        for (const Row& row : rows) {
            InferredValues all = collect_values_of_value(graph, row.value, new_inference_context());
            EXPECT_EQ(all.outcome, InferOutcome::Done);
            EXPECT_EQ(texts(graph, all.values), row.want);
        }
        // An evaluated object yields its inner value itself, not a copy of it.
        std::optional<Value> got;
        EXPECT_EQ(infer_value(graph, evaluated, {}, KeepFirstValue{got}), InferOutcome::Stopped);
        ASSERT_TRUE(got);
        EXPECT_EQ(value_key(*got), value_key(seven));

        ValueList values;
        EXPECT_EQ(infer_value(graph, Definition::node(list), {}, CollectValue{values}),
                  InferOutcome::Done);
        EXPECT_EQ(texts(graph, values), "List:1");
        EXPECT_EQ(module_handle(graph, m)->name, "m");
    });
}

} // namespace
} // namespace vexorin
