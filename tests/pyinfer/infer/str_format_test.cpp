// str.format over constants against CPython 3.12, and the texts this program leaves
// out on purpose although CPython gives them.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/percent_format.h"
#include "pyinfer/infer/str_format.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using C = ConstValue;

// Each input line is "<template hex>\t<positional constants...>"; the keywords are
// always x = 3 and y = 'é'. CPython prints the hex of the result, or "!".
constexpr const char* kStrFormatLoop = R"PY(
out = []
for line in sys.stdin.read().split("\n")[:-1]:
    tmpl, *consts = line.split("\t")
    try: out.append(text_hex(bytes.fromhex(tmpl).decode().format(
        *[const_of(c) for c in consts], x=3, y="\u00e9")))
    except (ValueError, TypeError, OverflowError, KeyError, IndexError, AttributeError):
        out.append("!")
sys.stdout.write("\n".join(out) + "\n")
)PY";

using FormatRow = std::pair<std::string, std::vector<C>>;

// Sends one line per row and returns one answer per row in the same order. A row without
// positional arguments is only the hex of its template, which the script reads as an empty list of
// constants.
std::vector<std::string> cpython_str_format(const std::vector<FormatRow>& rows) {
    std::string input;
    for (const auto& [tmpl, args] : rows) {
        input += hex_of(tmpl);
        for (const auto& a : args)
            input += "\t" + py_const_line(a);
        input += "\n";
    }
    RunResult r = run_python(std::string(kPyConstReader) + kStrFormatLoop, {}, input);
    // A failing script is reported here but does not end the test; the size check in each caller
    // stops it before missing answers are indexed.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_lines(r.out);
}

// These must stay equal to the x and y that kStrFormatLoop passes to format; a change on one side
// only would make rows with {x} or {y} differ for no reason in the formatter. No z is defined, so
// {z} has to fail.
const std::vector<StrFormatKeyword> kKeywords = {{"x", ConstValue::integer(3)},
                                                 {"y", ConstValue::str("\xc3\xa9")}};

// Builds one field as name, conversion, spec and closing brace, each drawn on its own, so invalid
// parts also meet valid ones.
std::string random_field(std::mt19937_64& rng) {
    auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[rng() % options.size()]);
    };
    // Empty names are the most frequent and use automatic numbering, which may not be mixed with
    // explicit numbers in one template. "00" is index 0 written with two digits, and the last
    // option is the Arabic-Indic digit one, which CPython accepts as an index.
    std::string f = "{" + pick({"", "", "", "0", "1", "2", "3", "00", "x", "y", "z", "0.real",
                                "0[0]", " ", "\xd9\xa1"});
    // "!x", "!" and "!rs" are not valid conversions, so CPython raises for them whatever the
    // argument is.
    f += pick({"", "", "", "!r", "!s", "!a", "!x", "!", "!rs"});
    f += pick({"",    "",   "",     ":",  ":>6", ":^7", ":x<5", ":.2", ":05", ":+",   ":,", ":_x",
               ":#x", ":d", ":.3f", ":e", ":g",  ":%",  ":s",   ":c",  ":=8", ":{x}", ":}"});
    // Four choices in six close the field properly; the others leave it open or add a second
    // brace, to test how the end of a field is found.
    return f + pick({"}", "}", "}", "}", "", "}}"});
}

// Joins one to three fields, with a literal before about half of them: mostly "a", otherwise a
// doubled brace that stands for a single one.
std::string random_template(std::mt19937_64& rng) {
    std::string t;
    int fields = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < fields; ++i) {
        if (rng() % 2)
            t += rng() % 4 ? "a" : rng() % 2 ? "{{" : "}}";
        // One time in fifteen a lone brace takes the place of the field; depending on what
        // follows, it opens a field, closes one or is an error.
        t += rng() % 15 == 0 ? (rng() % 2 ? "{" : "}") : random_field(rng);
    }
    return t;
}

