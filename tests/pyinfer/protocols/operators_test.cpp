// Operators and subscripts through the whole inference path: constant operands of
// every type under every operator against CPython 3.12, slicing grids of str and
// sequences against Python's slicing, and the order in which values, Uninferable
// and stops reach the consumer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../infer/infer_support.h"
#include "pyinfer/protocols/literal_index.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// CPython's answer per line: "Const:<format(v, '')>", "Seq1:<length>" for a tuple,
// or "U" when it raises.
std::vector<std::string> python_results(const std::vector<std::string>& exprs) {
    std::string code =
        "import sys, warnings\nwarnings.simplefilter('ignore')\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    try:\n        v = eval(line)\n"
        "        print('Seq1:%d' % len(v) if type(v) is tuple else 'Const:' + format(v, ''))\n"
        "    except Exception:\n        print('U')\n";
    std::string input;
    for (const std::string& e : exprs)
        input += e + "\n";
    RunResult r = run_python(code, {}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(r.out.substr(start, nl - start));
    return out;
}

// The values of each "x = <expr>" line's value node.
std::vector<std::string> inferred_results(ModuleGraph& graph,
                                          const std::vector<std::string>& exprs) {
    std::string src;
    for (const std::string& e : exprs)
        src += "x = " + e + "\n";
    ModId m = register_source(graph, "grid", src);
    std::vector<std::string> out;
    for (GNode stmt : nodes_of_kind(graph, m, NodeKind::Assign)) {
        GNode value{m, graph_node(graph, stmt).as<nodes::Assign>().value};
        std::string text = infer_text(graph, value);
        // A failed subscript is a TypeError, IndexError or ValueError in CPython.
        if (text == "; Raised0")
            text = "U ; Done";
        if (text.starts_with("Node:Const="))
            text = "Const:" + text.substr(std::string("Node:Const=").size());
        out.push_back(text.substr(0, text.size() - std::string(" ; Done").size()));
    }
    return out;
}

// Each expression infers to what CPython gives for it.
void expect_as_cpython(const std::vector<std::string>& exprs) {
    std::vector<std::string> want = python_results(exprs);
    ASSERT_EQ(want.size(), exprs.size());
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::vector<std::string> got = inferred_results(*graph, exprs);
        ASSERT_EQ(got.size(), exprs.size());
        for (std::size_t i = 0; i < exprs.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << exprs[i];
    });
}

// Operands of each constant type, so that every pair of operand classes (same
// type, subclass, unrelated) meets every operator.  Big ints and their limits have
// the constant-folding grid of their own.
const std::vector<std::string> kOperands = {"0",     "7",    "-3",   "2.5",  "-0.5", "True",
                                            "False", "'ab'", "b'x'", "None", "1j"};
const std::vector<std::string> kOps = {"+",  "-",  "*", "/", "//", "%", "**",
                                       "<<", ">>", "&", "|", "^",  "@"};

TEST(OperatorOracle, ConstantPairsUnderEveryOperatorMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<std::string> exprs;
    for (const std::string& a : kOperands)
        for (const std::string& op : kOps)
            for (const std::string& b : kOperands) {
                // Percent formatting has a grid of its own; None | None is a union.
                if ((op == "%" && (a == "'ab'" || b == "'ab'")) ||
                    (op == "|" && a == "None" && b == "None"))
                    continue;
                // bool subclasses int, so `0 - True` runs bool's reflected method
                // first, which must still give 0 - True.
                exprs.push_back("(" + a + ") " + op + " (" + b + ")");
            }
    for (const std::string& a : kOperands)
        for (const char* op : {"+", "-", "~", "not "})
            if (!(a == "1j" && std::string(op) != "not "))
                exprs.push_back(std::string(op) + "(" + a + ")");
    expect_as_cpython(exprs);
}

// Where inference stays unknown or answers otherwise on purpose.
TEST(OperatorOracle, DeliberateAnswers) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"None | None", "kind17 ; Done"},
        {"int | None", "kind17 ; Done"},
        {"+1j", "U ; Done"},
        {"-1j", "U ; Done"},
        {"~(10**20)", "U ; Done"},
        {"{'a': 1, 'a': 2}['a']", "Node:Const=1 ; Done"},
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::string src;
        for (const Case& c : cases)
            src += std::string("x = ") + c.expr + "\n";
        ModId m = register_source(*graph, "deliberate", src);
        std::vector<GNode> stmts = nodes_of_kind(*graph, m, NodeKind::Assign);
        ASSERT_EQ(stmts.size(), std::size(cases));
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            GNode value{m, graph_node(*graph, stmts[i]).as<nodes::Assign>().value};
            EXPECT_EQ(infer_text(*graph, value), cases[i].want) << cases[i].expr;
        }
    });
}

