// Comparison chains and constant truth against CPython: every expression is
// evaluated by CPython 3.12 and inferred here, and the two must agree (a TypeError
// in CPython is Uninferable here).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infer_support.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::boot_fixture_engine;
using testing::infer_text;
using testing::nodes_of_kind;
using testing::on_engine_thread;
using testing::register_source;

// Literals and displays whose comparisons CPython decides exactly as inference
// claims to: ints of both sizes, floats, bools, complex, None, Ellipsis, text,
// bytes, and displays with duplicate members.
const std::vector<std::string> kOperands = {
    "0",
    "1",
    "2",
    "1.0",
    "1.5",
    "True",
    "False",
    "1j",
    "None",
    "...",
    "''",
    "'a'",
    "'ab'",
    "'b'",
    "b'a'",
    "b'ab'",
    "()",
    "(1,)",
    "(1, 2)",
    "(1, 3)",
    "[]",
    "[1]",
    "[1, 2]",
    "[[1]]",
    "{1}",
    "{1, 2}",
    "{1, 1.0}",
    "{1, 2, 3}",
    "{}",
    "{1: 2}",
    "{1: 3}",
    "{1: 2, 1: 3}",
    "{'a': [1]}",
    "{[1]}",
    "{(1, 2)}",
    "9223372036854775808",
    "9223372036854775809",
    "9223372036854775808.0",
    "1e300",
};
// The identity operators are left out because inference does not decide them; DeliberatelyUnknown
// covers that.
const std::vector<std::string> kOps = {"==", "!=", "<", "<=", ">", ">=", "in", "not in"};

bool is_int_like(const std::string& s) {
    // && binds tighter than ||, so the last test reads as one: the prefix and no dot.
    // 9223372036854775809 counts as an int, 9223372036854775808.0 does not.
    return s == "0" || s == "1" || s == "2" || s == "True" || s == "False" ||
           s.rfind("92233", 0) == 0 && s.find('.') == std::string::npos;
}

// `int in bytes` tests byte values in CPython; inference leaves it unknown.
bool modelled(const std::string& a, const std::string& op, const std::string& b) {
    // Of the operators in kOps, only in and not in contain the letters "in", so the others pass
    // through. True and False count as ints here, as they do in Python.
    return !(op.find("in") != std::string::npos && b.rfind("b'", 0) == 0 && is_int_like(a));
}

// Runs CPython over the expressions: "T", "F" or "U" (TypeError) per line.
std::vector<std::string> python_verdicts(const std::vector<std::string>& exprs) {
    // One process evaluates all lines. Only TypeError is caught, so another exception ends the
    // script with a nonzero exit code and fewer lines than were asked for.
    std::string code = "import sys\nfor line in sys.stdin.read().splitlines():\n"
                       "    try:\n        print('T' if eval(line) else 'F')\n"
                       "    except TypeError:\n        print('U')\n";
    std::string input;
    for (const std::string& e : exprs)
        input += e + "\n";
    testing::RunResult r = testing::run_python(code, {}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(r.out.substr(start, nl - start));
    return out;
}

std::string verdict_of(const std::string& inferred) {
    if (inferred == "Const:True ; Done")
        return "T";
    if (inferred == "Const:False ; Done")
        return "F";
    // Any other result is returned unchanged, so a failed comparison shows what was inferred.
    return inferred == "U ; Done" ? "U" : inferred;
}

// Infers the first Compare of each line of "x = <expr>" lines.
std::vector<std::string> inferred_verdicts(ModuleGraph& graph, const std::string& name,
                                           const std::vector<std::string>& exprs) {
    std::string src;
    for (const std::string& e : exprs)
        src += "x = " + e + "\n";
    ModId m = register_source(graph, name, src);
    std::vector<std::string> out;
    // Results are matched to expressions by position, so each source line yields one Assign and
    // the nodes have to come in source order.
    for (GNode stmt : nodes_of_kind(graph, m, NodeKind::Assign)) {
        GNode value{m, graph_node(graph, stmt).as<nodes::Assign>().value};
        out.push_back(verdict_of(infer_text(graph, value)));
    }
    return out;
}

void expect_same_verdicts(const std::vector<std::string>& exprs) {
    std::vector<std::string> want = python_verdicts(exprs);
    ASSERT_EQ(want.size(), exprs.size());
    // The graph is created, used and destroyed inside the lambda, so its whole life is on the
    // engine thread. An ASSERT in there leaves only the lambda.
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::vector<std::string> got = inferred_verdicts(*graph, "oracle", exprs);
        ASSERT_EQ(got.size(), exprs.size());
        for (std::size_t i = 0; i < exprs.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << exprs[i];
    });
}