TEST(StrFormat, EdgeRowsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    C one = C::integer(1), two = C::integer(2), seven = C::integer(7);
    // 4300 digits is the longest int CPython turns into decimal text by default. The rows with one
    // more "0" must fail both with an empty spec and with "d".
    std::string d4300 = "1" + std::string(4299, '0');
    // "{0}{}" and "{}{0}" test the ban on mixing explicit and automatic numbers in both orders,
    // and "{x}{0}{}" shows that a keyword field between them does not lift it. "{00}" must find
    // argument 0. "{0:}}" closes its field at the first brace and leaves a lone one behind. "{!a}"
    // must write non-ASCII characters as escapes, so é becomes \xe9 inside the quotes.
    std::vector<FormatRow> rows = {{"{}{}", {one, two}},
                                   {"{1}{0}", {one, two}},
                                   {"{0}{}", {seven}},
                                   {"{}{0}", {seven}},
                                   {"{x}{0}{}", {seven, seven}},
                                   {"{", {}},
                                   {"abc{", {}},
                                   {"}", {}},
                                   {"a}b", {}},
                                   {"{{}}", {}},
                                   {"{!r}", {C::str("a'b")}},
                                   {"{!a}", {C::str("\xc3\xa9")}},
                                   {"{!a}", {C::str("\xf0\x9f\x98\x80\xe2\x80\x8b")}},
                                   {"{!x}", {one}},
                                   {"{!}", {one}},
                                   {"{!rs}", {one}},
                                   {"{:}", {C::integer(5)}},
                                   {"{!r:>6}", {C::str("ab")}},
                                   {"{}", {C::none()}},
                                   {"{}", {C::boolean(true)}},
                                   {"{}", {C::floating(1.5)}},
                                   {"{}", {C::big_integer("1180591620717411303424")}},
                                   {"{}", {C::big_integer(d4300)}},
                                   {"{}", {C::big_integer(d4300 + "0")}},
                                   {"{:d}", {C::big_integer(d4300 + "0")}},
                                   {"{x}", {}},
                                   {"{z}", {}},
                                   {"{99999999999999999999}", {one}},
                                   {"{00}", {one}},
                                   {"{0:}}", {one}},
                                   {"{0!r", {one}},
                                   {"{a{b}}", {}},
                                   {"{:9223372036854775808}", {one}}};
    auto expected = cpython_str_format(rows);
    ASSERT_EQ(expected.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every row must agree with CPython, and none is excused; the refusals kept on purpose
        // have their own test below.
        auto ours = eval_str_format(rows[i].first, rows[i].second, kKeywords);
        EXPECT_TRUE(ours ? hex_of(*ours) == expected[i] : expected[i] == "!")
            << rows[i].first << ": ours " << (ours ? python_str_repr(*ours) : "no text")
            << ", CPython " << expected[i].substr(0, 60);
    }
    // Neither this call nor the next is sent to CPython, since both would build huge strings
    // there. A width of 1000000000 must give no text.
    EXPECT_FALSE(eval_str_format("{:1000000000}", {one}, {}));
    // No width is involved here: the arguments of 60,000,000 bytes each and the 100 literal bytes
    // add up to 120,000,100, so the limit has to count the finished text as well.
    EXPECT_FALSE(eval_str_format(
        "{}" + std::string(100, 'a') + "{}",
        {C::str(std::string(60'000'000, 'x')), C::str(std::string(60'000'000, 'x'))}, {}));
}