// Every (length, lower, upper, step) of a small range, bounds negative and out of
// range included, on str, bytes, list and tuple literals and on inferred slices.
TEST(OperatorOracle, SlicingGridMatchesPythonSlicing) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<std::string> bounds = {"", "None", "0", "1", "-1", "3", "-4", "9", "-9"};
    const std::vector<std::string> steps = {"", "1", "2", "-1", "-2", "0", "5"};
    const std::vector<std::string> sequences = {"''", "'a'", "'héllo'", "b'abc'", "(1, 2, 3, 4)"};
    std::vector<std::string> exprs;
    for (const std::string& s : sequences)
        for (const std::string& lo : bounds)
            for (const std::string& up : bounds)
                for (const std::string& st : steps) {
                    std::string slice = lo + ":" + up + (st.empty() ? "" : ":" + st);
                    exprs.push_back(s + "[" + slice + "]");
                    // A tuple slice shows as its length; its ends show what it selects.
                    if (s[0] == '(')
                        for (const char* end : {"[0]", "[-1]"})
                            exprs.push_back(s + "[" + slice + "]" + end);
                }
    for (const std::string& s : sequences)
        for (const char* i : {"0", "1", "-1", "2", "-2", "4", "-5", "True", "False"})
            exprs.push_back(s + "[" + i + "]");
    expect_as_cpython(exprs);
}

TEST(SlicePositions, ZeroStepSelectsNothingAndIsAFailureOfTheSubscript) {
    EXPECT_FALSE(slice_positions({std::nullopt, std::nullopt, 0}, 5));
    // Bounds at the ends of the 64-bit range walk without overflow.
    auto picks = slice_positions({INT64_MAX - 1, std::nullopt, INT64_MAX}, INT64_MAX);
    ASSERT_TRUE(picks);
    EXPECT_EQ(*picks, std::vector<std::int64_t>{INT64_MAX - 1});
    picks = slice_positions({std::nullopt, std::nullopt, INT64_MIN}, 3);
    ASSERT_TRUE(picks);
    EXPECT_EQ(*picks, std::vector<std::int64_t>{2});
}

// Values, Uninferable and stops reach the consumer in the order of the operands'
// values; `undefined` is unknown, so both branches of each conditional count, and
// -[1] is Uninferable.
TEST(OperatorOrder, ValuesUninferableAndErrorsInOperandOrder) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"(1 if undefined else -[1]) + 2", "Const:3 U ; Done"},
        {"(-[1] if undefined else 1) + 2", "U ; Done"},
        {"(1 if undefined else 2) + (10 if undefined else 20)",
         "Const:11 Const:21 Const:12 Const:22 ; Done"},
        {"undefined + undefined2", "; Raised1"},
        {"(1, 2)[5]", "; Raised0"},
        {"(10, 20)[1 if undefined else -[1]]", "Node:Const=20 U ; Done"},
        {"(-[1] if undefined else (1, 2))[0]", "U ; Done"},
        {"((1, 2) if undefined else (3,))[1]", "Node:Const=2 ; Raised0"},
        {"-(1 if undefined else 2.5)", "Const:-1 Const:-2.5 ; Done"},
        {"'a' % ()", "Const:a ; Done"},
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::string src;
        for (const Case& c : cases)
            src += std::string("x = ") + c.expr + "\n";
        ModId m = register_source(*graph, "order", src);
        std::vector<GNode> stmts = nodes_of_kind(*graph, m, NodeKind::Assign);
        ASSERT_EQ(stmts.size(), std::size(cases));
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            GNode value{m, graph_node(*graph, stmts[i]).as<nodes::Assign>().value};
            EXPECT_EQ(infer_text(*graph, value), cases[i].want) << cases[i].expr;
        }
    });
}

TEST(OperatorOrder, AConsumerThatStopsEndsTheRunStopped) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "stop",
                                  "a = (1 if undefined else 2) + 3\n"
                                  "b = (10, 20)[0 if undefined else 1]\n"
                                  "c = -(1 if undefined else 2)\n");
        for (GNode stmt : nodes_of_kind(*graph, m, NodeKind::Assign)) {
            GNode value{m, graph_node(*graph, stmt).as<nodes::Assign>().value};
            std::optional<Value> first;
            InferOutcome o = infer_node(*graph, value.m, value.n, new_inference_context(),
                                        KeepFirstValue{first});
            EXPECT_EQ(o, InferOutcome::Stopped);
            ASSERT_TRUE(first);
        }
    });
}

} // namespace
} // namespace vexorin::testing
