// The operator tables against CPython 3.12: every operator's text as ast.unparse
// writes it, the special methods the interpreter calls for it, and how tightly it
// binds; and every text read back to its operator.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pyast/operators.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// For each family, one line per operator in CPython's class order (the kinds'
// order): family, text, precedence, then the methods a probe object saw called.
constexpr const char* kOracle = R"(
import ast
import operator

# The operator module's functions under their special-method names.
names = [n for n in dir(operator) if n.startswith("__") and n.endswith("__")
         and callable(getattr(operator, n)) and not isinstance(getattr(operator, n), type)]
called = []

def recorder(name):
    def method(self, *args):
        called.append(name)
        return self
    return method

methods = set(names) | {"__r" + n[2:] for n in names}
Probe = type("Probe", (), {n: recorder(n) for n in methods})

def first_call(code, **env):
    called.clear()
    exec(code, {}, env)
    return called[0] if called else "-"

U = ast._Unparser
a, b = ast.Name("a"), ast.Name("b")
for cls in ast.boolop.__subclasses__():
    text = ast.unparse(ast.BoolOp(cls(), [a, b]))[2:-2]
    print("bool", text, int(U.boolop_precedence[text]), sep="\t")
for cls in ast.operator.__subclasses__():
    text = ast.unparse(ast.BinOp(a, cls(), b))[2:-2]
    aug = ast.unparse(ast.AugAssign(ast.Name("a", ast.Store()), cls(), b))[2:-2]
    print("bin", text, int(U.binop_precedence[text]),
          first_call(f"a {text} b", a=Probe(), b=1),
          first_call(f"b {text} a", a=Probe(), b=object()),
          first_call(f"a {aug} b", a=Probe(), b=1), aug, sep="\t")
for cls in ast.unaryop.__subclasses__():
    text = ast.unparse(ast.UnaryOp(cls(), a))[:-1].strip()
    print("unary", text, int(U.unop_precedence[text]), first_call(f"{text} a", a=Probe()),
          sep="\t")
for cls in ast.cmpop.__subclasses__():
    text = ast.unparse(ast.Compare(a, [cls()], [b]))[2:-2]
    print("cmp", text, int(ast._Precedence.CMP), sep="\t")
print("await", "await", int(ast._Precedence.AWAIT), sep="\t")
)";

// One tab-separated line of the script's output. Fields 0 to 2 are the family, text and
// precedence; methods start at field 3. A binary line has three of them, plain, reflected and
// in-place, and then the augmented text in field 6. A field the line does not have makes at()
// throw.
struct Row {
    std::vector<std::string> fields;
    std::string family() const { return fields.at(0); }
    std::string text() const { return fields.at(1); }
    int precedence() const { return std::stoi(fields.at(2)); }
    // A method name, or "" where none was called.
    std::string method(std::size_t i) const {
        // The index counts methods, not fields: method(0) is field 3. The script prints "-" where
        // the probe saw no call, so the field is never empty.
        const std::string& f = fields.at(3 + i);
        return f == "-" ? "" : f;
    }
};

// The static is filled on the first call, so the tests of one process share a single Python run,
// and the returned reference stays valid for the later calls.
const std::vector<Row>& oracle() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        RunResult r = run_python(kOracle);
        // The lambda returns a value, so ASSERT_EQ cannot be used here. After a failed run the
        // rows may be missing, and the tests' own size checks stop them.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            Row row;
            std::istringstream fields(line);
            // Splitting at tabs alone keeps a text with a space, such as "not in", in one field.
            for (std::string f; std::getline(fields, f, '\t');)
                row.fields.push_back(f);
            out.push_back(row);
        }
        return out;
    }();
    return rows;
}

// The order of the output is kept, so entry i of a family is the operator whose kind has the value
// i.
std::vector<Row> family(const std::string& name) {
    std::vector<Row> out;
    for (const Row& r : oracle())
        if (r.family() == name)
            out.push_back(r);
    return out;
}

