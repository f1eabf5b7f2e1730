/*
 * Exercises the helpers that read a call's arguments, test constants, turn stub text into nodes,
 * find enclosing frames and copy value lists. Most tests load a short module and pick nodes by
 * kind, relying on source order to know which is which. The stub test boots an engine itself,
 * because the helper registers the modules it needs. Frame lookups climb parent links and honour
 * the overrides stored in the graph, so the order in which overrides are added matters there.
 */
#include "pyinfer/brains/call_helpers.h"

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer_support.h"
#include "support/infer_at.h"

namespace vexorin::testing {
namespace {

TEST(CallHelpers, ArgumentsAsWrittenAndInferred) {
    with_source_module("f(1, *a, k=2, **d)\nx = 3\n", [](ModuleGraph& g, ModId m) {
        const GNode call = nodes_of_kind(g, m, NodeKind::Call).front();
        CallNodeArguments written = call_node_arguments(g, m, call.n);
        ASSERT_EQ(written.positional.size(), 2u);
        // A starred argument keeps its place among the positionals, unexpanded.
        EXPECT_EQ(node_kind(g, written.positional[1]), NodeKind::Starred);
        ASSERT_EQ(written.keywords.size(), 2u);
        EXPECT_EQ(written.keywords[0].has_name, 1u);
        EXPECT_EQ(written.keywords[0].name, intern_name(g, "k"));
        // The `**d` entry stays in the keyword list. Its has_name of 0 marks it as nameless, and
        // it still carries the module its value belongs to.
        EXPECT_EQ(written.keywords[1].has_name, 0u);
        EXPECT_EQ(written.keywords[1].name, 0u);
        EXPECT_EQ(written.keywords[1].module, m);

        const GNode assign = nodes_of_kind(g, m, NodeKind::Assign).front();
        // A node that is not a call gives empty lists and no failure.
        CallNodeArguments none = call_node_arguments(g, m, assign.n);
        EXPECT_TRUE(none.positional.empty() && none.keywords.empty());

        // Two uses of one call node are two call sites.
        const std::uint64_t before = g.infer.call_id_counter;
        CallArguments first = inferred_call_arguments(g, m, call.n, new_inference_context());
        CallArguments second = inferred_call_arguments(g, m, call.n, new_inference_context());
        // Each inference draws one number from the counter, even for the same node with an equally
        // empty context.
        EXPECT_EQ(g.infer.call_id_counter, before + 2);
        ASSERT_FALSE(first.positional.empty());
        // Nothing in the source binds `a`, so the test asks only that both inferences agree on the
        // number of positionals and find some.
        EXPECT_EQ(first.positional.size(), second.positional.size());
    });
}

TEST(CallHelpers, PositiveConstants) {
    // Only True and 1 pass. In Python -1 is a unary minus applied to a constant and not a constant
    // itself, and the long integer, too large for 64 bits, is turned down although it is above
    // zero.
    with_source_module("True\n1\nFalse\n0\n-1\n99999999999999999999999\n'x'\nx\n", [](ModuleGraph&
                                                                                          g,
                                                                                      ModId m) {
        Rc<GraphModule> module = module_by_id(g, m);
        std::vector<bool> got;
        for (NodeId s : module->tree.node(0).as<nodes::Module>().body)
            got.push_back(
                const_node_is_positive(*module, module->tree.node(s).as<nodes::Value>().value));
        EXPECT_EQ(got, (std::vector<bool>{true, true, false, false, false, false, false, false}));
    });
}

TEST(CallHelpers, StubSourceValues) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const std::size_t modules = module_count(*g);
        // The answer comes from the last statement: here the assignment after the import, and
        // below the call itself, not the statement that wraps it.
        std::optional<GNode> assign = stub_source_value(*g, "import os\nx = 1\n");
        ASSERT_TRUE(assign);
        EXPECT_EQ(node_kind(*g, *assign), NodeKind::Assign);
        std::optional<GNode> call = stub_source_value(*g, "def f(): pass\nf()\n");
        ASSERT_TRUE(call);
        EXPECT_EQ(node_kind(*g, *call), NodeKind::Call);
        // Text without a statement and text that does not parse both give an empty optional.
        EXPECT_FALSE(stub_source_value(*g, "# nothing but a comment\n"));
        EXPECT_FALSE(stub_source_value(*g, "def (:\n"));
        // A text built before builds again.
        std::optional<GNode> again = stub_source_value(*g, "import os\nx = 1\n");
        ASSERT_TRUE(again);
        EXPECT_NE(again->m, assign->m);
        // Five texts were handed in and at least four more modules must exist. The repeated text
        // counts again, as its different module id shows.
        EXPECT_GE(module_count(*g), modules + 4);
    });
}

TEST(CallHelpers, FramesAndModules) {
    with_source_module("class C:\n    x = 1\nf = lambda: 2\ny = 3\n", [](ModuleGraph& g, ModId m) {
        const GNode cls = nodes_of_kind(g, m, NodeKind::ClassDef).front();
        const GNode lambda = nodes_of_kind(g, m, NodeKind::Lambda).front();
        // In source order these are 1 in the class body, 2 in the lambda and 3 at module level,
        // one for each kind of frame checked below.
        const std::vector<GNode> consts = nodes_of_kind(g, m, NodeKind::Const);
        EXPECT_EQ(frame_of_node(g, m, consts[0].n), cls);
        // A node that is a frame itself is its own answer, so the climb looks at the starting node
        // first.
        EXPECT_EQ(frame_of_node(g, m, lambda.n), lambda);
        EXPECT_EQ(frame_of_node(g, m, consts[1].n), lambda);
        EXPECT_EQ(frame_of_node(g, m, consts[2].n), (GNode{m, 0}));
        EXPECT_TRUE(node_is_module(g, m, 0));
        EXPECT_FALSE(node_is_module(g, m, cls.n));

        // A synthetic node hung under the class body climbs into the class.
        const GNode placeholder = new_placeholder_nodes(g, 1).front();
        // The map runs from child to parent. From the placeholder the climb goes to the constant
        // 1, then on to the class.
        g.overlays.parent_overrides.write()->emplace(placeholder, consts[0]);
        EXPECT_EQ(frame_of_node(g, placeholder.m, placeholder.n), cls);

        // A cycle of overrides ends the climb at the last node before it closes.
        const GNode assign = nodes_of_kind(g, m, NodeKind::Assign).back();
        const GNode name = nodes_of_kind(g, m, NodeKind::AssignName).back();
        // In the tree the name `y` already has this assignment as its parent, so the override
        // closes a loop. Starting at the name, the climb reaches the assignment, finds that its
        // parent was already visited and returns the assignment, though that is no frame.
        g.overlays.parent_overrides.write()->emplace(assign, name);
        EXPECT_EQ(frame_of_node(g, m, name.n), assign);
    });
}

TEST(CallHelpers, CloneValuesSharesPayloads) {
    const Value list = Value::sequence(SequenceKind::List, make_rc<ValueList>(ValueList{}));
    ValueList copy = clone_values({Value::uninferable(), list});
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_TRUE(copy[0].is_uninferable());
    // The vector is new but the list payload is not: equal serials show that both values refer to
    // one payload.
    EXPECT_EQ(copy[1].payload_serial(), list.payload_serial());
}

} // namespace
} // namespace vexorin::testing
