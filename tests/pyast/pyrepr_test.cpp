// repr() of floats and strings against CPython 3.12.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/const_value.h"
#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Checks the repr text this program makes for floats, strings and constants against what a CPython
// child process prints for the same values. The comparison tests send their inputs to the child or
// let its script generate them, split its output into lines here, and match line i with value i.
// That pairing holds because repr escapes line breaks, so one value takes one line. The random
// inputs come from fixed seeds, so a failing value turns up again on the next run. The last test
// compares float_repr_text with literals and needs no Python.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Gathers about 1.2 million doubles: hand-picked edge values, the neighbourhood of each power of
// ten, random bit patterns, and short decimals and integers. The order matters only in that the
// caller sends the values and reads the replies in the same sequence.
std::vector<double> float_cases() {
    using L = std::numeric_limits<double>;
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             100.0,
                             1e15,
                             1e16,
                             9.999999999999999e15,
                             0.1,
                             0.0001,
                             0.00001,
                             1.5e-7,
                             0.1 + 0.2,
                             1.0 / 3,
                             123456789012345678.0,
                             2.5e300,
                             L::denorm_min(),
                             -L::denorm_min(),
                             L::min(),
                             L::max(),
                             -L::max(),
                             L::epsilon(),
                             L::infinity(),
                             -L::infinity(),
                             L::quiet_NaN(),
                             -L::quiet_NaN(),
                             std::bit_cast<double>(0x7FF0000000000001ull),
                             std::bit_cast<double>(0xFFF8000000000123ull),
                             5e-324,
                             1e22,
                             1e23,
                             9007199254740993.0};
    // The exponents overshoot the range of a double at both ends on purpose: pow gives 0 at -330
    // and infinity at 310. The neighbours are then the smallest subnormal and the largest finite
    // value.
    for (int e = -330; e <= 310; ++e) {
        double p = std::pow(10.0, e);
        // The closest doubles below and above a power of ten need many more digits than the power
        // itself, so an error in shortest-digit rounding shows here.
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, L::infinity())})
            v.push_back(x);
    }
    // Random 64-bit patterns spread over all exponents and include subnormals and NaNs with odd
    // payloads, which a uniform distribution of values would hardly ever reach.
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 800000; ++i)
        v.push_back(std::bit_cast<double>(rng()));
    // Values with few decimal digits and integers, where plain and exponent forms meet.
    for (int i = 0; i < 200000; ++i) {
        double mant = static_cast<double>(rng() % 100000);
        // Exponents run from -25 to 24 and mantissas from 0 to 99999, so results fall on both
        // sides of the switch between plain and exponent form, which repr makes below 1e-4 and
        // from 1e16 on.
        int e = static_cast<int>(rng() % 50) - 25;
        double x = mant * std::pow(10.0, e);
        v.push_back(i % 2 ? x : -x);
        // The random shift of 0 to 63 bits gives integers of all magnitudes. Without it nearly all
        // would have 18 or 19 digits. A shift of 0 can leave the top bit set, which the signed
        // cast turns into a negative number.
        v.push_back(static_cast<double>(static_cast<std::int64_t>(rng() >> (rng() % 64))));
    }
    return v;
}

TEST(FloatRepr, MatchesCPythonOnAMillionValues) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<double> values = float_cases();
    // The doubles travel as raw bytes, not as decimal text, so no parsing or printing on the way
    // can change a value. Parent and child run on the same machine, so array('d') reads the same
    // byte order.
    std::string bits(values.size() * sizeof(double), '\0');
    std::memcpy(bits.data(), values.data(), bits.size());
    RunResult r = run_python("import sys, array\n"
                             "a = array.array('d'); a.frombytes(sys.stdin.buffer.read())\n"
                             "sys.stdout.write('\\n'.join(map(repr, a)) + '\\n')\n",
                             {}, bits);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto expected = lines_of(r.out);
    // The loop below indexes both lists with i, so a short or long reply has to stop the test
    // here.
    ASSERT_EQ(expected.size(), values.size());
    int failures = 0;
    // Stops after 20 mismatches, since one formatting error could otherwise report hundreds of
    // thousands of values.
    for (std::size_t i = 0; i < values.size() && failures < 20; ++i) {
        std::string ours = float_repr(values[i]);
        if (ours != expected[i]) {
            ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(values[i])
                          << ": ours " << ours << ", CPython " << expected[i];
            ++failures;
        }
    }
}

// Prints repr(chr(cp)) for every code point, then "hex-code-points repr" for quote and
// escape cases, then "B hex-bytes repr" for byte strings decoded with surrogateescape.
constexpr const char* kStrScript = R"PY(
import random, sys
out = [repr(chr(cp)) for cp in range(0x110000)]
def hexes(s): return ",".join("%X" % ord(c) for c in s)
rng = random.Random(7)
pool = list("'\"\\\t\n\r ab\x00\x1b\x7f\x85\xa0\xad\xe9\xff") + [
    "\u0100", "\u200b", "\ue000", "\U0001f600", "\ud800", "\udfff", "\U000e0001", "\u2028",
    "\U0010ffff", "\U00030000", "\u0378"]
