// `template % args` over constants against CPython 3.12.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyinfer/infer/percent_format.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using C = ConstValue;
using L = std::numeric_limits<double>;

// Each input line is "<template hex>\t<S|T|M>\t<constant lines...>"; CPython prints
// the hex of the UTF-8 of `template % args`, or "!" where it raises.
constexpr const char* kPercentLoop = R"PY(
out = []
for line in sys.stdin.read().split("\n")[:-1]:
    tmpl, shape, *consts = line.split("\t")
    vals = [const_of(c) for c in consts]
    args = {"S": lambda: vals[0], "T": lambda: tuple(vals),
            "M": lambda: dict(zip(vals[0::2], vals[1::2]))}[shape]()
    try: out.append(text_hex(bytes.fromhex(tmpl).decode() % args))
    except (ValueError, TypeError, OverflowError, KeyError): out.append("!")
sys.stdout.write("\n".join(out) + "\n")
)PY";

// One template with its arguments. The template is held as UTF-8 bytes and travels to Python as
// hex, so tabs or newlines in it could not break the line format.
struct Row {
    std::string tmpl;
    PercentArgs args;
};

// Writes the shape letter and the constants that kPercentLoop splits at tabs. An empty tuple is
// just "T" and an empty mapping just "M", which Python turns into () and {}. Mapping entries
// alternate key and value, since the loop pairs vals[0::2] with vals[1::2].
std::string args_line(const PercentArgs& args) {
    std::string out;
    if (auto* s = std::get_if<PercentSingle>(&args))
        return "S\t" + py_const_line(s->value);
    if (auto* t = std::get_if<PercentTuple>(&args)) {
        out = "T";
        for (const auto& v : t->items)
            out += "\t" + py_const_line(v);
        return out;
    }
    out = "M";
    for (const auto& [k, v] : std::get<PercentMapping>(args).entries)
        out += "\t" + py_const_line(k) + "\t" + py_const_line(v);
    return out;
}

// Runs the whole batch in one Python process and returns one answer per row, in row order. Each
// input line needs its closing newline because the script drops the last piece after splitting at
// newlines.
std::vector<std::string> cpython_percent(const std::vector<Row>& rows) {
    std::string input;
    for (const auto& row : rows)
        input += hex_of(row.tmpl) + "\t" + args_line(row.args) + "\n";
    RunResult r = run_python(std::string(kPyConstReader) + kPercentLoop, {}, input);
    // EXPECT is used because the ASSERT macros only work in functions returning void; callers
    // compare the number of answers with the number of rows before indexing.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_lines(r.out);
}

// The pool that grid_rows draws from. Its strings hold one-, two- and four-byte UTF-8 characters,
// so widths, precisions and %c counted in bytes would differ from CPython.
std::vector<C> arg_values() {
    std::vector<C> v = {C::boolean(true),
                        C::boolean(false),
                        C::none(),
                        C::str(""),
                        C::str("ab"),
                        C::str("h\xc3\xa9llo"),
                        C::str("\xc3\xa9"),
                        C::str("a'b"),
                        C::str("\xf0\x9f\x98\x80"),
                        C::ellipsis(),
                        C::bytes("x"),
                        C::complex(1, 2),
                        C::big_integer("12345678901234567890")};
    // 233 is the code point of é, 0x10FFFF is the last valid code point and 0x110000 the first one
    // %c must reject. The two 64-bit limits test negation and digit output at the ends of the
    // range.
    for (std::int64_t i : std::initializer_list<std::int64_t>{
             0, 5, -5, 42, 65, 255, -255, 233, 0x10FFFF, 0x110000, 1234567,
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        v.push_back(C::integer(i));
    // -3.99 and 3.99 tell truncation toward zero from rounding down under %d, and 1e20 is beyond a
    // 64-bit integer, so %d needs more digits than int64 can give.
    for (double d : {0.0, -0.0, 3.14159, -3.99, 3.99, 2.5, 0.5, 1e20, -1e300, 1.5e-7, L::infinity(),
                     -L::infinity(), L::quiet_NaN(), -L::quiet_NaN()})
        v.push_back(C::floating(d));
    return v;
}

// Appends the parts in the order the syntax demands: key, flags, width, precision, length
// modifier, conversion. Repeated empty strings make a part absent more often. Some choices are
// meant to fail, such as "hl", since CPython skips a single length modifier only.
std::string random_specifier(std::mt19937_64& rng, bool keyed) {
    auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[rng() % options.size()]);
    };
    std::string s = "%";
    if (keyed)
        s += pick({"(a)", "(b)", "(c)", "()", "(\xc3\xa9)"});
    s += pick({"", "", "", "-", "+", " ", "#", "0", "-0", "+0", "#0", "+ ", "0-#"});
    s += pick({"", "", "", "1", "5", "8", "12", "05"});
    s += pick({"", "", "", ".", ".0", ".1", ".3", ".10"});
    s += pick({"", "", "", "", "h", "l", "L", "hl"});
    s += pick({"d", "i", "u", "o", "x", "X", "f", "F", "c", "r", "s", "s", "d", "%"});
    return s;
}

