// The decimal-limb integer arithmetic against CPython 3.12's ints.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "pyast/pyrepr.h"
#include "pyinfer/protocols/bigint.h"
#include "pyinfer/protocols/const_grid.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// The missing case is spelled as Python's repr of None, so it can be compared with the evaluated
// line directly.
std::string text_or_none(const std::optional<std::string>& t) {
    return t ? *t : "None";
}

// The "big " prefix makes the storage form part of the answer: a value that fits in 64 bits but
// stays in digit form would fail its row. A constant that is neither form makes std::get throw.
std::string int_text(const std::optional<ConstValue>& c) {
    if (!c)
        return "None";
    if (const auto* v = std::get_if<std::int64_t>(&c->data))
        return std::to_string(*v);
    return "big " + std::get<ConstValue::BigInt>(c->data).digits;
}

// The text may also be a small number, as in the "5 - 7" row.
ConstValue big(const char* text) {
    return int_const_from_text(text);
}

// Limbs are base 10**9 with the lowest first, so {7, 1} is 1 * 10**9 + 7 and {1, 0, 100} is 100 *
// 10**18 + 1, or 10**20 + 1.
Limbs limbs(std::initializer_list<std::uint64_t> l) {
    return Limbs(l);
}

// Each row: what the arithmetic answers, and the Python expression of the answer
// ("None" for no result; "big <expr>" where the int must be in the big form).
struct Row {
    const char* what;
    // Held as a function so that the arithmetic runs when the test asks for it, not while the
    // table is being built.
    std::function<std::string()> ours;
    const char* python;
};

const std::vector<Row>& rows() {
    // The power and shift rows bracket a limit on the number of digits. 10**107999 has 108000
    // digits and is answered, while 10**108000 has one more and gives none. For shifts, 1 <<
    // 358000 has 107769 digits and passes, and 1 << 358800 has 108010 and does not. The table is
    // built once, and its order pairs each row with its line of Python output.
    static const std::vector<Row> r = {
        {"2**64 + -(2**64) is the small 0",
         [] {
             // The last argument selects subtraction when true. Here two big operands cancel, and
             // the result has to come back in the small form.
             return int_text(
                 big_add_sub(big("18446744073709551616"), big("-18446744073709551616"), false));
         },
         "0"},
        {"(2**63 - 1) + 1 is big",
         [] {
             // One past the largest 64-bit value must change to the big form and not wrap to a
             // negative number.
             return int_text(
                 big_add_sub(ConstValue::integer(INT64_MAX), ConstValue::integer(1), false));
         },
         "'big %d' % 2**63"},
        {"2**63 - 1 is small",
         [] {
             // The opposite crossing: a big operand whose result fits in 64 bits again has to
             // become small.
             return int_text(big_add_sub(big("9223372036854775808"), ConstValue::integer(1), true));
         },
         "2**63 - 1"},
        {"5 - 7", [] { return int_text(big_add_sub(big("5"), big("7"), true)); }, "5 - 7"},
        {"-5 - -7", [] { return int_text(big_add_sub(big("-5"), big("-7"), true)); }, "-5 - -7"},
        {"-5 - 7", [] { return int_text(big_add_sub(big("-5"), big("7"), true)); }, "-5 - 7"},
        {"True + 2**64",
         [] {
             // A bool takes part as the integer 0 or 1, as in Python, whereas a float or str
             // operand gives no result.
             return int_text(
                 big_add_sub(ConstValue::boolean(true), big("18446744073709551616"), false));
         },
         "'big %d' % (2**64 + 1)"},
        {"a float operand",
         [] { return int_text(big_add_sub(ConstValue::floating(1.0), big("1"), false)); }, "None"},
        {"a str operand",
         [] { return int_text(big_add_sub(ConstValue::str("1"), big("1"), false)); }, "None"},
        {"(-2)**63", [] { return text_or_none(big_pow_text(-2, 63)); }, "(-2)**63"},
        {"(-2)**64", [] { return text_or_none(big_pow_text(-2, 64)); }, "(-2)**64"},
        {"(-2**63)**2", [] { return text_or_none(big_pow_text(INT64_MIN, 2)); }, "(-2**63)**2"},
        {"7**0", [] { return text_or_none(big_pow_text(7, 0)); }, "7**0"},
        {"0**0", [] { return text_or_none(big_pow_text(0, 0)); }, "0**0"},
        {"0**5", [] { return text_or_none(big_pow_text(0, 5)); }, "0**5"},
        {"10**108000 passes the limit", [] { return text_or_none(big_pow_text(10, 108000)); },
         "None"},
        {"10**107999", [] { return text_or_none(big_pow_text(10, 107999)); }, "10**107999"},
        {"3**67", [] { return text_or_none(big_pow_text(3, 67)); }, "3**67"},
        {"(-3)**77777", [] { return text_or_none(big_pow_text(-3, 77777)); }, "(-3)**77777"},
        {"7**(2**63)", [] { return text_or_none(big_pow_text(7, std::uint64_t{1} << 63)); },
         "None"},
        {"1**(2**63)", [] { return text_or_none(big_pow_text(1, std::uint64_t{1} << 63)); }, "1"},
        {"(-1)**(2**64 - 1)", [] { return text_or_none(big_pow_text(-1, ~std::uint64_t{0})); },
         "-1"},
        {"(-1)**(10**20 + 1)",
         [] {
             // The exponent is 10**20 + 1, too large for 64 bits. For base -1 only its parity
             // matters, and it is odd, so the answer is -1.
             return text_or_none(big_pow_text(-1, limbs({1, 0, 100})));
         },
         "-1"},
        {"0**(10**20)",
         [] {
             // Zero to any positive power is zero, so the size of the exponent does not push this
             // past the limit.
             return text_or_none(big_pow_text(0, limbs({0, 0, 100})));
         },
         "0"},
        {"2**(10**20)",
         [] {
             // With base 2 the same exponent would need far too many digits, so there is no
             // answer.
             return text_or_none(big_pow_text(2, limbs({0, 0, 100})));
         },
         "None"},
        {"-3 << 100", [] { return text_or_none(big_shl_text(-3, 100)); }, "-3 << 100"},
        {"0 << 5000", [] { return text_or_none(big_shl_text(0, 5000)); }, "0"},
        {"1 << 358000", [] { return text_or_none(big_shl_text(1, 358000)); }, "1 << 358000"},
        {"1 << 358800 passes the limit", [] { return text_or_none(big_shl_text(1, 358800)); },
         "None"},
        {"1 << 2**32 - 1", [] { return text_or_none(big_shl_text(1, ~std::uint32_t{0})); }, "None"},
        {"limbs 5, 0, 0",
         [] {
             // Zero limbs at the high end must not print as leading zeros.
             return limbs_to_decimal_text(false, limbs({5, 0, 0}));
         },
         "5"},
        {"limbs 7, 1",
         [] {
             // Limbs below the top one need padding to nine digits: the result is 1000000007, and
             // without the padding it would be 17.
             return limbs_to_decimal_text(false, limbs({7, 1}));
         },
         "1 * 10**9 + 7"},
        {"limbs of -0", [] { return limbs_to_decimal_text(true, limbs({0})); }, "0"},
        {"parse with leading zeros",
         [] { return limbs_to_decimal_text(false, *parse_decimal_limbs("0000000000012")); }, "12"},
        {"parse of an empty text",
         [] { return parse_decimal_limbs("") ? std::string("parsed") : "None"; }, "None"},
        {"parse of a sign",
         [] { return parse_decimal_limbs("-1") ? std::string("parsed") : "None"; }, "None"},
    };
    return r;
}