TEST(CompareOracle, EveryPairUnderEveryOperatorMatchesCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // 39 operands on each side and 8 operators give 12168 expressions; modelled drops 28 of them
    // (7 int-like operands, 2 operators, 2 bytes operands), which leaves 12140.
    std::vector<std::string> exprs;
    for (const std::string& a : kOperands)
        for (const std::string& op : kOps)
            for (const std::string& b : kOperands)
                if (modelled(a, op, b))
                    exprs.push_back(a + " " + op + " " + b);
    expect_same_verdicts(exprs);
}

// In 1 < 0 < None the first link is false, so CPython never reaches 0 < None and the verdict is F.
// In 0 < 1 < None the second link is reached and raises TypeError, giving U.
TEST(CompareOracle, ChainsStopAtTheFirstFalseAsCPythonDoes) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<std::string> exprs;
    std::uint64_t seed = 12345;
    auto pick = [&](std::size_t n) {
        // A linear congruential generator with a fixed seed, so every run builds the same chains.
        // The product wraps modulo 2 to the 64th, as unsigned arithmetic does, and the shift below
        // drops the low bits, which repeat with short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((seed >> 33) % n);
    };
    while (exprs.size() < 1500) {
        std::string a = kOperands[pick(kOperands.size())], b = kOperands[pick(kOperands.size())],
                    c = kOperands[pick(kOperands.size())];
        std::string op1 = kOps[pick(kOps.size())], op2 = kOps[pick(kOps.size())];
        if (modelled(a, op1, b) && modelled(b, op2, c))
            exprs.push_back(a + " " + op1 + " " + b + " " + op2 + " " + c);
    }
    expect_same_verdicts(exprs);
}

// Where inference stays unknown on purpose although CPython decides.
TEST(CompareOracle, DeliberatelyUnknown) {
    // CPython finds [{1}] < [{1, 2}] true, since the first unequal members are sets and < on sets
    // means proper subset.
    const char* exprs[] = {
        "1 is 1",
        "None is not None",
        "[{1}] < [{1, 2}]",
        "({1}, 1) < ({1, 2}, 0)",
        "'\\ud800' < '\\ud801'",
        "1 in b'\\x01'",
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::vector<std::string> list(std::begin(exprs), std::end(exprs));
        std::vector<std::string> got = inferred_verdicts(*graph, "deliberate", list);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], "U") << list[i];
    });
}

TEST(TruthOracle, ConstantTruthMatchesCPythonBool) {
    VEXORIN_REQUIRE_PYTHON();
    // Some values only look empty: [0] and (0,) are true because they have a member, and 1e-320 is
    // true because it is a subnormal double, tiny but not zero.
    const std::vector<std::string> consts = {
        "0",      "1",   "0.0",    "0.5",       "0j",
        "1j",     "''",  "'a'",    "b''",       "b'x'",
        "None",   "...", "True",   "False",     "9223372036854775808",
        "[]",     "[0]", "()",     "(0,)",      "{}",
        "{0: 0}", "{0}", "1e-320", "'\\ud800'",
    };
    std::vector<std::string> python_exprs;
    for (const std::string& c : consts)
        python_exprs.push_back("bool(" + c + ")");
    std::vector<std::string> want = python_verdicts(python_exprs);
    ASSERT_EQ(want.size(), consts.size());
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::string src;
        // A conditional expression exposes the truth of its test: inference has to pick just one
        // branch, the constant 1 for true or 0 for false.
        for (const std::string& c : consts)
            src += "x = 1 if " + c + " else 0\n";
        ModId m = register_source(*graph, "truth", src);
        std::vector<GNode> ifexps = nodes_of_kind(*graph, m, NodeKind::IfExp);
        ASSERT_EQ(ifexps.size(), consts.size());
        for (std::size_t i = 0; i < consts.size(); ++i)
            EXPECT_EQ(infer_text(*graph, ifexps[i]),
                      want[i] == "T" ? "Node:Const=1 ; Done" : "Node:Const=0 ; Done")
                << consts[i];
    });
}

} // namespace
} // namespace vexorin
