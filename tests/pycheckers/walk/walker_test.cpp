/*
 * Tests which checker gates a set of enabled messages opens, how message positions are worked out,
 * and how the tree walk dispatches, stops and starts again. Source text is parsed into a tree, the
 * tree is moved into a booted fixture graph, and the walk sends its records to a sink that the
 * test supplies. Most walk tests open every gate and compare records as "msgid line:column" text.
 * A sink can end the walk early by setting either the abort flag or the graph's stop byte. The
 * graph has to be booted before a module is registered in it, and a tree has to be edited before
 * it is moved in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "pyast/build.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/walker.h"
#include "support/engine.h"
#include "support/python.h"
#include "support/walk.h"

namespace vexorin {
namespace {

// Parses the source as module m. The source must be valid, because the tree is moved out of the
// outcome right after the check, and a failed EXPECT does not leave the function.
Tree build(const std::string& source) {
    BuildOutcome out = parse_and_build(source, ModuleFacts{"m", "m.py", false});
    EXPECT_TRUE(out.tree) << out.error_message;
    return std::move(*out.tree);
}

// Gives the tree to the graph, so changes to positions or nodes must be made before this call. The
// returned id is what the walk and the position functions take.
ModId add_module(ModuleGraph& graph, Tree tree) {
    return register_module_tree(graph, "m", "/t/m.py", std::move(tree), false, true);
}

// ---- Gates -------------------------------------------------------------------------

std::string open_gates(const CheckerGates& g) {
    // Joins the names of the open gates with single spaces, in table order. An expected string
    // must therefore list its gates in the order of GATE_TABLE, not in the order of the messages
    // that open them.
    std::string out;
    for (std::size_t i = 0; i < kGateCount; ++i)
        if (g.open[i])
            out += (out.empty() ? "" : " ") + std::string(GATE_TABLE[i].name);
    return out;
}

// Uses the enumerator's value as the row number, which holds only while the enum and the table are
// generated in the same order. EachRowIsTheGateOfItsValue checks samples of that.
const GateDef& gate_def(Gate g) {
    return GATE_TABLE[static_cast<std::size_t>(g)];
}

TEST(CheckerGates, EnabledMessagesOpenTheirGroups) {
    // Taken from the table, so that a new gate needs no change here: with every message enabled in
    // errors-only mode, each gate opens except those marked closed in that mode.
    std::string all_message_gates;
    for (const GateDef& gate : GATE_TABLE)
        if (!gate.closed_in_errors_only)
            all_message_gates += (all_message_gates.empty() ? "" : " ") + std::string(gate.name);
    struct Case {
        std::set<std::string_view> enabled; // "*": every id
        bool not_errors_only;
        std::string open;
    };
    // One message can open several gates: C1803 opens two, while C1804 opens only the first of
    // them. E1111 opens none. NotErrorsOnly depends on the mode alone, so it is open even when no
    // message is enabled. R0801 opens DuplicateCode only outside errors-only mode.
    const Case cases[] = {
        {{}, true, "NotErrorsOnly"},
        {{"*"}, false, all_message_gates},
        {{"R1707"}, true, "NotErrorsOnly Refactoring TrailingCommaTuple"},
        {{"W1113"}, true, "NotErrorsOnly KeywordBeforeVararg DesignEnterFunction"},
        {{"C1803"}, true, "NotErrorsOnly CompareBooleaness BooleanessNotComparison"},
        {{"C1804"}, true, "NotErrorsOnly CompareBooleaness"},
        {{"E1111"}, true, "NotErrorsOnly"},
        {{"R0801"}, false, ""},
        {{"R0801"}, true, "NotErrorsOnly DuplicateCode"},
        {{"W0134"}, true, "TryStackAndReturnInFinally NotErrorsOnly"},
        {{"C2401"}, true, "NonAsciiFileName NonAsciiNames NonAsciiImportNames NotErrorsOnly"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        // Stands in for the real lookup and notes each id it is asked about, so the test can check
        // the questions as well as the answers.
        auto is_enabled = [&](MsgIndex i) {
            const std::string_view id = message_def(i).msgid;
            asked.emplace_back(id);
            return c.enabled.count("*") || c.enabled.count(id);
        };
        CheckerGates g = compute_checker_gates(is_enabled, c.not_errors_only);
        EXPECT_EQ(open_gates(g), c.open) << *c.enabled.begin();
        if (!c.not_errors_only) {
            // A closed gate must not even ask about its message: a gate that looked R0801 up and
            // then threw the answer away would give the same open gates but fail here.
            EXPECT_EQ(std::count(asked.begin(), asked.end(), "R0801"), 0);
        }
    }
}

TEST(CheckerGates, EveryGateIdIsAMessage) {
    // A set, because a message listed in several gates counts once. The total below is of distinct
    // ids, so it changes when a gate gains a message that no other gate has.
    std::set<std::string_view> ids;
    for (const GateDef& gate : GATE_TABLE)
        for (MsgIndex i : gate.messages) {
            EXPECT_LT(i, kMessageCount) << gate.name;
            ids.insert(message_def(i).msgid);
        }
    // With no message to enable it, this gate can only follow the mode.
    EXPECT_TRUE(gate_def(Gate::NotErrorsOnly).messages.empty());
    ASSERT_EQ(gate_def(Gate::DuplicateCode).messages.size(), 1u);
    EXPECT_EQ(gate_def(Gate::DuplicateCode).messages[0], msg::duplicate_code);
    EXPECT_EQ(ids.size(), 150u);
}

// Samples rows across the table by name. If the enum and the table fell out of step, a check would
// silently be switched by another gate's messages.
TEST(CheckerGates, EachRowIsTheGateOfItsValue) {
    const std::pair<Gate, std::string_view> cases[] = {
        {Gate::Format, "Format"},
        {Gate::NotErrorsOnly, "NotErrorsOnly"},
        {Gate::Refactoring, "Refactoring"},
        {Gate::TrailingCommaTuple, "TrailingCommaTuple"},
        {Gate::DuplicateCode, "DuplicateCode"},
    };
    for (const auto& [gate, name] : cases)
        EXPECT_EQ(gate_def(gate).name, name);
    EXPECT_EQ(gate_def(Gate::TrailingCommaTuple).messages.size(), 1u);
    EXPECT_EQ(gate_def(Gate::TrailingCommaTuple).messages[0], msg::trailing_comma_tuple);
}

// ---- Positions ---------------------------------------------------------------------

TEST(MessagePositions, OverridesNegativeColumnsAndOrder) {
    testing::on_engine_thread([] {
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        Tree tree = build("@dec\ndef f():\n    x = 1; y = 2\n");
        NodeId def = tree.node(0).as<nodes::Module>().body[0];
        const auto body = tree.node(def).as<nodes::FunctionDef>().body;
        tree.extras.write().position_overrides[7] = {9, 0}; // any node, any position
        NodePosition at = tree.position(3);
        at.col_offset = -1;
        tree.set_position(3, at);
        // Removes any override of node 3, so that the negative column just stored is what the
        // position functions meet.
        tree.extras.write().position_overrides.erase(3);
        const ModId m = add_module(*graph, std::move(tree));
        const ModuleGraph& g = *graph;
        EXPECT_EQ(message_line(g, m, def), 2u); // the def keyword
        EXPECT_EQ(message_line(g, m, 7), 9u);
        EXPECT_EQ(message_column(g, m, 7), 0u);
        // A message column is never below 0, so the stored -1 is reported as 0, while
        // node_col_offset on the next line still gives the raw -1.
        EXPECT_EQ(message_column(g, m, 3), 0u);
        EXPECT_EQ(node_col_offset(g, m, 3), -1);
        EXPECT_TRUE(node_precedes(g, {m, body[0]}, {m, body[1]}));
        EXPECT_FALSE(node_precedes(g, {m, body[1]}, {m, body[0]}));
        EXPECT_FALSE(node_precedes(g, {m, body[0]}, {m, body[0]}));
    });
}

// ---- Walk semantics ----------------------------------------------------------------

struct WalkRun {
    std::vector<std::string> records; // "msgid line:column"
    // What the walk left behind: empty after a full walk, and the Try nodes still entered after a
    // stopped one.
    TryStack try_stack;
    // The graph's suppress_messages as it stood when the walk returned.
    bool stop_byte_left = false;
};

// Walks the code with every gate open; the sink sets the abort byte, or the engine's
// stop byte, when the chosen message arrives.
WalkRun walk(const std::string& code, std::string_view stop_at, bool by_stop_byte) {
    WalkRun run;
    testing::on_engine_thread([&] {
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        const ModId m = add_module(*graph, build(code));
        CheckerSet checkers;
        bool abort = false;
        testing::walk_every_gate(checkers, *graph, m, abort, [&](MessageRecord r) {
            if (r.msg == msg::missing_module_docstring) // the fixtures have no module docstring
                return;
            // The record is kept before the stop is set, so the message that stops the walk is the
            // last one expected in the list. The docstring message returns earlier and can never
            // stop it.
            run.records.push_back(testing::record_text(r));
            if (message_def(r.msg).msgid == stop_at)
                (by_stop_byte ? graph->loading.suppress_messages : abort) = true;
        });
        run.try_stack = checkers.try_stack;
        // The walked module's id depends on what the fixture graph already holds, so it is
        // rewritten to 0 to let tests write the expected stack as constants.
        for (GNode& g : run.try_stack)
            g.m = g.m == m ? 0 : g.m;
        run.stop_byte_left = graph->loading.suppress_messages;
    });
    return run;
}

bool has_record(const WalkRun& run, const std::string& record) {
    return std::find(run.records.begin(), run.records.end(), record) != run.records.end();
}

TEST(WalkDispatch, EveryComprehensionKindTestsItsIterableAndLeavesItsScope) {
    const std::string forms[] = {"[x for x in 1]", "{x for x in 1}", "{x: 1 for x in 1}",
                                 "(x for x in 1)"};
    for (const std::string& form : forms) {
        const std::string call = "    print(" + form + ")\n";
        const WalkRun run = walk("def f():\n" + call + "    unused = 1\n", "", false);
        const std::size_t iterable = call.find("in 1") + 3;
        EXPECT_TRUE(has_record(run, "E1133 2:" + std::to_string(iterable))) << form;
        // The function's own scope is the innermost again once the comprehension is left.
        EXPECT_TRUE(has_record(run, "W0612 3:4")) << form;
    }
}

TEST(WalkDispatch, AKindWithoutHooksStillHasItsChildrenWalked) {
    struct Case {
        std::string code;
        std::string record; // the constant test inside the node
    };
    // Each constant test sits inside a node of the kind named beside it, so its record appears
    // only if the walk goes on into that node's children. The expected column is that of the True:
    // in the first case, "x: int = 1 if " is 14 characters long.
    const Case cases[] = {
        {"x: int = 1 if True else 2\n", "W0125 1:14"},     // AnnAssign
        {"print(sep=(1 if True else 2))\n", "W0125 1:16"}, // Keyword
        {"y = [][1 if True else 2:]\n", "W0125 1:12"},     // Slice
        {"z = {**({} if True else {})}\n", "W0125 1:14"},  // DictUnpack
        {"del (1 if True else 2).a\n", "W0125 1:10"},      // DelAttr
    };
    for (const Case& c : cases)
        EXPECT_TRUE(has_record(walk(c.code, "", false), c.record)) << c.code;
}

TEST(WalkSemantics, AStopEndsTheWalkAndSkipsEveryLeaveStep) {
    const std::string code = "try:\n"
                             "    pass\n"
                             "finally:\n"
                             "    try:\n"
                             "        pass\n"
                             "    finally:\n"
                             "        return 1\n"
                             "    return 2\n"
                             "return 3\n";
    WalkRun full = walk(code, "", false);
    EXPECT_EQ(full.records,
              (std::vector<std::string>{"W0134 7:8", "W0134 8:4", "W0134 7:8", "W0150 7:8",
                                        "E0104 7:8", "W0150 8:4", "E0104 8:4", "E0104 9:0"}));
    EXPECT_TRUE(full.try_stack.empty());
    // Both ways of stopping must cut the walk at the same point; they differ only in the byte left
    // set.
    for (bool by_stop_byte : {false, true}) {
        WalkRun stopped = walk(code, "W0134", by_stop_byte);
        // The first record stops the walk: the same hook's second record is dropped,
        // no later node is entered, and neither Try is left.
        EXPECT_EQ(stopped.records, std::vector<std::string>{"W0134 7:8"});
        // The outer Try is node 1, the first after the module. It was pushed on entry and never
        // popped, and the inner one was never reached.
        EXPECT_EQ(stopped.try_stack, (TryStack{{0, 1}}));
        // The walk leaves the stop byte for the per-file check to turn into an abort.
        EXPECT_EQ(stopped.stop_byte_left, by_stop_byte);
    }
}

TEST(WalkSemantics, TheNextModuleStartsWithAnEmptyTryStack) {
    testing::on_engine_thread([] {
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        const ModId m = add_module(*graph, build("try:\n    pass\nfinally:\n    pass\n"));
        CheckerSet checkers;
        // A leftover entry such as a stopped walk would leave. The module's own Try pushes and
        // pops only itself, so the stack ends empty only if the walk clears it at the start.
        checkers.try_stack = {{5, 5}};
        bool abort = false;
        testing::walk_every_gate(checkers, *graph, m, abort, [](MessageRecord) {});
        EXPECT_TRUE(checkers.try_stack.empty());
    });
}

TEST(WalkSemantics, DeepTreesNeedNoDeepStack) {
    // y = ~~~...~1, built by hand: deeper than the parser accepts.
    constexpr NodeId kDepth = 200000;
    Tree tree;
    // Node 0 is the module, 1 the expression statement, 2 to kDepth + 1 the operators, and kDepth
    // + 2 the constant, which makes kDepth + 3 nodes.
    for (NodeId i = 0; i < kDepth + 3; ++i)
        tree.nodes.append(Node{});
    tree.nodes[0].kind = NodeKind::Module;
    tree.nodes[0].payload = Box<nodes::Module>(nodes::Module{{1}, {}, {}, "m", "m.py", false});
    tree.nodes[1].kind = NodeKind::Expr;
    tree.nodes[1].payload = nodes::Value{2};
    for (NodeId i = 2; i < kDepth + 2; ++i) {
        tree.nodes[i].kind = NodeKind::UnaryOp;
        // Each operator's operand is the next node, so the last one, 200001, points at the
        // constant, 200002. The parent links run the other way and must agree with this.
        tree.nodes[i].payload = nodes::UnaryOp{UnaryOpKind::Invert, i + 1};
        tree.nodes[i].parent = i - 1;
        // Columns rise by one from node to node, so the signs stand side by side as they would in
        // real source.
        tree.set_position(i, {.col_offset = static_cast<std::int32_t>(i)});
    }
    tree.nodes[kDepth + 2].kind = NodeKind::Const;
    tree.nodes[kDepth + 2].payload = nodes::Const{ConstValue::integer(1)};
    tree.nodes[kDepth + 2].parent = kDepth + 1;
    tree.nodes[1].parent = 0;
    // On this test's own thread: the walk needs no engine stack.
    std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
    const ModId m = add_module(*graph, std::move(tree));
    CheckerSet checkers;
    CheckerGates gates;
    // Opened by hand, because this test calls walk_module directly instead of going through
    // walk_every_gate.
    gates.open.fill(1);
    bool abort = false;
    std::vector<std::string> records;
    CheckerCallbacks cb = testing::permissive_callbacks(
        [&](MessageRecord r) { records.push_back(std::string(message_def(r.msg).msgid)); });
    StringTokenMap tokens;
    walk_module(checkers, *graph, m, gates, cb, abort, tokens);
    // A statement without effect; adjacent signs, but "~" is not one of the doubled
    // operators.
    EXPECT_EQ(records, std::vector<std::string>{"W0104"});
}

} // namespace
} // namespace vexorin