TEST(BigInt, OperationsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::string input;
    // Each expression has to fit on one line, because the script evaluates its input line by line
    // in a single Python process.
    for (const auto& row : rows())
        input += std::string(row.python) + "\n";
    // Python 3.12 refuses by default to convert ints of more than 4300 digits to text, so the
    // limit is lifted for the long powers. Strings print without quotes so that the 'big %d' rows
    // match int_text.
    RunResult r = run_python("import sys\nsys.set_int_max_str_digits(0)\n"
                             "for line in sys.stdin.read().splitlines():\n"
                             "    v = eval(line)\n"
                             "    print(v if isinstance(v, str) else repr(v))\n",
                             {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.out);
    // The loop below indexes both lists together, so a missing or extra line has to stop the test
    // first.
    ASSERT_EQ(lines.size(), rows().size());
    for (std::size_t i = 0; i < rows().size(); ++i) {
        std::string ours = rows()[i].ours();
        // Compared as a bool with trimmed texts, since a failed string comparison could print more
        // than a hundred thousand digits.
        EXPECT_TRUE(ours == lines[i]) << rows()[i].what << ": ours " << ours.substr(0, 80)
                                      << ", CPython " << lines[i].substr(0, 80);
    }
}

// Random magnitudes and shapes that stress the long division (top limbs near the
// base, quotient digits that need the add-back step) and the rounding to doubles
// (ties, the edge of overflow, subnormal quotients).
constexpr const char* kArithScript = R"PY(
import random, struct, sys
sys.set_int_max_str_digits(0)
rng = random.Random(18)
def rand_int():
    kind = rng.randrange(6)
    n = rng.choice([1, 2, 9, 10, 18, 19, 30, 100, 400, 2000])
    if kind == 0: v = rng.randrange(10**n)
    elif kind == 1: v = 10**n - rng.randrange(1, 3)
    elif kind == 2: v = rng.randrange(1, 1000) * 10**(9 * rng.randrange(1, 40))
    elif kind == 3: v = (2**53 + rng.randrange(0, 4)) * 2**rng.randrange(0, 1100)
    elif kind == 4: v = 2**rng.randrange(900, 1100) - rng.randrange(0, 2**rng.randrange(1, 80))
    else: v = 999999999 * 10**(9 * rng.randrange(0, 30)) + rng.randrange(10**9)
    return max(v, 1) * rng.choice([1, -1])
def fl(f):
    try: return repr(f())
    except (OverflowError, ZeroDivisionError): return 'None'
for _ in range(3000):
    a, b = rand_int(), rand_int()
    if rng.randrange(4) == 0: b = rng.choice([1, -1, 3, 10**9, 10**9 - 1, 10**9 + 1])
    print(a, b, abs(a) * abs(b), abs(a) // abs(b), abs(a) % abs(b), fl(lambda: a / b),
          fl(lambda: float(a)))
for _ in range(3000):
    x = struct.unpack('<d', rng.getrandbits(64).to_bytes(8, 'little'))[0]
    x = float(round(x)) if x == x and abs(x) != float('inf') else 1.0
    print(struct.pack('<d', x).hex(), int(x))
)PY";

