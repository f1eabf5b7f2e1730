/*
 * Checks the keys that stand for Python constants and the comparison of function signatures. For
 * the keys, sample_constants gathers values near the edges of Python's numeric equality,
 * python_expr writes them as source text, and one Python run yields the whole equality table that
 * the keys must reproduce. The signature test works without Python: it registers two one-line
 * modules per row and compares their first definitions.
 */
#include "pycheckers/common/const_keys.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "pyast/pyrepr.h"
#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/oracle.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Hexadecimal notation carries a finite double exactly, so Python reads back the same bits,
// including the sign of -0.0. A short decimal form could round neighbours such as 2^53 and 2^53 +
// 2 together and spoil the comparison.
std::string float_expr(double d) {
    if (std::isnan(d))
        return "float('nan')";
    if (std::isinf(d))
        return d > 0 ? "float('inf')" : "float('-inf')";
    // The longest finite value, such as -0x1.fffffffffffffp+1023, needs 41 characters with the
    // surrounding call, so 64 bytes leave room.
    char buf[64];
    std::snprintf(buf, sizeof buf, "float.fromhex('%a')", d);
    return buf;
}

// The constant as a Python expression that evaluates to the same value.
std::string python_expr(const ConstValue& c) {
    struct Visitor {
        std::string operator()(ConstValue::NoneT) const { return "None"; }
        std::string operator()(ConstValue::NotImplementedT) const { return "NotImplemented"; }
        std::string operator()(ConstValue::EllipsisT) const { return "Ellipsis"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        // The digits are already a decimal integer literal, sign included, so they pass through
        // unchanged at any size.
        std::string operator()(const ConstValue::BigInt& b) const { return b.digits; }
        std::string operator()(double d) const { return float_expr(d); }
        std::string operator()(ConstValue::Complex z) const {
            // The two-argument call keeps the sign of each zero; a sum such as -0.0 + 0j would
            // turn the real part into 0.0.
            return "complex(" + float_expr(z.real) + ", " + float_expr(z.imag) + ")";
        }
        std::string operator()(const ConstValue::Str& s) const { return python_str_repr(s.utf8); }
        std::string operator()(const ConstValue::StrCodePoints& s) const {
            return python_code_points_repr(s.code_points);
        }
        std::string operator()(const ConstValue::Bytes& b) const { return bytes_repr(b.bytes); }
    };
    return std::visit(Visitor{}, c.data);
}

std::vector<ConstValue> sample_constants() {
    using C = ConstValue;
    std::vector<C> out = {C::none(), C::not_implemented(), C::ellipsis(), C::boolean(true),
                          C::boolean(false)};
    // From 2^53 on, doubles no longer hold every integer. 9007199254740993 has no double of its
    // own, so a key that converted integers to double would wrongly make it equal to two53.
    const double two53 = 9007199254740992.0, two63 = 9223372036854775808.0;
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{2},
                           std::int64_t{9007199254740992}, std::int64_t{9007199254740993},
                           std::int64_t{-9007199254740992}, std::int64_t{999999999999999},
                           std::int64_t{1000000000000000}, std::int64_t{9223372036854775807},
                           std::numeric_limits<std::int64_t>::min()})
        out.push_back(C::integer(v));
    // These lie outside the int64 range. 9223372036854775808 is 2^63 and must equal the double
    // two63, while 10^30 must not equal 1e30, whose exact value is slightly larger.
    for (const char* digits : {"9223372036854775808", "18446744073709551616",
                               "-9223372036854775809", "1000000000000000000000000000000"})
        out.push_back(C::big_integer(digits));
    // NaN is unequal even to itself, so its cell on the table's diagonal is 0, whereas 0.0 and
    // -0.0 must share a key.
    for (double d : {0.0, -0.0, 1.0, -1.0, 1.5, 2.0, two53, two53 + 2, 1e15, 999999999999999.0,
                     two63, -two63, 2 * two63, 1e30, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")})
        out.push_back(C::floating(d));
    // A complex number with a zero imaginary part equals the plain number: 1+0j equals 1, 1.0 and
    // True.
    for (auto [re, im] : {std::pair{0.0, 0.0},
                          {1.0, 0.0},
                          {-0.0, 0.0},
                          {0.0, 1.0},
                          {1.0, -2.0},
                          {two53, 0.0},
                          {0.0, -0.0}})
        out.push_back(C::complex(re, im));
    out.push_back(C{C::Str{""}});
    out.push_back(C{C::Str{"1"}});
    out.push_back(C{C::Str{"a\xc3\xa9"}});
    out.push_back(C{C::StrCodePoints{{0xD800}}});
    out.push_back(C{C::StrCodePoints{{0x61, 0xDC80}}});
    // 55296 is 0xD800, so this repeats an earlier value and must compare equal to it. The ordinary
    // string "[55296]" that follows must stay distinct from both.
    out.push_back(C{C::StrCodePoints{{55296}}});
    out.push_back(C{C::Str{"[55296]"}});
    out.push_back(C{C::Bytes{""}});
    out.push_back(C{C::Bytes{"1"}});
    out.push_back(C{C::Bytes{"a"}});
    out.push_back(C{C::Str{"a"}});
    return out;
}

// Every pair of sample constants against CPython's `a == b`.
TEST(ConstKeys, EqualityIsPythonEquality) {
    VEXORIN_REQUIRE_PYTHON();
    const auto values = sample_constants();
    // Python prints one row of 0 and 1 per value, so lines[i][j] answers vals[i] == vals[j] for
    // the same indices as in values.
    std::string script = "vals = [\n";
    for (const ConstValue& c : values)
        script += "    " + python_expr(c) + ",\n";
    script += "]\nfor a in vals:\n    print(''.join('1' if a == b else '0' for b in vals))\n";
    auto lines = testing::python_output_lines(script);
    // The row count is checked first because the loops index lines with the positions of values.
    ASSERT_EQ(lines.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < values.size(); ++j)
            EXPECT_EQ(const_keys_equal(const_dict_key(values[i]), const_dict_key(values[j])),
                      lines[i][j] == '1')
                << python_expr(values[i]) << " == " << python_expr(values[j]);
}

// (first definition, second definition, differ?)
TEST(ConstKeys, SignaturesDiffer) {
    struct Row {
        const char* first;
        const char* second;
        bool differ;
    };
    // Some expected answers are easy to misread. The defaults 1 and 1.0 do not differ, as in
    // Python's own equality, but two [] defaults do. A keyword-only k without a default differs
    // even from an identical copy, whereas changing the name or value of one with a default does
    // not. The positional-only marker makes no difference, and a def against a class gives false.
    const Row rows[] = {
        {"def f(a, b=1): pass", "def f(a, b=1): pass", false},
        {"def f(a, b=1): pass", "def f(a, c=1): pass", true},
        {"def f(a, b=1): pass", "def f(a, b=2): pass", true},
        {"def f(a, b=1): pass", "def f(a, b=1.0): pass", false},
        {"def f(a, b=x): pass", "def f(a, b=x): pass", false},
        {"def f(a, b=x): pass", "def f(a, b=y): pass", true},
        {"def f(a, b=[]): pass", "def f(a, b=[]): pass", true},
        {"def f(a, /, b): pass", "def f(a, b): pass", false},
        {"def f(*, k): pass", "def f(*, k): pass", true},
        {"def f(a, *, k=1): pass", "def f(a, *, j=1): pass", false},
        {"def f(a, b=1): pass", "def f(a, b=1, c=2): pass", true},
        {"def f(a=1, *, k=1): pass", "def f(a=1, *, k=2): pass", false},
        {"def f(a): pass", "class f: pass", false},
        {"f = lambda a, b=1: 0", "f = lambda a, b=2: 0", true},
    };
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        int k = 0;
        for (const Row& row : rows) {
            // All rows share one graph, so each gets its own pair of module names: m0a and m0b,
            // then m1a and m1b.
            const std::string name = "m" + std::to_string(k++);
            const ModId a = testing::register_source(*graph, name + "a", row.first);
            const ModId b = testing::register_source(*graph, name + "b", row.second);
            // Takes the first statement of the module. For "f = lambda ..." it steps from the
            // assignment to its value, so that the lambda itself is compared.
            auto definition = [&](ModId m) {
                const Tree& tree = module_tree(*graph, m);
                const NodeId s = tree.node(0).as<nodes::Module>().body.at(0);
                const Node& stmt = tree.node(s);
                return GNode{m, stmt.kind == NodeKind::Assign ? stmt.as<nodes::Assign>().value : s};
            };
            EXPECT_EQ(signatures_differ(*graph, definition(a), definition(b)), row.differ)
                << row.first << " / " << row.second;
        }
    });
}

} // namespace
} // namespace vexorin