// Holds only while the enumerators count up from 0 without gaps in CPython's class order; a kind
// put elsewhere in its enum would be compared with another operator's row.
template <class Kind> Kind kind_at(std::size_t i) {
    return static_cast<Kind>(i);
}

TEST(OperatorTables, TextsAndMethodsAreCPythons) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<Row> bools = family("bool"), bins = family("bin"), unaries = family("unary"),
                           cmps = family("cmp");
    // These must stop the test rather than just report, since the loops index the rows by the
    // tables' counts.
    ASSERT_EQ(bools.size(), kBoolOpCount);
    ASSERT_EQ(bins.size(), kBinOpCount);
    ASSERT_EQ(unaries.size(), kUnaryOpCount);
    ASSERT_EQ(cmps.size(), kCmpOpCount);
    for (std::size_t i = 0; i < kBoolOpCount; ++i)
        EXPECT_EQ(op_text(kind_at<BoolOpKind>(i)), bools[i].text());
    for (std::size_t i = 0; i < kBinOpCount; ++i) {
        const BinOpKind op = kind_at<BinOpKind>(i);
        SCOPED_TRACE(bins[i].text());
        EXPECT_EQ(op_text(op), bins[i].text());
        // The three methods come from three expressions. The probe on the left gives the plain
        // one, for + __add__. The probe on the right of a bare object(), which has no operator of
        // its own, gives __radd__. The augmented form gives __iadd__.
        EXPECT_EQ(dunder_name(op), bins[i].method(0));
        EXPECT_EQ(reflected_dunder_name(op), bins[i].method(1));
        EXPECT_EQ(inplace_dunder_name(op), bins[i].method(2));
        EXPECT_EQ(aug_op_text(op), bins[i].fields.at(6));
    }
    for (std::size_t i = 0; i < kUnaryOpCount; ++i) {
        const UnaryOpKind op = kind_at<UnaryOpKind>(i);
        EXPECT_EQ(op_text(op), unaries[i].text());
        // `not` calls no method of its own.
        EXPECT_EQ(dunder_name(op), unaries[i].method(0)) << unaries[i].text();
    }
    for (std::size_t i = 0; i < kCmpOpCount; ++i)
        EXPECT_EQ(op_text(kind_at<CmpOpKind>(i)), cmps[i].text());
}

// The renderers only compare precedences, so the scales may differ: every pair of
// operators must bind in the same order as for ast.unparse.
TEST(OperatorTables, PrecedenceOrdersAsCPythons) {
    VEXORIN_REQUIRE_PYTHON();
    // One operator with its level on both scales. The two numbers are never compared with each
    // other, only with the same scale's number for another operator.
    struct Ranked {
        std::string what;
        Precedence ours;
        int cpython;
    };
    std::vector<Ranked> all;
    const std::vector<Row> bools = family("bool"), bins = family("bin"), unaries = family("unary"),
                           cmps = family("cmp"), awaits = family("await");
    ASSERT_EQ(bools.size(), kBoolOpCount);
    ASSERT_EQ(bins.size(), kBinOpCount);
    ASSERT_EQ(unaries.size(), kUnaryOpCount);
    ASSERT_EQ(cmps.size(), kCmpOpCount);
    ASSERT_EQ(awaits.size(), 1u);
    for (std::size_t i = 0; i < kBoolOpCount; ++i)
        all.push_back({bools[i].text(), precedence(kind_at<BoolOpKind>(i)), bools[i].precedence()});
    for (std::size_t i = 0; i < kBinOpCount; ++i)
        all.push_back({bins[i].text(), precedence(kind_at<BinOpKind>(i)), bins[i].precedence()});
    // The prefix tells unary + and - from the binary ones in a failure message.
    for (std::size_t i = 0; i < kUnaryOpCount; ++i)
        all.push_back({"unary " + unaries[i].text(), precedence(kind_at<UnaryOpKind>(i)),
                       unaries[i].precedence()});
    // The script prints the same level for every comparison, so the first row stands for them all.
    all.push_back({"comparison", Precedence::Compare, cmps[0].precedence()});
    all.push_back({"await", Precedence::Await, awaits[0].precedence()});
    for (const Ranked& x : all)
        for (const Ranked& y : all) {
            // Only the direction of a difference counts: levels 3 and 7 on one scale and 12 and 40
            // on the other both give -1. Operators that share a level for CPython must give 0 here
            // too, so merging or splitting levels fails as well as swapping them.
            const auto sign = [](auto d) { return (d > 0) - (d < 0); };
            EXPECT_EQ(sign(static_cast<int>(x.ours) - static_cast<int>(y.ours)),
                      sign(x.cpython - y.cpython))
                << x.what << " against " << y.what;
        }
}