// Text that does not parse becomes a default BigInt, so a parsing failure shows up as a mismatch
// in the checks that use it.
BigInt parse_signed(const std::string& text) {
    auto c = big_int_of(ConstValue::big_integer(text));
    return c ? *c : BigInt{};
}

// The sign is left out because the script prints products, quotients and remainders of absolute
// values.
std::string text_of(const Limbs& l) {
    return limbs_to_decimal_text(false, l);
}

// No result stands for the overflow and division errors that the script's fl turns into 'None'.
std::string double_text(const std::optional<double>& d) {
    return d ? float_repr(*d) : "None";
}

TEST(BigInt, MulDivideAndDoublesAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    RunResult r = run_python(kArithScript);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.out);
    // The first 3000 lines are integer pairs and the next 3000 are doubles; the loops below rely
    // on that split.
    ASSERT_EQ(lines.size(), 6000u);
    int failures = 0;
    // Reports at most 20 mismatches. The counter moves only on a mismatch, and by the time reports
    // stop the test has already failed.
    auto expect = [&](const std::string& ours, const std::string& want, const std::string& what) {
        if (ours != want && failures++ < 20)
            ADD_FAILURE() << what << ": ours " << ours.substr(0, 60) << ", CPython "
                          << want.substr(0, 60);
    };
    for (std::size_t i = 0; i < 3000; ++i) {
        std::istringstream in(lines[i]);
        std::string a, b, prod, quot, rem, ratio, as_float;
        in >> a >> b >> prod >> quot >> rem >> ratio >> as_float;
        BigInt x = parse_signed(a), y = parse_signed(b);
        std::string what = a.substr(0, 20) + " " + b.substr(0, 20);
        expect(text_of(mul_limbs(x.magnitude, y.magnitude)), prod, "product of " + what);
        // The divisor is never zero, since the script raises each magnitude to at least 1 before
        // choosing a sign.
        LimbsDivMod qr = divmod_limbs(x.magnitude, y.magnitude);
        expect(text_of(qr.quotient), quot, "quotient of " + what);
        expect(text_of(qr.remainder), rem, "remainder of " + what);
        // Unlike the checks above, this one takes the signed operands, as Python's a / b does, and
        // expects the same rounding to the last bit.
        expect(double_text(big_quotient_to_double(x, y)), ratio, "true quotient of " + what);
        expect(double_text(big_to_double(x)), as_float, "float of " + a.substr(0, 20));
    }
    for (std::size_t i = 3000; i < lines.size(); ++i) {
        auto space = lines[i].find(' ');
        // The double travels as the hex of its bytes, so its exact bits arrive without depending
        // on decimal parsing.
        double d = unhex_double(lines[i].substr(0, space));
        auto exact = big_int_of_double(d);
        // Every double here was rounded to a whole number by the script, so a missing result is an
        // error, and it must be caught before it is dereferenced.
        ASSERT_TRUE(exact) << lines[i];
        expect(limbs_to_decimal_text(exact->negative, exact->magnitude), lines[i].substr(space + 1),
               "int of " + float_repr(d));
    }
    // A fraction, an infinity and a NaN have no exact integer and must give no result.
    EXPECT_FALSE(big_int_of_double(0.5));
    EXPECT_FALSE(big_int_of_double(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(big_int_of_double(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace
} // namespace vexorin::testing