TEST(StrFormat, MatchesCPythonOnGeneratedTemplates) {
    VEXORIN_REQUIRE_PYTHON();
    // Kinds that eval_str_format leaves without text, such as bytes or complex, are left out. A
    // refusal can then be recognised from the template alone.
    std::vector<C> values = {C::integer(5),     C::integer(-42),        C::integer(233),
                             C::integer(1234),  C::floating(1.5),       C::floating(-0.0),
                             C::floating(1e20), C::str("ab"),           C::str("h\xc3\xa9"),
                             C::str("a'b"),     C::str("\xe2\x80\x8b"), C::boolean(true),
                             C::none()};
    std::mt19937_64 rng(9117);
    std::vector<FormatRow> rows;
    for (int i = 0; i < 20000; ++i) {
        // Each row gets two to four arguments, so {0} and {1} exist in all rows, while {2} and {3}
        // are sometimes out of range and must fail.
        std::vector<C> args;
        for (int n = 2 + static_cast<int>(rng() % 3); n > 0; --n)
            args.push_back(values[rng() % values.size()]);
        rows.emplace_back(random_template(rng), args);
    }
    auto expected = cpython_str_format(rows);
    ASSERT_EQ(expected.size(), rows.size());
    int failures = 0, texts = 0;
    for (std::size_t i = 0; i < rows.size() && failures < 30; ++i) {
        const auto& [tmpl, args] = rows[i];
        auto ours = eval_str_format(tmpl, args, kKeywords);
        texts += ours.has_value();
        if (ours ? hex_of(*ours) == expected[i] : expected[i] == "!")
            continue;
        // Not evaluated: attribute and index fields, nested specs, other scripts' digits.
        bool refused =
            tmpl.find('.') != std::string::npos && tmpl.find("0.real") != std::string::npos;
        // These strings are the exact pieces random_field can emit for forms that are not
        // evaluated. A new option there that CPython accepts and this program refuses needs its
        // own search here.
        refused = refused || tmpl.find("0[0]") != std::string::npos ||
                  tmpl.find(":{") != std::string::npos ||
                  tmpl.find("\xd9\xa1") != std::string::npos;
        // The excuse covers missing text only; a text that differs from CPython's still fails,
        // even in a template with a refused form.
        if (!ours && refused)
            continue;
        ++failures;
        ADD_FAILURE() << python_str_repr(tmpl) << " with " << args.size() << " arguments: ours "
                      << (ours ? python_str_repr(*ours) : "no text") << ", CPython "
                      << expected[i].substr(0, 200);
    }
    EXPECT_GT(texts, 800); // the grid reaches the formatting, not only the failures
}

// Pairs a Python expression with a call meant to compute the same thing. The call is stored and
// runs only in the final loop, once CPython has answered.
struct Refusal {
    const char* python; // the expression CPython answers
    std::function<std::optional<std::string>()> ours;
};