cases = ["", "'", '"', "'\"", "a'b", 'a"b', "it's \"x\"", "\\'", "''", '""', "'\"'"]
cases += ["".join(rng.choice(pool) for _ in range(rng.randint(0, 8))) for _ in range(20000)]
out += ["%s %s" % (hexes(c), repr(c)) for c in cases]
chunks = [b"\xff", b"\xc0\xaf", b"\xe0\x80\x80", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
          b"\xe4\xb8", b"\xf0\x9f\x98", b"\x80", b"a", b"'", b"\xc3\xa9", b"\xe4\xb8\x80",
          b"\xf0\x9f\x98\x80", b"\xf5", b"\xc2"]
for _ in range(5000):
    b = b"".join(rng.choice(chunks) for _ in range(rng.randint(1, 6)))
    out.append("B %s %s" % (b.hex(), repr(b.decode("utf-8", "surrogateescape"))))
sys.stdout.write("\n".join(out) + "\n")
)PY";

// Turns "27,22" into {0x27, 0x22}. The empty text gives an empty list, because getline then yields
// no piece; the script's empty-string case relies on this.
std::vector<std::uint32_t> parse_code_points(const std::string& hexes) {
    std::vector<std::uint32_t> out;
    std::istringstream in(hexes);
    for (std::string h; std::getline(in, h, ',');)
        out.push_back(static_cast<std::uint32_t>(std::stoul(h, nullptr, 16)));
    return out;
}

// Callers rule out surrogates with has_surrogate first, since these have no valid UTF-8 form.
std::string to_utf8(const std::vector<std::uint32_t>& cps) {
    std::string out;
    for (auto c : cps)
        unicode::append_utf8(out, c);
    return out;
}

bool has_surrogate(const std::vector<std::uint32_t>& cps) {
    for (auto c : cps)
        if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    return false;
}

TEST(StrRepr, MatchesCPythonOnEveryCodePointAndQuoteCases) {
    VEXORIN_REQUIRE_PYTHON();
    RunResult r = run_python(kStrScript);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.out);
    // The script prints 0x110000 single code points, then 11 fixed and 20000 random cases, then
    // 5000 byte strings. This bound makes lines[cp] valid for the whole first loop and shows that
    // the later sections arrived.
    ASSERT_GT(lines.size(), 0x110000u + 20000);
    int failures = 0;
    auto check = [&](const std::string& ours, const std::string& want, const std::string& what) {
        // The counter moves only on a mismatch, because && stops early on equal texts. Comparison
        // goes on after 20 failures, but without further messages.
        if (ours != want && failures++ < 20)
            ADD_FAILURE() << what << ": ours " << ours << ", CPython " << want;
    };
    for (std::uint32_t cp = 0; cp < 0x110000; ++cp) {
        std::vector<std::uint32_t> one{cp};
        check(python_code_points_repr(one), lines[cp], "code point " + std::to_string(cp));
        // A surrogate can be checked only through the code point form. The others go through both
        // entry points, which must agree with the same expected line.
        if (!has_surrogate(one))
            check(python_str_repr(to_utf8(one)), lines[cp], "UTF-8 of " + std::to_string(cp));
    }
    for (std::size_t i = 0x110000; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A byte-string record starts with "B ". A string case made of U+000B alone would print
        // the same prefix, so that character must stay out of the script's pool and cases.
        if (line.starts_with("B ")) {
            auto space = line.find(' ', 2);
            std::string bytes;
            for (std::size_t k = 2; k < space; k += 2)
                bytes += static_cast<char>(std::stoul(line.substr(k, 2), nullptr, 16));
            check(python_str_repr(bytes), line.substr(space + 1),
                  "bytes " + line.substr(2, space - 2));
            continue;
        }
        // The first blank ends the hex list, which contains none itself, while the repr after it
        // may. For the empty string the blank is at 0 and the list is empty.
        auto space = line.find(' ');
        auto cps = parse_code_points(line.substr(0, space));
        std::string want = line.substr(space + 1);
        check(python_code_points_repr(cps), want, "case " + line.substr(0, space));
        if (!has_surrogate(cps))
            check(python_str_repr(to_utf8(cps)), want, "UTF-8 case " + line.substr(0, space));
    }
}

// CPython prints the repr of each constant (Ellipsis excepted, whose source form "..."
// is ours by design), at any length of int.
constexpr const char* kConstReprLoop = R"PY(
out = []
for line in sys.stdin.read().splitlines():
    v = const_of(line)
    sys.set_int_max_str_digits(0)
    out.append("..." if v is ... else repr(v))
