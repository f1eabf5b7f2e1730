// Two helpers of the f-string parts: the first call result at the depth limit, and
// the class-to-instance adapter.
#include "pyinfer/dump/fstring_parts.h"

#include <optional>

#include <gtest/gtest.h>

#include "pyinfer/graph/graph.h"
#include "pyinfer/infer/infer.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;
using testing::with_source_module;

TEST(FirstCallResult, AtTheDepthLimitGivesRecursionWithoutCalling) {
    with_source_module("def f(): return 1\n", [](ModuleGraph& graph, ModId m) {
        // The node is found by line, column and kind, and the result is dereferenced unchecked, so
        // the source text and these positions must change together.
        const Value f =
            Value::node_ref({m, *find_node_at(graph, m, {1, 0, NodeKind::FunctionDef})});
        // Setting the counter by hand reaches the limit without nesting real calls.
        graph.infer.depth = graph.env.max_depth;
        FirstValue first = first_call_result(graph, f, std::nullopt, new_inference_context());
        EXPECT_FALSE(first.value);
        EXPECT_EQ(first.error, InferenceErrorKind::Recursion);
        // The refused call must leave the counter as it found it, or later inferences would start
        // too deep.
        EXPECT_EQ(graph.infer.depth, graph.env.max_depth);
        // One level below the limit the call runs, and its `return` value needs one more.
        graph.infer.depth = graph.env.max_depth - 2;
        first = first_call_result(graph, f, std::nullopt, new_inference_context());
        ASSERT_TRUE(first.value);
        EXPECT_EQ(value_dump_text(graph, *first.value), "Const:int:1");
        EXPECT_TRUE(first.value);
        EXPECT_EQ(graph.infer.depth, graph.env.max_depth - 2);
        graph.infer.depth = 0;
    });
}

// Sends a class, a function and an uninferable value through the adapter under both flag settings.
// Only the class with the flag set may come out changed, as an instance; order and count stay the
// same.
TEST(ClassesAsInstances, OnlyClassesChangeAndOnlyWithTheFlag) {
    with_source_module("class C: pass\ndef f(): pass\n", [](ModuleGraph& graph, ModId m) {
        const Value cls = Value::node_ref({m, *find_node_at(graph, m, {1, 0, NodeKind::ClassDef})});
        const Value fn =
            Value::node_ref({m, *find_node_at(graph, m, {2, 0, NodeKind::FunctionDef})});
        for (bool flag : {false, true}) {
            ValueList out;
            CollectValue collect{out};
            bool stopped = false;
            ClassesAsInstances adapter{flag, graph, collect, stopped};
            for (const Value& v : {cls, fn, Value::uninferable()})
                EXPECT_EQ(adapter(v), Flow::Go);
            ASSERT_EQ(out.size(), 3u);
            EXPECT_EQ(value_dump_text(graph, out[0]), flag ? "Inst:m.C" : "Class:m.C");
            // Compared by key, since the function must come through as the same value.
            EXPECT_EQ(value_key(out[1]), value_key(fn));
            EXPECT_TRUE(out[2].is_uninferable());
            EXPECT_FALSE(stopped);
        }
        // A sink that wants one value answers Stop. The adapter must hand that answer back and
        // also set the caller's stopped variable, which stayed false above while the sink kept
        // answering Go.
        std::optional<Value> slot;
        KeepFirstValue keep{slot};
        bool stopped = false;
        const bool flag = false;
        ClassesAsInstances adapter{flag, graph, keep, stopped};
        EXPECT_EQ(adapter(fn), Flow::Stop);
        EXPECT_TRUE(stopped);
    });
}

} // namespace
} // namespace vexorin