// What this program leaves without text although CPython 3.12 gives one: combinations
// not modelled, kept on purpose. CPython must answer every row, we none.
TEST(ConstText, RefusalsWhereCPythonAnswers) {
    VEXORIN_REQUIRE_PYTHON();
    // The makers below return closures that run long after the maker has returned, so they capture
    // by value; capturing the parameters by reference would leave them dangling.
    auto fmt = [](C v, std::string spec) { return [=] { return format_const(v, spec); }; };
    auto pct = [](std::string t, PercentArgs a) {
        return [=] { return percent_format_text(t, a); };
    };
    auto sf = [](std::string t, std::vector<C> a) {
        return [=] { return eval_str_format(t, a, {}); };
    };
    // This is 2**64 in decimal, one more than an unsigned 64-bit integer can hold, so it has to be
    // a big integer.
    std::string big = "18446744073709551616";
    std::vector<Refusal> rows = {
        {"format(2**64, 'x')", fmt(C::big_integer(big), "x")},
        {"format(2**64, 'e')", fmt(C::big_integer(big), "e")},
        {"format(2**64, '020,')", fmt(C::big_integer(big), "020,")},
        {"format(1+2j, '>10')", fmt(C::complex(1, 2), ">10")},
        {"format(-0.0, 'z.1f')", fmt(C::floating(-0.0), "z.1f")},
        {"format(0xD800, 'c')", fmt(C::integer(0xD800), "c")},
        {"format(5, '\\u0665')", fmt(C::integer(5), "\xd9\xa5")},
        {"format(1.5, '.\\u0662f')", fmt(C::floating(1.5), ".\xd9\xa2"
                                                           "f")},
        {"format(NotImplemented, '')", fmt(C::not_implemented(), "")},
        {"format('\\ud800', '')", fmt(C::str_code_points({0xD800}), "")},
        {"'%c' % True", pct("%c", PercentSingle{C::boolean(true)})},
        {"'%c' % 0xD800", pct("%c", PercentSingle{C::integer(0xD800)})},
        {"'%c' % '\\ud800'", pct("%c", PercentSingle{C::str_code_points({0xD800})})},
        {"'%s' % (b'x',)", pct("%s", PercentTuple{{C::bytes("x")}})},
        {"'%s' % (1j,)", pct("%s", PercentTuple{{C::complex(0, 1)}})},
        {"'%s' % (...,)", pct("%s", PercentTuple{{C::ellipsis()}})},
        {"'%s' % (NotImplemented,)", pct("%s", PercentTuple{{C::not_implemented()}})},
        {"'%r' % '\\ud800'", pct("%r", PercentSingle{C::str_code_points({0xD800})})},
        {"'%d' % 2**64", pct("%d", PercentSingle{C::big_integer(big)})},
        {"'%e' % 1.5", pct("%e", PercentSingle{C::floating(1.5)})},
        {"'%g' % 1.5", pct("%g", PercentSingle{C::floating(1.5)})},
        {"'%a' % 'x'", pct("%a", PercentSingle{C::str("x")})},
        {"'%*d' % (3, 5)", pct("%*d", PercentTuple{{C::integer(3), C::integer(5)}})},
        {"'%(a(b))s' % {'a(b)': 1}",
         pct("%(a(b))s", PercentMapping{{{C::str("a(b)"), C::integer(1)}}})},
        {"'%s' % {b'k': 1}", pct("%s", PercentMapping{{{C::bytes("k"), C::integer(1)}}})},
        {"'abc' % b'x'", pct("abc", PercentSingle{C::bytes("x")})},
        {"'{0.real}'.format(5)", sf("{0.real}", {C::integer(5)})},
        {"'{0[0]}'.format('ab')", sf("{0[0]}", {C::str("ab")})},
        {"'{:{}}'.format(5, 3)", sf("{:{}}", {C::integer(5), C::integer(3)})},
        {"'{\\u0660}'.format(5)", sf("{\xd9\xa0}", {C::integer(5)})},
        {"'{}'.format(...)", sf("{}", {C::ellipsis()})},
        {"'{}'.format(1j)", sf("{}", {C::complex(0, 1)})},
        {"'{}'.format(b'x')", sf("{}", {C::bytes("x")})},
        {"'{!r}'.format(b'x')", sf("{!r}", {C::bytes("x")})},
    };
    // Prints "text" for an expression that evaluates, otherwise the exception's type. The result
    // itself is not printed, because a lone surrogate cannot be encoded as UTF-8 output.
    std::string script = "import sys\nfor e in sys.stdin.read().split('\\n')[:-1]:\n"
                         "    try: eval(e); print('text')\n"
                         "    except Exception as x: print(type(x).__name__)\n";
    std::string input;
    for (const auto& row : rows)
        input += std::string(row.python) + "\n";
    RunResult r = run_python(script, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto answers = split_lines(r.out);
    // Stops before the loop when a line is missing, since answers are matched to rows by position.
    ASSERT_EQ(answers.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row fails from either side: when CPython raises, its exception name shows up in place
        // of "text", and when this program starts to give a text, the row no longer belongs in
        // this list.
        EXPECT_EQ(answers[i], "text") << rows[i].python;
        EXPECT_FALSE(rows[i].ours()) << rows[i].python;
    }
}

} // namespace
} // namespace vexorin::testing
