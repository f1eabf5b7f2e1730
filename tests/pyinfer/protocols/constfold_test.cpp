// Constant folding of binary and unary operators against CPython 3.12 over a grid of
// constants, and the table of the deliberate differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyinfer/protocols/bigint.h"
#include "pyinfer/protocols/const_equality.h"
#include "pyinfer/protocols/const_grid.h"
#include "pyinfer/protocols/constfold.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Folds constants in-process and compares the text of each answer with what one CPython run
// printed for the same operands. The Python script prints the values first and then the results,
// and the tests walk those results by position, so the operator lists here must keep the order of
// BIN and UN in the script. A mismatch passes only if a row of deliberate_differences covers it.
// Two further tests work without the grid: one pins limits and big-integer results directly, the
// other asks CPython about a table of chosen differences and requires that both sides still
// disagree.
const char* const kBinaryOps[] = {"+",  "-",  "*", "/", "//", "%", "**",
                                  "<<", ">>", "&", "|", "^",  "@"};
// Matched by position to UN in the script: pos, neg, invert, not_.
const char* const kUnaryOps[] = {"+", "-", "~", "not"};

// The grid names its operators as CPython's run prints them.
FoldResult fold_bin(const ConstValue& l, std::string_view op, const ConstValue& r) {
    return fold_constant_binop(l, spelled_bin_op(op).value(), r);
}
FoldResult fold_un(std::string_view op, const ConstValue& v) {
    return fold_constant_unary(spelled_unary_op(op).value(), v);
}

// Prints the values' descriptions, then for each binary operator (in kBinaryOps order)
// and each pair the result, then for each unary operator and each value the result:
// repr, "!TypeError", "!<other exception>", or "?" for a case not asked of CPython
// (it would allocate gigabytes or run for hours; a size limit answers it here).
constexpr const char* kGridScript = R"PY(
import operator, warnings
warnings.simplefilter('ignore')
BIN = [operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv,
       operator.mod, operator.pow, operator.lshift, operator.rshift, operator.and_,
       operator.or_, operator.xor, operator.matmul]
UN = [operator.pos, operator.neg, operator.invert, operator.not_]
NAMES = ['+', '-', '*', '/', '//', '%', '**', '<<', '>>', '&', '|', '^', '@']
def is_int(v): return type(v) in (int, bool)
def huge(a, op, b):
    if op == '**' and is_int(a) and is_int(b): return b > 100000 and abs(a) > 1
    if op == '<<' and is_int(a) and is_int(b): return b > 100000 and a != 0
    if op == '*':
        for s, n in ((a, b), (b, a)):
            if type(s) in (str, bytes) and is_int(n) and s and 10**6 < n <= sys.maxsize:
                return True
    return op == '%' and type(a) is str  # str % is printf formatting, not folding
def run(f, *args):
    try: return repr(f(*args))
    except TypeError: return '!TypeError'
    except Exception as e: return '!' + type(e).__name__
out = [str(len(VALUES))] + [describe(v) for v in VALUES]
for name, f in zip(NAMES, BIN):
    for a in VALUES:
        for b in VALUES:
            out.append('?' if huge(a, name, b) else run(f, a, b))
for f in UN:
    for a in VALUES:
        out.append(run(f, a))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

// A fold answer as the grid writes it.
std::string answer_text(const FoldResult& r) {
    // An empty result has to be ruled out before the dereferences below. It is distinct from a
    // result that holds the NotImplemented constant, which is itself a value.
    if (!r)
        return "Uninferable";
    if (std::holds_alternative<ConstValue::NotImplementedT>(r->data))
        return "NotImplemented";
    return const_repr(*r);
}

// What CPython's outcome means for a fold: its repr; for a binary operator
// NotImplemented where it raises TypeError; Uninferable for any other exception (and
// for every exception of a unary operator).
std::string cpython_answer(const std::string& line, bool binary) {
    // The operand count decides what a TypeError means. 'ab' + 1 prints "!TypeError" and becomes
    // NotImplemented, while -'ab' prints the same line and becomes Uninferable. 1 // 0 prints
    // "!ZeroDivisionError" and is Uninferable through the next test.
    if (line == "!TypeError" && binary)
        return "NotImplemented";
    if (line.starts_with('!'))
        return "Uninferable";
    return line;
}

