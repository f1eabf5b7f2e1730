/*
 * Compares the plain text made from a constant value with what Python's str() gives for the same
 * constant. A table of edge cases is written out one constant per line and read back by a script,
 * and the results are compared in hex, so that line breaks and NULs in a text cannot upset the
 * line-by-line match.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pycheckers/refactoring/stmts.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using C = ConstValue;

// The slice drops the empty piece after the final newline. Surrogates are removed because they
// cannot be encoded as UTF-8, so the C++ side has to leave them out as well.
constexpr const char* kStrLoop = R"PY(
out = []
for line in sys.stdin.read().split("\n")[:-1]:
    s = str(const_of(line))
    out.append(text_hex("".join(c for c in s if not 0xD800 <= ord(c) <= 0xDFFF)))
sys.stdout.write("\n".join(out) + "\n")
)PY";

std::vector<C> constant_table() {
    std::vector<C> table = {C::none(), C::not_implemented(), C::ellipsis(), C::boolean(true),
                            C::boolean(false)};
    // Includes both ends of the 64-bit range.
    for (std::int64_t i :
         {std::int64_t{0}, std::int64_t{-5}, std::int64_t{123456789},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        table.push_back(C::integer(i));
    // This is one more than the largest 64-bit integer, the first positive value that needs the
    // big form.
    table.push_back(C::big_integer("9223372036854775808"));
    table.push_back(C::big_integer("-123456789012345678901234567890"));
    // 1e16 is where Python's text switches to an exponent, 1e+16, and -0.0 must keep its sign.
    for (double d :
         {0.0, -0.0, 1.0, 1e16, 1.5e-7, 0.1, 123456.789, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()})
        table.push_back(C::floating(d));
    // Python leaves out a positive zero real part, giving 2j for (0, 2), but writes (1-2j) for (1,
    // -2) and keeps a negative zero.
    for (auto [re, im] :
         std::vector<std::pair<double, double>>{{0, 2},
                                                {1, -2},
                                                {-0.0, 1.5},
                                                {0, 0},
                                                {2.5, 0},
                                                {1e20, 1e-5},
                                                {std::numeric_limits<double>::quiet_NaN(), 1}})
        table.push_back(C::complex(re, im));
    for (const char* s : {"", "abc", "it's", "\xc3\xa9\xe2\x82\xac", "a\nb\t\\"})
        table.push_back(C::str(s));
    // Built from code points because it holds lone surrogates; the text left after dropping them
    // is "a", "b" and U+1F600.
    table.push_back(C::str_code_points({0x61, 0xD800, 0x62, 0xDFFF, 0x1F600}));
    // The quotes vary because Python picks the delimiter by content: b"it's" has double quotes,
    // and a value with both kinds needs an escape. The explicit length keeps the NUL.
    for (std::string b :
         {std::string(""), std::string("ab"), std::string("it's"), std::string("say \"it's\""),
          std::string("\xe9\x00\xff\n", 4), std::string("q\"")})
        table.push_back(C::bytes(b));
    return table;
}

TEST(RefactoringConstText, EqualsCPythonStr) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<C> table = constant_table();
    std::string input;
    for (const C& c : table)
        input += py_const_line(c) + "\n";
    RunResult r = run_python(std::string(kPyConstReader) + kStrLoop, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> expected = split_lines(r.out);
    // The loop indexes both lists by the same number, so a difference in size has to stop the test
    // first.
    ASSERT_EQ(expected.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(hex_of(const_plain_text(table[i])), expected[i]) << py_const_line(table[i]);
}

} // namespace
} // namespace vexorin::testing