// Fills the given number of slots, with literal text before about half of them; the three-byte
// character there checks that literals are copied whole.
std::string random_template(std::mt19937_64& rng, bool keyed, int specifiers) {
    std::string t;
    for (int i = 0; i < specifiers; ++i) {
        if (rng() % 2)
            t += rng() % 3 ? "x" : "\xe6\x97\xa5|";
        // One slot in twelve is "%%", which takes no argument. With keyed set, a quarter of the
        // remaining slots still get no key, so keyed and plain specifiers meet in one template.
        t += rng() % 12 == 0 ? "%%" : random_specifier(rng, keyed && rng() % 4 != 0);
    }
    // A third of the templates get a tail, and a quarter of those tails are a lone "%", an
    // incomplete specifier that CPython rejects.
    if (rng() % 3 == 0)
        t += rng() % 4 ? "." : "%";
    return t;
}

std::vector<Row> grid_rows() {
    auto values = arg_values();
    // The fixed seed makes a failing row come back on the next run. Adding a value or an option
    // changes the draws, and with them the rows that follow.
    std::mt19937_64 rng(8113);
    auto any = [&] { return values[rng() % values.size()]; };
    std::vector<Row> rows;
    for (int i = 0; i < 30000; ++i) {
        int shape = static_cast<int>(rng() % 3);
        int n = static_cast<int>(rng() % 3);
        // A single value usually meets one specifier, but in a quarter of the rows it meets two,
        // which normally asks for more arguments than there are.
        if (shape == 0) {
            rows.push_back({random_template(rng, false, rng() % 4 ? 1 : 2), PercentSingle{any()}});
        } else if (shape == 1) {
            PercentTuple t;
            for (int k = 0; k < n; ++k)
                t.items.push_back(any());
            // One tuple row in five has a slot more than the tuple has items, to reach the "not
            // enough arguments" error; a "%%" slot leaves an item over instead.
            rows.push_back({random_template(rng, false, n + (rng() % 5 == 0 ? 1 : 0)), t});
        } else {
            // Each key is present in about two rows of three, so a keyed specifier sometimes finds
            // its value and sometimes has to fail on a missing key.
            PercentMapping m;
            for (const char* key : {"a", "b", "\xc3\xa9"})
                if (rng() % 3)
                    m.entries.emplace_back(C::str(key), any());
            if (rng() % 4 == 0)
                m.entries.emplace_back(any(), any()); // any key kind, mostly unused
            // The random last entry can repeat a key already there, for instance é. It is dropped
            // then, because a Python dict built from the pairs would hold that key once while
            // entries would hold it twice.
            for (std::size_t k = 0; k + 1 < m.entries.size(); ++k)
                if (m.entries.back().first == m.entries[k].first)
                    m.entries.pop_back();
            rows.push_back({random_template(rng, true, 1 + n), m});
        }
    }
    return rows;
}