bool fits_i128(const ConstValue& c) {
    return const_int_to_i128(c).has_value();
}

bool fits_i64(const ConstValue& c) {
    // Relies on the canonical form, in which only ints outside 64 bits are held as BigInt. It is
    // also true for a float or a string, so callers pair it with is_int_const.
    return !std::holds_alternative<ConstValue::BigInt>(c.data);
}

// A CPython int repr as a constant, or none.
std::optional<ConstValue> int_of_repr(const std::string& repr) {
    // The character set keeps out the other outcomes: "1e+16" has a letter and a plus, "0.5" a
    // dot, "True" letters, and "!TypeError" an exclamation mark. A str repr such as '7' fails on
    // its quotes.
    if (repr.empty() || repr.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    return int_const_from_text(repr);
}

bool small_int_above(const ConstValue& c, std::int64_t limit) {
    // A BigInt gives false here even when it is far above the limit, because only the 64-bit
    // alternative is looked at.
    const auto* v = std::get_if<std::int64_t>(&c.data);
    return v && *v > limit;
}

struct Case {
    std::string op; // empty second operand for a unary operator
    // Both operands point into values owned elsewhere, here the static grid, so a Case must not
    // outlive them.
    const ConstValue& l;
    // Null marks a unary case. The rows test it before they dereference it, since unary and binary
    // cases run through the same list.
    const ConstValue* r;
    std::string ours, cpython;
};

// The differences from CPython that stay: where CPython computes a value (or raises)
// and folding gives up by design.
struct DeliberateDifference {
    const char* what;
    // Asked only after the two answers have differed, so a row describes which mismatches are
    // acceptable and need not repeat that they differ. A predicate that is too wide would hide
    // real folding errors.
    std::function<bool(const Case&)> covers;
};

const std::vector<DeliberateDifference>& deliberate_differences() {
    static const std::vector<DeliberateDifference> rows = {
        {"int * // % and bit operations outside 128 bits",
         [](const Case& c) {
             static const std::vector<std::string> ops = {"*", "//", "%",  "&",
                                                          "|", "^",  "<<", ">>"};
             // Requiring an integer from CPython keeps cases where it raises out of this row. One
             // number outside 128 bits is enough: 3 * 10**40 has such an operand, while (2**127 -
             // 1) * 2 has two operands that fit and a result that does not.
             auto result = int_of_repr(c.cpython);
             return c.r && std::find(ops.begin(), ops.end(), c.op) != ops.end() &&
                    is_int_const(c.l) && is_int_const(*c.r) && c.ours == "Uninferable" && result &&
                    (!fits_i128(c.l) || !fits_i128(*c.r) || !fits_i128(*result));
         }},
        {"** of a base beyond 64 bits leaving 128 bits",
         [](const Case& c) {
             // 2**64 ** 3 is 2**192 and may stay unknown. A base that fits 64 bits is not excused
             // here, so 10 ** 100 must fold to the full integer.
             return c.r && c.op == "**" && is_int_const(c.l) && !fits_i64(c.l) &&
                    c.ours == "Uninferable" && int_of_repr(c.cpython);
         }},
        {"** with an exponent above 100000 is not folded",
         [](const Case& c) {
             // The comparison is strict: an exponent of 100000.0 has to agree with CPython, and
             // 100000.5 is excused. Infinity counts as above the limit, but NaN compares false and
             // so must agree. The integer half covers cases such as 1 ** 2**31, which CPython
             // answers with 1.
             const auto* f = c.r ? std::get_if<double>(&c.r->data) : nullptr;
             return c.r && c.op == "**" && c.ours == "NotImplemented" &&
                    ((f && *f > 100000.0) || small_int_above(*c.r, 100000));
         }},
        {"shift counts above 10000 are refused",
         [](const Case& c) {
             if (!c.r || (c.op != "<<" && c.op != ">>") || !is_int_const(*c.r))
                 return false;
             auto count = const_int_to_i128(*c.r);
             // A count that does not convert lies outside 128 bits and is therefore a BigInt, so
             // its sign alone tells which side of the limit it is on. 1 >> 10**40 is excused
             // although CPython gives 0; with -10**40 CPython raises, and this row does not apply.
             bool above = count ? *count > 10000
                                : !std::get<ConstValue::BigInt>(c.r->data).digits.starts_with('-');
             return above && c.ours == "Uninferable" && int_of_repr(c.cpython);
         }},
        {"~ of a big int",
         [](const Case& c) {
             return !c.r && c.op == "~" && !fits_i64(c.l) && is_int_const(c.l) &&
                    c.ours == "Uninferable";
         }},
        {"unary + and - of a complex",
         [](const Case& c) {
             return !c.r && (c.op == "+" || c.op == "-") &&
                    std::holds_alternative<ConstValue::Complex>(c.l.data) &&
                    c.ours == "Uninferable";
         }},
        {"unary + - ~ of NotImplemented give NotImplemented",
         [](const Case& c) {
             // CPython raises TypeError here, which for a unary operator reads as Uninferable,
             // hence the mismatch with our NotImplemented. The `not` operator is left out and must
             // agree.
             return !c.r && c.op != "not" &&
                    std::holds_alternative<ConstValue::NotImplementedT>(c.l.data) &&
                    c.ours == "NotImplemented";
         }},
    };
    return rows;
}

bool canonical_int(const ConstValue& c) {
    const auto* big = std::get_if<ConstValue::BigInt>(&c.data);
    // Other kinds of constant, small ints included, have no second form to check.
    if (!big)
        return true;
    std::string_view d = big->digits;
    if (d.starts_with('-'))
        d.remove_prefix(1);
    // The emptiness test must come before d[0]. Refusing a leading zero also refuses "0" and "-0".
    bool well_formed =
        !d.empty() && d[0] != '0' && d.find_first_not_of("0123456789") == std::string_view::npos;
    // Parsing the digits again shows whether they really need the big form: "9223372036854775807"
    // would come back as a 64-bit int and fail. The signed text is used because the range is
    // uneven, so 9223372036854775808 needs the big form and its negative does not.
    return well_formed &&
           std::holds_alternative<ConstValue::BigInt>(int_const_from_text(big->digits).data);
}

struct Grid {
    std::vector<ConstValue> values;
    // Flat arrays with the right operand changing fastest. With n values, the result of operator o
    // on values i and j is binary[o*n*n + i*n + j], and unary[o*n + i] is the one-operand result.
    std::vector<std::string> binary, unary; // CPython's lines
};

const Grid& grid() {
    // Python runs once per process and the tests share the result. A failed run is cached as well,
    // which leaves the result arrays empty for the callers to detect.
    static const Grid g = [] {
        Grid out;
        // The order of the pieces matters: the values use inf and nan from the first piece, and
        // the grid script uses VALUES, describe and sys.
        RunResult r = run_python(std::string(kDescribePy) + kGridValuesPy + kGridScript);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        auto lines = split_lines(r.out);
        if (lines.empty())
            return out;
        std::size_t count = std::stoul(lines[0]);
        // With the count line gone, the description of value i is at index i and the results start
        // at index count.
        lines.erase(lines.begin());
        for (std::size_t i = 0; i < count && i < lines.size(); ++i)
            out.values.push_back(described_const(lines[i]));
        std::size_t binary_lines = std::size(kBinaryOps) * count * count;
        EXPECT_EQ(lines.size(), count + binary_lines + std::size(kUnaryOps) * count);
        // The expectation above does not stop the lambda, so the size is tested again before
        // slicing. With 2 values the output would need 2 + 13*4 + 4*2 = 62 lines. On any other
        // length the result arrays stay empty, so that no result is read against the wrong
        // operands.
        if (lines.size() == count + binary_lines + std::size(kUnaryOps) * count) {
            out.binary.assign(lines.begin() + count, lines.begin() + count + binary_lines);
            out.unary.assign(lines.begin() + count + binary_lines, lines.end());
        }
        return out;
    }();
    return g;
}

// Checks one case: the same answer as CPython, or a deliberate difference.
void check_case(const Case& c, int& failures) {
    if (c.cpython == "?") {
        // Not asked of CPython: a size limit must answer it.
        if (c.ours != "Uninferable" && c.ours != "NotImplemented" && failures++ < 30)
            ADD_FAILURE() << const_repr(c.l) << " " << c.op << " " << const_repr(*c.r)
                          << ": a limit case folded to " << c.ours;
        return;
    }
    if (c.ours == cpython_answer(c.cpython, c.r != nullptr))
        return;
    // Reached only on a mismatch; the first row that covers it settles the case, so the order of
    // the rows does not matter.
    for (const auto& row : deliberate_differences())
        if (row.covers(c))
            return;
    // The counter moves only for failing cases and is shared by the whole test. After 30 messages
    // further failures are silent, but the test has already failed by then.
    if (failures++ < 30)
        ADD_FAILURE() << (c.r ? const_repr(c.l) + " " + c.op + " " + const_repr(*c.r)
                              : c.op + " " + const_repr(c.l))
                      << ": ours " << c.ours << ", CPython " << c.cpython;
}

TEST(ConstFoldGrid, BinaryOperatorsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const Grid& g = grid();
    ASSERT_GT(g.values.size(), 60u);
    // An empty array means that the run did not have the expected length. Stopping here keeps
    // g.binary[k++] below within bounds.
    ASSERT_FALSE(g.binary.empty());
    std::size_t n = g.values.size(), k = 0;
    int failures = 0;
    for (const char* op : kBinaryOps)
        for (const auto& l : g.values)
            for (const auto& r : g.values) {
                // k advances once per case, agreed or not, so the three loops must nest as in the
                // script: operator, left, right.
                Case c{op, l, &r, answer_text(fold_bin(l, op, r)), g.binary[k++]};
                check_case(c, failures);
            }
    // Shows that the walk used up the binary results and that the two sides did not drift apart.
    EXPECT_EQ(k, std::size(kBinaryOps) * n * n);
}

TEST(ConstFoldGrid, UnaryOperatorsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const Grid& g = grid();
    ASSERT_FALSE(g.unary.empty());
    std::size_t k = 0;
    int failures = 0;
    for (const char* op : kUnaryOps)
        for (const auto& v : g.values) {
            // The null right operand selects the unary reading of exceptions in check_case.
            Case c{op, v, nullptr, answer_text(fold_un(op, v)), g.unary[k++]};
            check_case(c, failures);
        }
}

// Ints that fit 64 bits are always the small form, whatever produced them.
TEST(ConstFoldGrid, EveryIntResultIsCanonical) {
    VEXORIN_REQUIRE_PYTHON();
    const Grid& g = grid();
    int failures = 0;
    auto check = [&](const FoldResult& r, const std::string& what) {
        // canonical_int is false only for a BigInt, so the std::get in the message cannot throw.
        if (r && !canonical_int(*r) && failures++ < 20)
            ADD_FAILURE() << what << " gives the non-canonical "
                          << std::get<ConstValue::BigInt>(r->data).digits;
    };
    for (const char* op : kBinaryOps)
        for (const auto& l : g.values)
            for (const auto& r : g.values)
                check(fold_bin(l, op, r), const_repr(l) + " " + op + " " + const_repr(r));
    for (const char* op : kUnaryOps)
        for (const auto& v : g.values)
            check(fold_un(op, v), std::string(op) + " " + const_repr(v));
}

// Values that the grid's CPython run cannot produce but folding must: limits and
// canonical results of the big arithmetic.
TEST(ConstFold, LimitsAndCanonicalBigResults) {
    ConstValue two = ConstValue::integer(2), zero = ConstValue::integer(0);
    // 2^63, one more than the largest 64-bit int, so it needs the big form while its negative does
    // not.
    ConstValue big_min = ConstValue::big_integer("9223372036854775808");
    // 2**100000 has 30103 decimal digits, since 100000 * log10(2) is about 30102.9996. The
    // exponent is the largest one accepted, and the next line goes one past it.
    EXPECT_EQ(answer_text(fold_bin(two, "**", ConstValue::integer(100000))).size(), 30103u);
    EXPECT_EQ(answer_text(fold_bin(two, "**", ConstValue::integer(100001))), "NotImplemented");
    EXPECT_EQ(answer_text(fold_bin(zero, "<<", ConstValue::integer(5000))), "0");
    EXPECT_TRUE(fold_bin(zero, "<<", ConstValue::integer(5000))->is_int_zero());
    // Negating the big 2^63 gives the small -2^63.
    FoldResult neg = fold_un("-", big_min);
    // Stops the test before an empty result would be dereferenced.
    ASSERT_TRUE(neg);
    EXPECT_EQ(std::get<std::int64_t>(neg->data), INT64_MIN);
    // The opposite crossing: the negative of INT64_MIN does not fit 64 bits and has to widen to
    // the big form.
    EXPECT_EQ(answer_text(fold_un("-", ConstValue::integer(INT64_MIN))), "9223372036854775808");
    // Powers of 0, 1 and -1 to exponents of 2^64 and beyond answer by parity at once.
    ConstValue huge_even = ConstValue::big_integer("1" + std::string(500, '0'));
    // Both numbers have 501 digits and differ only in the last one, which decides the parity.
    ConstValue huge_odd = ConstValue::big_integer("1" + std::string(499, '0') + "1");
    EXPECT_EQ(answer_text(fold_bin(ConstValue::integer(-1), "**", huge_odd)), "-1");
    EXPECT_EQ(answer_text(fold_bin(ConstValue::integer(-1), "**", huge_even)), "1");
    EXPECT_EQ(answer_text(fold_bin(zero, "**", huge_odd)), "0");
    // Base 2 has no parity shortcut. An exponent beyond 64 bits gives Uninferable here, unlike
    // 100001 above, which gives NotImplemented.
    EXPECT_EQ(answer_text(fold_bin(two, "**", huge_odd)), "Uninferable");
    // Repetition counts UTF-8 bytes.
    EXPECT_EQ(
        answer_text(fold_bin(ConstValue::str("\xc3\xa9"), "*", ConstValue::integer(50000001))),
        "Uninferable");
    // One byte per repeat gives 100000001 bytes. The two-byte character above passes the same
    // limit with half the count, 50000001 * 2 = 100000002, which a count of characters would not
    // show.
    EXPECT_EQ(answer_text(fold_bin(ConstValue::str("x"), "*", ConstValue::integer(100000001))),
              "Uninferable");
}

// Each deliberate difference, shown on one case that CPython answers otherwise.
struct DifferenceRow {
    const char* what;
    const char* left;  // Python source of the operands
    const char* op;    // a binary or unary operator; "==", "set" or "dict" for key tests
    const char* right; // empty for a unary operator
    // The expected text of our answer, which must also differ from CPython's.
    const char* ours;
};

// Rows travel to Python as tab-separated lines, so no field may hold a tab or a newline. The
// doubled backslash leaves the escape for Python to evaluate. A folding operator used here must
// also be in the BIN or UN table of the script below.
const DifferenceRow kDifferences[] = {
    {"int * leaving 128 bits", "3", "*", "10**40", "Uninferable"},
    {"int // beyond 128 bits", "10**40", "//", "3", "Uninferable"},
    {"int % beyond 128 bits", "10**40", "%", "3", "Uninferable"},
    {"bit operation beyond 128 bits", "2**127", "&", "1", "Uninferable"},
    {"<< of a base beyond 64 bits leaving 128 bits", "2**64", "<<", "100", "Uninferable"},
    {"** of a base beyond 64 bits leaving 128 bits", "2**64", "**", "3", "Uninferable"},
    {"** with an int exponent above 100000", "2", "**", "100001", "NotImplemented"},
    {"** with a float exponent above 100000", "1.0", "**", "100000.5", "NotImplemented"},
    {"<< by more than 10000", "1", "<<", "10001", "Uninferable"},
    {">> of a bool by more than 10000", "True", ">>", "10001", "Uninferable"},
    {"~ of a big int", "2**64", "~", "", "Uninferable"},
    {"unary - of a complex", "1j", "-", "", "Uninferable"},
    {"unary + of a complex", "1j", "+", "", "Uninferable"},
    {"unary - of NotImplemented", "NotImplemented", "-", "", "NotImplemented"},
    {"+ of code-point strings", "'\\ud800'", "+", "'a'", "NotImplemented"},
    {"* of a code-point string", "'\\ud800'", "*", "2", "NotImplemented"},
    {"repetition of 100,000,001 bytes or more", "'x'", "*", "100000001", "Uninferable"},
    {"bytes % is not folded", "b'%d'", "%", "5", "NotImplemented"},
    {"every NaN shares one set key", "float('nan')", "set", "-float('nan')", "True"},
    {"Ellipsis never matches a mapping key", "...", "dict", "...", "False"},
    {"NotImplemented equals nothing", "NotImplemented", "==", "NotImplemented", "False"},
    {"code-point strings equal nothing", "'\\ud800'", "==", "'\\ud800'", "False"},
};

TEST(ConstFold, DeliberateDifferencesFromCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // Prints three lines per row: both operands, then the outcome. A unary row describes None as
    // its second operand to keep that count. A repr of 200 characters or more is replaced by a
    // short marker, so the 30103 digits of 2 ** 100001 are not sent back.
    std::string script = std::string(kDescribePy) + R"PY(
import operator, warnings
warnings.simplefilter('ignore')
BIN = {'+': operator.add, '*': operator.mul, '//': operator.floordiv, '%': operator.mod,
       '**': operator.pow, '<<': operator.lshift, '>>': operator.rshift, '&': operator.and_}
UN = {'+': operator.pos, '-': operator.neg, '~': operator.invert}
def outcome(f):
    try: return repr(f())
    except TypeError: return '!TypeError'
    except Exception as e: return '!' + type(e).__name__
for line in sys.stdin.read().splitlines():
    left, op, right = line.split('\t')
    a = eval(left); b = eval(right) if right else None
    print(describe(a)); print(describe(b))
    if op == '==': print(repr(a == b))
    elif op == 'set': print(repr(len({a, b}) == 1))
    elif op == 'dict': print(repr(len({a: 0, b: 1}) == 1))
    elif not right: print(outcome(lambda: UN[op](a)))
    else:
        r = outcome(lambda: BIN[op](a, b))
        print(r if len(r) < 200 else 'a value')
)PY";
    std::string input;
    for (const auto& row : kDifferences)
        input += std::string(row.left) + "\t" + row.op + "\t" + row.right + "\n";
    RunResult r = run_python(script, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = split_lines(r.out);
    // Checked before the loop, because the indexes 3i, 3i + 1 and 3i + 2 rely on it.
    ASSERT_EQ(lines.size(), 3 * std::size(kDifferences));
    for (std::size_t i = 0; i < std::size(kDifferences); ++i) {
        const auto& row = kDifferences[i];
        ConstValue a = described_const(lines[3 * i]), b = described_const(lines[3 * i + 1]);
        std::string op = row.op, ours, cpython = lines[3 * i + 2];
        if (op == "==" || op == "set" || op == "dict") {
            // Three separate notions of sameness are tested: == between constants, the key used
            // for sets, and the match of mapping keys. The CPython side is already "True" or
            // "False" and needs no translation.
            bool same = op == "=="    ? constants_equal(a, b)
                        : op == "set" ? constant_key(a) == constant_key(b)
                                      : mapping_keys_equal(a, b);
            ours = same ? "True" : "False";
        } else {
            // The first character of row.right is the null terminator when the string is empty,
            // which selects the unary fold.
            ours = answer_text(*row.right ? fold_bin(a, op, b) : fold_un(op, a));
            cpython = cpython == "a value" ? cpython : cpython_answer(cpython, *row.right);
        }
        EXPECT_EQ(ours, row.ours) << row.what;
        // Fails once both sides give the same answer, so a row cannot stay in the table after its
        // difference is gone.
        EXPECT_NE(ours, cpython) << row.what << ": CPython agrees now";
    }
}

} // namespace
} // namespace vexorin::testing
