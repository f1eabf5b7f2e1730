/*
 * Holds ConstValue's integer parsing against CPython and checks how constants are tagged and
 * compared. Literals, both hand-picked and random, go to one Python process as lines of input, and
 * its answers come back one line per literal in the same order. Each answer then decides whether
 * from_int_literal must refuse the literal, give the small form or give the big decimal form. The
 * remaining test needs no Python and pins down the tags, the zero test and inequality across
 * types.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/const_value.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// A literal in a random base; `length` digits, or a random count when 0.
std::string random_literal(std::mt19937& rng, int length = 0) {
    // Parallel to `bases`: one index k picks both the prefix and its base, and k == 0 is plain
    // decimal.
    static const char* prefixes[] = {"", "0x", "0X", "0o", "0O", "0b", "0B"};
    static const int bases[] = {10, 16, 16, 8, 8, 2, 2};
    int k = static_cast<int>(rng() % 7);
    std::string lit = prefixes[k];
    // The length counts digits only, without prefix or underscores. A random one is 1 to 40 for
    // decimal and 1 to 90 for the other bases.
    int len = length ? length : 1 + static_cast<int>(rng() % (k == 0 ? 40 : 90));
    for (int i = 0; i < len; ++i) {
        // An underscore is added only after a digit and is always followed by one, so it is never
        // doubled, leading or trailing.
        if (i > 0 && rng() % 5 == 0)
            lit += '_';
        int d = static_cast<int>(rng() % static_cast<unsigned>(bases[k]));
        // Python refuses a nonzero decimal literal with a leading zero, such as 01, so the first
        // decimal digit is raised to 1.
        if (k == 0 && i == 0 && d == 0)
            d = 1;
        // Digits above 9 take either case: 10 is 'a' at index 10 or 'A' at index 16. The condition
        // groups as (d < 10 || rng() % 2), so a random number is drawn only for letters.
        lit += "0123456789abcdefABCDEF"[d < 10 || rng() % 2 ? d : d + 6];
    }
    return lit;
}

// The small form below 2^63, canonical decimal text above, for every base; malformed
// literals give nothing. CPython's int(text, 0) is the judge.
TEST(ConstValue, IntLiteralsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::mt19937 rng(3);
    std::vector<std::string> lits = {"0",
                                     "00",
                                     "0_0",
                                     "9223372036854775807",
                                     "9223372036854775808",
                                     "18446744073709551615",
                                     "18446744073709551616",
                                     "0x_ff",
                                     "0x7fff_ffff_ffff_ffff",
                                     "0x8000000000000000",
                                     "0b1",
                                     "0o777",
                                     "01",
                                     "1_",
                                     "_1",
                                     "1__0",
                                     "0x",
                                     "0x_",
                                     "12a",
                                     "0b2",
                                     ""};
    for (int i = 0; i < 3000; ++i)
        lits.push_back(random_literal(rng));
    // Long literals, in every base: the conversions that split the number, and
    // the decimal digit limit on both sides.
    for (int length : {300, 1000, 4300, 4301, 9000, 40000})
        for (int i = 0; i < 6; ++i)
            lits.push_back(random_literal(rng, length));
    // This is 2^80000 and the next is 2^70000 - 1. Both have far more than 4300 decimal digits and
    // are still valid, since the limit applies to decimal literals only.
    lits.push_back("0x1" + std::string(20000, '0'));
    lits.push_back("0b" + std::string(70000, '1'));
    std::string input;
    for (const auto& l : lits)
        input += l + "\n";
    // int() refuses decimal texts of over 4300 digits, as compiling does; the value
    // of a long hexadecimal literal is printed with the limit lifted.
    RunResult r = run_python("import sys\n"
                             "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                             "    try: v = int(line, 0) if line.strip() == line else None\n"
                             "    except ValueError: v = None\n"
                             "    sys.set_int_max_str_digits(0)\n"
                             "    print('-' if v is None else v)\n"
                             "    sys.set_int_max_str_digits(4300)\n",
                             {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream out(r.out);
    for (const auto& lit : lits) {
        std::string want;
        // Exactly one line is read per literal, before any branch, or the later answers would be
        // matched with the wrong literals.
        std::getline(out, want);
        auto got = ConstValue::from_int_literal(lit);
        if (want == "-") {
            EXPECT_FALSE(got.has_value()) << lit;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << lit;
        EXPECT_EQ(got->tag(), ConstTag::Int);
        // Texts of equal length compare as their numbers do, so 19 digits can be checked as
        // strings. "9223372036854775807" is still small and fits std::stoll; one more is big.
        bool big = want.size() > 19 || (want.size() == 19 && want >= "9223372036854775808");
        if (big)
            EXPECT_EQ(*got, ConstValue::big_integer(want)) << lit;
        else
            EXPECT_EQ(*got, ConstValue::integer(std::stoll(want))) << lit;
    }
}

TEST(ConstValue, TagsAndZero) {
    EXPECT_EQ(ConstValue::none().tag(), ConstTag::None);
    EXPECT_EQ(ConstValue::not_implemented().tag(), ConstTag::NotImplemented);
    EXPECT_EQ(ConstValue::ellipsis().tag(), ConstTag::Ellipsis);
    EXPECT_EQ(ConstValue::boolean(true).tag(), ConstTag::Bool);
    EXPECT_EQ(ConstValue::big_integer("9223372036854775808").tag(), ConstTag::Int);
    EXPECT_EQ(ConstValue::floating(1).tag(), ConstTag::Float);
    EXPECT_EQ(ConstValue::complex(0, 2).tag(), ConstTag::Complex);
    EXPECT_EQ(ConstValue::str("a").tag(), ConstTag::Str);
    // A lone surrogate has no valid UTF-8 encoding, so this string is given as code points.
    EXPECT_EQ(ConstValue::str_code_points({0xD800}).tag(), ConstTag::StrCodePoints);
    EXPECT_EQ(ConstValue::bytes("a").tag(), ConstTag::Bytes);
    EXPECT_TRUE(ConstValue::integer(0).is_int_zero());
    EXPECT_FALSE(ConstValue::boolean(false).is_int_zero());
    EXPECT_FALSE(ConstValue::floating(0).is_int_zero());
    // Python holds 1 == True == 1.0, but as constants they must stay distinct.
    EXPECT_NE(ConstValue::integer(1), ConstValue::boolean(true));
    EXPECT_NE(ConstValue::integer(1), ConstValue::floating(1));
}

} // namespace
} // namespace vexorin::testing