// Rows this program leaves without text although CPython gives one: a bool under
// %c, and the kinds whose text "%" does not model (bytes, complex, Ellipsis, big ints)
// anywhere in the arguments.
bool known_refusal(const Row& row) {
    auto unmodelled = [](const C& v) {
        return std::holds_alternative<C::Bytes>(v.data) ||
               std::holds_alternative<C::Complex>(v.data) ||
               std::holds_alternative<C::EllipsisT>(v.data) ||
               std::holds_alternative<C::BigInt>(v.data);
    };
    // A bool excuses missing text only when the template contains the letter c; under a plain "%d"
    // or "%s" a bool must be formatted.
    bool has_c = row.tmpl.find('c') != std::string::npos;
    auto refused = [&](const C& v) {
        return unmodelled(v) || (has_c && std::holds_alternative<bool>(v.data));
    };
    if (auto* s = std::get_if<PercentSingle>(&row.args))
        return refused(s->value);
    if (auto* t = std::get_if<PercentTuple>(&row.args))
        return std::any_of(t->items.begin(), t->items.end(), refused);
    // A key counts as well as a value, because "%s" on a mapping prints the whole dict with its
    // keys.
    for (const auto& [k, v] : std::get<PercentMapping>(row.args).entries)
        if (refused(k) || refused(v))
            return true;
    return false;
}

// Quotes the text, so an empty result shows as '' and cannot be mistaken for the words "no text".
std::string show(const std::optional<std::string>& text) {
    return text ? python_str_repr(*text) : "no text";
}

TEST(PercentFormat, MatchesCPythonOnGeneratedTemplatesAndArguments) {
    VEXORIN_REQUIRE_PYTHON();
    auto rows = grid_rows();
    auto expected = cpython_percent(rows);
    ASSERT_EQ(expected.size(), rows.size());
    // The loop stops after 30 failures to keep the log readable when one mistake breaks many rows.
    int failures = 0, texts = 0;
    for (std::size_t i = 0; i < rows.size() && failures < 30; ++i) {
        auto ours = percent_format_text(rows[i].tmpl, rows[i].args);
        texts += ours.has_value();
        // With a text, its hex must equal CPython's; without one, CPython must have raised. "!" is
        // no hex digit, so the two cases cannot be confused.
        if (ours ? hex_of(*ours) == expected[i] : expected[i] == "!")
            continue;
        // Only a missing text can be excused. A wrong text fails even when the row holds an
        // unmodelled kind.
        if (!ours && known_refusal(rows[i]))
            continue;
        ++failures;
        ADD_FAILURE() << python_str_repr(rows[i].tmpl) << " % " << args_line(rows[i].args)
                      << ": ours " << show(ours) << ", CPython " << expected[i];
    }
    EXPECT_GT(texts, 5000); // the grid reaches the formatting, not only the failures
}