sys.stdout.write("\n".join(out) + "\n")
)PY";

std::vector<ConstValue> const_cases() {
    using C = ConstValue;
    using L = std::numeric_limits<double>;
    std::vector<ConstValue> v = {C::none(), C::not_implemented(), C::ellipsis(), C::boolean(true),
                                 C::boolean(false)};
    for (std::int64_t i :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        v.push_back(C::integer(i));
    // At 5000 digits this is past CPython's default limit of 4300 for converting between int and
    // text, which the child's loop lifts. The next value is 2^63, one more than int64 can hold.
    v.push_back(C::big_integer("-" + std::string(5000, '7')));
    v.push_back(C::big_integer("9223372036854775808"));
    for (double d : {0.0, -0.0, 1.5, 1e16, L::infinity(), L::quiet_NaN()})
        v.push_back(C::floating(d));
    // Every single byte, then random byte strings rich in quotes and escapes.
    for (int b = 0; b < 256; ++b)
        v.push_back(C::bytes(std::string(1, static_cast<char>(b))));
    std::mt19937_64 rng(19);
    const std::string pool = "'\"\\\t\n\rab \x00\x7f\x80\xff";
    for (int i = 0; i < 3000; ++i) {
        std::string b;
        // The length, 0 to 9, is drawn once when the loop starts, so empty byte strings occur too.
        for (int n = static_cast<int>(rng() % 10); n > 0; --n)
            b += rng() % 3 ? pool[rng() % pool.size()] : static_cast<char>(rng());
        v.push_back(C::bytes(b));
    }
    // With both kinds of quote present repr keeps single quotes outside and escapes each of the 40
    // inside, so the output is far longer than the input.
    v.push_back(C::bytes(std::string(40, '\'') + "\""));
    // Complexes over parts where the sign, ".0" and special forms matter.
    std::vector<double> parts = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 2.5,
                                 1e16,
                                 1e-5,
                                 L::infinity(),
                                 -L::infinity(),
                                 L::quiet_NaN(),
                                 -L::quiet_NaN(),
                                 L::denorm_min(),
                                 123456789.0};
    // All 169 ordered pairs are needed, because the sign and form of the real part decide whether
    // it is printed at all: 0.0 with 1.0 gives "1j", but -0.0 with 1.0 gives "(-0+1j)".
    for (double re : parts)
        for (double im : parts)
            v.push_back(C::complex(re, im));
    for (int i = 0; i < 2000; ++i)
        v.push_back(C::complex(std::bit_cast<double>(rng()), std::bit_cast<double>(rng())));
    // Strings in both forms.
    for (std::vector<std::uint32_t> cps : std::vector<std::vector<std::uint32_t>>{
             {}, {'\''}, {'a', '"', '\''}, {0xE9, 0x1F600}, {0xD800, 'x'}, {0x1FAE9}})
        v.push_back(has_surrogate(cps) ? C::str_code_points(cps) : C::str(to_utf8(cps)));
    return v;
}

TEST(ConstRepr, MatchesCPythonOnEveryKindBytesAndComplexGrids) {
    VEXORIN_REQUIRE_PYTHON();
    auto cases = const_cases();
    std::string input;
    for (const auto& c : cases)
        input += py_const_line(c) + "\n";
    // The reader has to come before the loop, which uses its const_of and its import of sys.
    RunResult r = run_python(std::string(kPyConstReader) + kConstReprLoop, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto expected = lines_of(r.out);
    ASSERT_EQ(expected.size(), cases.size());
    int failures = 0;
    for (std::size_t i = 0; i < cases.size() && failures < 20; ++i) {
        std::string ours = const_repr(cases[i]);
        if (ours != expected[i]) {
            ADD_FAILURE() << py_const_line(cases[i]) << ": ours " << ours << ", CPython "
                          << expected[i];
            ++failures;
        }
    }
}

// The parts of a complex are printed without ".0", unlike a float alone. The cases show that the
// sign of -0.0, a real fraction, an exponent and the special names stay as they are.
TEST(ConstRepr, ComplexPartDropsOnlyATrailingPointZero) {
    using L = std::numeric_limits<double>;
    EXPECT_EQ(float_repr_text(1.0), "1");
    EXPECT_EQ(float_repr_text(-0.0), "-0");
    EXPECT_EQ(float_repr_text(2.5), "2.5");
    EXPECT_EQ(float_repr_text(1e16), "1e+16");
    EXPECT_EQ(float_repr_text(-L::infinity()), "-inf");
    EXPECT_EQ(float_repr_text(L::quiet_NaN()), "nan");
}

} // namespace
} // namespace vexorin::testing