// Going from kind to text and back also shows that no two operators of a family share a text,
// since the second would read back as the first or the other way round.
TEST(OperatorTables, EveryTextReadsBackAsItsOperator) {
    for (std::size_t i = 0; i < kBoolOpCount; ++i)
        EXPECT_EQ(spelled_bool_op(op_text(kind_at<BoolOpKind>(i))), kind_at<BoolOpKind>(i));
    for (std::size_t i = 0; i < kBinOpCount; ++i) {
        const BinOpKind op = kind_at<BinOpKind>(i);
        EXPECT_EQ(spelled_bin_op(op_text(op)), op);
        EXPECT_EQ(spelled_aug_op(aug_op_text(op)), op);
    }
    for (std::size_t i = 0; i < kUnaryOpCount; ++i)
        EXPECT_EQ(spelled_unary_op(op_text(kind_at<UnaryOpKind>(i))), kind_at<UnaryOpKind>(i));
    for (std::size_t i = 0; i < kCmpOpCount; ++i)
        EXPECT_EQ(spelled_cmp_op(op_text(kind_at<CmpOpKind>(i))), kind_at<CmpOpKind>(i));
}

// A text of another family, an augmented text where a plain one belongs (and the
// other way round), or no operator at all reads as none.
TEST(OperatorTables, OtherTextsReadAsNone) {
    // The flags stand in the order of the five checks below. A text can belong to more than one
    // family: "+" is both binary and unary, so two of its flags are set.
    struct Case {
        const char* text;
        bool bool_op, bin_op, aug_op, unary_op, cmp_op;
    };
    const Case cases[] = {
        {"+", false, true, false, true, false},
        {"+=", false, false, true, false, false},
        {"not", false, false, false, true, false},
        {"not in", false, false, false, false, true},
        {"and", true, false, false, false, false},
        {"==", false, false, false, false, true},
        {"=", false, false, false, false, false},
        {"", false, false, false, false, false},
        {"is  not", false, false, false, false, false},
        {"**=", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        // Names the text in any failure below, since the checks themselves print only true or
        // false.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(spelled_bool_op(c.text).has_value(), c.bool_op);
        EXPECT_EQ(spelled_bin_op(c.text).has_value(), c.bin_op);
        EXPECT_EQ(spelled_aug_op(c.text).has_value(), c.aug_op);
        EXPECT_EQ(spelled_unary_op(c.text).has_value(), c.unary_op);
        EXPECT_EQ(spelled_cmp_op(c.text).has_value(), c.cmp_op);
    }
}

// Negation pairs the comparisons off: it undoes itself and never keeps an operator.
TEST(OperatorTables, NegationPairsComparisonsOff) {
    // Each comparison stands in exactly one pair, and the loop checks both directions: Lt must
    // give GtE and GtE must give Lt. A change to one side of the table alone therefore fails.
    const std::pair<CmpOpKind, CmpOpKind> pairs[] = {
        {CmpOpKind::Eq, CmpOpKind::NotEq}, {CmpOpKind::Lt, CmpOpKind::GtE},
        {CmpOpKind::LtE, CmpOpKind::Gt},   {CmpOpKind::Is, CmpOpKind::IsNot},
        {CmpOpKind::In, CmpOpKind::NotIn},
    };
    for (auto [op, opposite] : pairs) {
        EXPECT_EQ(negated(op), opposite) << op_text(op);
        EXPECT_EQ(negated(opposite), op) << op_text(opposite);
    }
}

} // namespace
} // namespace vexorin::testing
