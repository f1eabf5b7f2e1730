// str() and format() of constants against CPython 3.12.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/format_spec.h"
#include "pyinfer/infer/number_format.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using C = ConstValue;
using L = std::numeric_limits<double>;

// Each input line is "<constant line>\t<spec>"; CPython prints the hex of the UTF-8
// of format(value, spec), or "!" where it raises.
constexpr const char* kFormatLoop = R"PY(
out = []
for line in sys.stdin.read().split("\n")[:-1]:
    c, spec = line.split("\t")
    try: out.append(text_hex(format(const_of(c), bytes.fromhex(spec).decode())))
    except (ValueError, TypeError, OverflowError): out.append("!")
sys.stdout.write("\n".join(out) + "\n")
)PY";

// Formats the whole batch in one interpreter run, with one output line per case in input order.
// The spec travels as hex so that its bytes, such as the two of é, reach Python intact and cannot
// break the tab-separated line. A failed run only records an expectation and still returns what
// was printed, so callers check the size before indexing.
std::vector<std::string> cpython_format(const std::vector<std::pair<C, std::string>>& cases) {
    std::string input;
    for (const auto& [value, spec] : cases)
        input += py_const_line(value) + "\t" + hex_of(spec) + "\n";
    RunResult r = run_python(std::string(kPyConstReader) + kFormatLoop, {}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_lines(r.out);
}

// The random test draws from this pool by index, so its order and length decide which cases the
// fixed seed yields; inserting a value changes the grid. The two big integers lie outside the
// 64-bit range: 18446744073709551616 is 2 to the 64th.
std::vector<C> grid_values() {
    std::vector<C> v = {C::boolean(true),
                        C::boolean(false),
                        C::none(),
                        C::ellipsis(),
                        C::bytes("ab"),
                        C::complex(1, 2),
                        C::str(""),
                        C::str("ab"),
                        C::str("h\xc3\xa9llo"),
                        C::str("\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80"),
                        C::str("a'b"),
                        C::big_integer("18446744073709551616"),
                        C::big_integer("-1000000000000000000000000000001")};
    // Several integers matter as code points for type c: 43 and 45 are + and -, 0x10FFFF is the
    // last code point and 0x110000 the first value past it, where CPython raises. 9007199254740993
    // is 2^53 + 1, which no double holds, so the float types show it rounded to 9007199254740992.
    for (std::int64_t i : std::initializer_list<std::int64_t>{
             0LL, 1LL, -1LL, 5LL, 42LL, 65LL, 255LL, -255LL, 1234LL, -1234LL, 1234567LL, -1234567LL,
             43LL, 45LL, 0x10FFFFLL, 0x110000LL, 9007199254740993LL,
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        v.push_back(C::integer(i));
    // The doubles sit on formatting boundaries. Without a spec 1e15 prints as 1000000000000000.0
    // but 1e16 as 1e+16, and 0.0001 stays fixed while 1e-5 becomes 1e-05. 2.675 is stored slightly
    // below its decimal text, so .2f gives 2.67. Both signs of zero and NaN are here because
    // CPython keeps the sign of -0.0 but prints a negative NaN as nan.
    for (double d : {0.0,
                     -0.0,
                     1.0,
                     1.5,
                     -1.5,
                     0.1,
                     2.5,
                     2.675,
                     0.5,
                     5.0,
                     9.96,
                     123.0,
                     1234.5,
                     1234567.891,
                     -1234567.891,
                     1e16,
                     1e15,
                     1e-5,
                     0.0001,
                     1e22,
                     1e300,
                     1e308,
                     L::denorm_min(),
                     L::min(),
                     L::max(),
                     L::infinity(),
                     -L::infinity(),
                     L::quiet_NaN(),
                     -L::quiet_NaN(),
                     100000.0,
                     1e-10,
                     0.999999,
                     99.5})
        v.push_back(C::floating(d));
    return v;
}

// The fields stay apart so that known_refusal can test one without parsing the text again. text()
// joins them in the order the mini-language demands.
struct SpecParts {
    std::string fill_align, sign, alt, zero, width, grouping, precision, type;
    std::string text() const {
        return fill_align + sign + alt + zero + width + grouping + precision + type;
    }
};

// Draws each field independently, so many specs are invalid, such as a precision on an integer;
// there CPython raises and format_const must give no text. The order of the draws is part of what
// the seed fixes, so a new or moved field changes the cases that follow.
SpecParts random_spec(std::mt19937_64& rng) {
    // Repeated empty strings weight the draw: with three of six options empty, the sign is left
    // out about half the time. The plain modulo gives the same sequence with any standard library,
    // which a distribution class would not promise.
    auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[rng() % options.size()]);
    };
    SpecParts s;
    // Some fills have another meaning later in a spec (0, x, <, space), and é is two bytes but one
    // fill character.
    s.fill_align = pick({"", "", "", "<", ">", "^", "=", "x<", "*>", "0^", "0=", "\xc3\xa9=", "<<",
                         "0<", " >", "}^"});
    s.sign = pick({"", "", "", "+", "-", " "});
    s.alt = pick({"", "", "#"});
    s.zero = pick({"", "", "0"});
    // The width 05 brings its own leading zero: after an empty zero field it is read as the zero
    // flag and width 5.
    s.width = pick({"", "", "1", "5", "6", "8", "9", "12", "20", "05"});
    s.grouping = pick({"", "", "", ",", "_"});
    s.precision = pick({"", "", ".0", ".1", ".2", ".3", ".6", ".17", ".30"});
    s.type = pick(
        {"", "", "d", "x", "X", "b", "o", "c", "n", "e", "E", "f", "F", "g", "G", "%", "s", "r"});
    return s;
}

// The combinations this program leaves without text although CPython gives one.
bool known_refusal(const C& value, const SpecParts& s) {
    if (std::holds_alternative<C::Complex>(value.data))
        return true;
    if (std::holds_alternative<C::BigInt>(value.data)) {
        // Beyond 64 bits only decimal output is required; the other types may go without text.
        if (!s.type.empty() && s.type != "d")
            return true;
        // The flag can come from either field. A big integer with 08, is therefore excused, but
        // 0=8, has an explicit alignment and must match.
        bool zero_flag = !s.zero.empty() || s.width.starts_with('0');
        return !s.grouping.empty() && zero_flag && s.fill_align.empty();
    }
    // CPython returns a one-character string here, but a lone surrogate has no valid UTF-8 form.
    if (auto* i = std::get_if<std::int64_t>(&value.data))
        return s.type == "c" && *i >= 0xD800 && *i <= 0xDFFF;
    return false;
}

std::string show(const std::optional<std::string>& text) {
    return text ? python_str_repr(*text) : "no text";
}

TEST(FormatConst, MatchesCPythonOnARandomGridOfSpecs) {
    VEXORIN_REQUIRE_PYTHON();
    auto values = grid_values();
    std::mt19937_64 rng(2026);
    std::vector<std::pair<C, std::string>> cases;
    // Runs parallel to cases: the same index in both, and later in expected, means the same case.
    std::vector<SpecParts> parts;
    for (int i = 0; i < 50000; ++i) {
        parts.push_back(random_spec(rng));
        cases.emplace_back(values[rng() % values.size()], parts.back().text());
    }
    auto expected = cpython_format(cases);
    // A short answer ends the test here, because the loop indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());
    int failures = 0;
    for (std::size_t i = 0; i < cases.size() && failures < 30; ++i) {
        const auto& [value, spec] = cases[i];
        auto ours = format_const(value, spec);
        std::string want = expected[i];
        // A text must match byte for byte through its hex; no text matches only the "!" of a
        // raise.
        if (ours ? hex_of(*ours) == want : want == "!")
            continue;
        // Only a missing text can be excused. A wrong text still fails, even for a value that
        // known_refusal accepts.
        if (!ours && known_refusal(value, parts[i]))
            continue;
        ++failures;
        ADD_FAILURE() << "format(" << py_const_line(value) << ", '" << spec << "'): ours "
                      << show(ours) << ", CPython " << want;
    }
}

// A decimal text of exactly n digits, 100 for n = 3. n must be at least 1, since n - 1 is unsigned
// and would wrap at 0.
std::string digits_of_length(std::size_t n) {
    return "1" + std::string(n - 1, '0');
}

// Rows where CPython's rule differs from a plain reading of the format mini-language,
// and the limits; each is compared with CPython, text or no text alike.
TEST(FormatConst, EdgeRowsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // By default CPython refuses to turn an int of more than 4300 digits into decimal text. The
    // pair sits on both sides of that limit, and the negative rows check that the sign is not
    // counted.
    std::string d4300 = digits_of_length(4300), d4301 = digits_of_length(4301);
    // Two rules worked out: True with an empty spec is True, but with >6 it is the integer 1
    // padded to six columns. 1234 with 08, gives 0,001,234, nine characters, because eight would
    // start with a comma, while 07, gives 001,234.
    std::vector<std::pair<C, std::string>> rows = {
        {C::boolean(true), ""},
        {C::boolean(true), ">6"},
        {C::boolean(true), "05"},
        {C::boolean(true), "+"},
        {C::boolean(false), "=6"},
        {C::boolean(true), "d"},
        {C::integer(5), "<05"},
        {C::integer(1234), ">08,"},
        {C::floating(1.5), "^08"},
        {C::str("ab"), "05"},
        {C::integer(255), "#012_x"},
        {C::integer(1234), "08,"},
        {C::integer(1234), "07,"},
        {C::integer(-1234), "08,"},
        {C::integer(1234), "0=8,"},
        {C::integer(1234567), "_n"},
        {C::floating(1.5), "_n"},
        {C::integer(65), "#c"},
        {C::integer(43), "=5c"},
        {C::integer(65), "05c"},
        {C::floating(5.0), "#.0e"},
        {C::floating(5.0), "#.0f"},
        {C::floating(1.0), "#.0%"},
        {C::floating(1e16), "#"},
        {C::floating(1.0), "#.3"},
        {C::floating(123.0), ".3"},
        {C::floating(1.0), ".1"},
        {C::floating(0.0), ".1"},
        {C::floating(-L::quiet_NaN()), "f"},
        {C::floating(-L::quiet_NaN()), "+"},
        {C::floating(1e16), "012,"},
        {C::floating(1234.5), "010,"},
        {C::floating(L::infinity()), "010,"},
        {C::floating(5e10), "#.1g"},
        {C::floating(2.675), ".2f"},
        {C::floating(1e308), ".1%"},
        {C::str("h\xc3\xa9llo"), ".2"},
        {C::str("h\xc3\xa9llo"), "\xe2\x82\xac^9.3"},
        {C::str("ab"), "=8"},
        {C::str("ab"), ","},
        {C::str("ab"), "+"},
        {C::integer(5), ",_"},
        {C::integer(5), "."},
        {C::integer(5), "5x5"},
        {C::integer(5), ".2"},
        {C::big_integer(d4300), ""},
        {C::big_integer(d4301), ""},
        {C::big_integer(d4300), ","},
        {C::big_integer(d4301), "d"},
        {C::big_integer("-" + d4300), ">4302"},
        {C::big_integer("-" + d4301), "d"},
        {C::integer(5), "9223372036854775807"}, // refused by the size cap: see below
        {C::integer(5), "9223372036854775808"},
        {C::floating(1.5), ".9223372036854775808"},
        {C::floating(1.5), ".2147483648"},
        {C::floating(1.5), ".2147483648g"},
        {C::str("abc"), ".9223372036854775807"},
        {C::floating(1.0), ".1000000000g"},
        {C::floating(1.0), "#.1000g"},
        {C::floating(L::denorm_min()), ".1100f"},
        {C::floating(L::denorm_min()), ".900e"},
        {C::none(), ""},
        {C::none(), "5"},
        {C::ellipsis(), ""},

        {C::bytes("a'\x00"), ""},
        {C::complex(0, -0.0), ""}};
    // CPython would build these; the cap stops them before any allocation.
    std::vector<std::pair<C, std::string>> capped = {{C::integer(5), "9223372036854775807"},
                                                     {C::integer(5), "1000000000"},
                                                     {C::str("ab"), "1000000000"},
                                                     {C::floating(1.5), ".1000000000f"},
                                                     {C::floating(1.5), ".100000000e"},
                                                     {C::floating(1.5), "#.1000000000g"},
                                                     {C::integer(5), "\xe2\x82\xac>40000000"}};
    // The row with the bare maximum width is not sent to CPython, which would try to build it;
    // capped checks the refusal instead. The filter compares the whole spec, so the same number as
    // a precision is still asked.
    std::vector<std::pair<C, std::string>> asked;
    for (const auto& row : rows)
        if (row.second != "9223372036854775807")
            asked.push_back(row);
    auto expected = cpython_format(asked);
    ASSERT_EQ(expected.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        auto ours = format_const(asked[i].first, asked[i].second);
        std::string want = expected[i];
        // Only the message is cut, as some rows run to thousands of digits; the comparison uses
        // the full text.
        EXPECT_TRUE(ours ? hex_of(*ours) == want : want == "!")
            << "format(" << py_const_line(asked[i].first).substr(0, 40) << ", '" << asked[i].second
            << "'): ours " << show(ours).substr(0, 80) << ", CPython " << want.substr(0, 80);
    }
    for (const auto& [value, spec] : capped)
        EXPECT_FALSE(format_const(value, spec)) << spec;
    // Width counts characters but size() counts bytes: 29999999 fills of three bytes and one digit
    // make 89999998. The same fill at width 40000000 would take 119999998 and is refused above.
    EXPECT_EQ(format_const(C::integer(5), "\xe2\x82\xac>30000000")->size(), 90000000u - 2);
}

TEST(FormatConst, DigitsGroupingAndTruth) {
    EXPECT_EQ(group_digits("1234567", ',', 3), "1,234,567");
    EXPECT_EQ(group_digits("ff00ff", '_', 4), "ff_00ff");
    // The last argument is a minimum width that includes the separators.
    EXPECT_EQ(group_digits("1234", ',', 3, 8), "0,001,234");
    // Rounding 9.96 to two digits carries into a new place, so the digits become 10 and the
    // exponent moves from 0 to 1.
    SciDigits d = float_sci_digits(9.96, 2);
    EXPECT_EQ(d.digits, "10");
    EXPECT_EQ(d.exponent, 1);
    EXPECT_EQ(float_sci_digits(0.0, 3).digits, "000");
    // Exponent -5 is below -4, where general format leaves fixed notation. In the next line the
    // last flag keeps the trailing zeros, so 1.0 shows all six significant digits.
    EXPECT_EQ(format_float_general(0.00001, 6, false, false), "1e-05");
    EXPECT_EQ(format_float_general(1.0, 6, false, true), "1.00000");
    struct Truth {
        C value;
        bool truth;
    };
    // The rows follow Python's bool(): NaN is true because it is not zero, a complex is false only
    // when both parts are zero, and bytes count by length, so a single zero byte is true.
    for (const auto& [value, truth] :
         std::vector<Truth>{{C::none(), false},
                            {C::ellipsis(), true},
                            {C::not_implemented(), true},
                            {C::floating(L::quiet_NaN()), true},
                            {C::floating(-0.0), false},
                            {C::complex(0.0, -0.0), false},
                            {C::complex(0.0, 1e-300), true},
                            {C::big_integer("99999999999999999999"), true},
                            {C::integer(0), false},
                            {C::boolean(false), false},
                            {C::str(""), false},
                            {C::str_code_points({0xD800}), true},
                            {C::bytes(""), false},
                            {C::bytes(std::string(1, '\0')), true}})
        EXPECT_EQ(const_truth_value(value), truth) << py_const_line(value);
}

} // namespace
} // namespace vexorin::testing