// Rows where CPython differs from a plain reading of printf-style formatting, and the
// limits; each is compared with CPython, text or no text alike.
TEST(PercentFormat, EdgeRowsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    auto one = [](C v) { return PercentArgs{PercentSingle{std::move(v)}}; };
    auto nan = C::floating(L::quiet_NaN()), inf = C::floating(L::infinity());
    // This number has 4300 digits, CPython's default limit for turning an int into decimal text.
    // The row with one more "0" has 4301 digits, where CPython raises ValueError.
    std::string d4300 = "1" + std::string(4299, '0');
    PercentMapping ab{{{C::str("a"), C::integer(1)}, {C::str("b"), C::str("x")}}};
    // Python's own rules show here: "%#.3o" of 8 is "0o010" and "%#.3x" of -5 is "-0x005", with
    // the zeros after the prefix. "%.1s" of "éx" keeps é, as precision counts characters. "x"
    // accepts a mapping or an empty tuple but not a lone 5, which would be left unconverted. The
    // width 9223372036854775808 is one more than a signed 64-bit integer holds, and 2147483648 is
    // one more than a 32-bit one holds.
    std::vector<Row> rows = {{"%.3d", one(C::integer(5))},
                             {"%#.3o", one(C::integer(8))},
                             {"%05.3d", one(C::integer(5))},
                             {"%#.3x", one(C::integer(-5))},
                             {"%d", one(C::floating(1e20))},
                             {"%d", one(C::floating(-0.5))},
                             {"%d", one(nan)},
                             {"%d", one(inf)},
                             {"%x", one(C::floating(1.0))},
                             {"%+f", one(nan)},
                             {"%05f", one(inf)},
                             {"%F", one(nan)},
                             {"%+05F", one(inf)},
                             {"%f", one(C::floating(-L::quiet_NaN()))},
                             {"%#.0f", one(C::floating(1.0))},
                             {"%hd", one(C::integer(5))},
                             {"%hld", one(C::integer(5))},
                             {"%5%", one(C::integer(5))},
                             {"%(a)s %s", PercentArgs{ab}},
                             {"%s %(a)s", PercentArgs{ab}},
                             {"%s", PercentArgs{ab}},
                             {"%d", PercentArgs{ab}},
                             {"x", PercentArgs{ab}},
                             {"x", one(C::integer(5))},
                             {"x", PercentArgs{PercentTuple{}}},
                             {"%(a)s", PercentArgs{PercentTuple{{C::integer(1)}}}},
                             {"%(a", PercentArgs{ab}},
                             {"%(a)s", one(C::str("a"))},
                             {"%-05d|", one(C::integer(-3))},
                             {"%#08x", one(C::integer(255))},
                             {"%#8X", one(C::integer(-255))},
                             {"%c", one(C::integer(0x110000))},
                             {"%c", one(C::str("ab"))},
                             {"%.1s", one(C::str("\xc3\xa9x"))},
                             {"%s", one(C::big_integer(d4300))},
                             {"%s", one(C::big_integer(d4300 + "0"))},
                             {"%9223372036854775808d", one(C::integer(5))},
                             {"%.2147483648f", one(C::integer(5))},
                             {"%.2147483647s", one(C::str("ab"))},
                             {"%", one(C::integer(5))}};
    auto expected = cpython_percent(rows);
    ASSERT_EQ(expected.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto ours = percent_format_text(rows[i].tmpl, rows[i].args);
        // No refusal is excused here, unlike in the generated grid: each row must agree with
        // CPython on the text or on having none. The output is cut to 60 bytes because some rows
        // run to thousands of digits.
        EXPECT_TRUE(ours ? hex_of(*ours) == expected[i] : expected[i] == "!")
            << rows[i].tmpl << " % " << args_line(rows[i].args).substr(0, 60) << ": ours "
            << show(ours).substr(0, 60) << ", CPython " << expected[i].substr(0, 60);
    }
    // CPython would build these; the cap stops them first.
    EXPECT_FALSE(percent_format_text("%1000000000d", one(C::integer(5))));
    EXPECT_FALSE(percent_format_text("%.1000000000d", one(C::integer(5))));
    EXPECT_FALSE(percent_format_text("%.1000000000f", one(C::integer(5))));
    // This width is the largest signed 64-bit value, one below the width in the edge rows that no
    // longer fits.
    EXPECT_FALSE(percent_format_text("%9223372036854775807s", one(C::integer(5))));
    // The magnitude of the smallest int64 is 2^63, which int64 cannot hold, so negating the value
    // before printing would overflow. The second call checks that a non-negative number takes a
    // blank as its sign.
    EXPECT_EQ(
        format_int_with_sign(std::numeric_limits<std::int64_t>::min(), true, false, 16, false),
        "-8000000000000000");
    EXPECT_EQ(format_int_with_sign(255, false, true, 16, true), " FF");
}

} // namespace
} // namespace vexorin::testing
