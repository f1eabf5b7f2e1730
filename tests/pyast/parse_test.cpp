/*
 * Compares the parser with CPython on small sources, and defines the oracle functions that the
 * other parser tests call. Sources go to one Python child running parse_oracle.py, and its records
 * come back in the order of the input, so record i belongs to case i. For an accepted source the
 * two dumps must be equal; otherwise the parser must reject it too. Tests of error positions, deep
 * nesting, single expressions and grammar word codes state their expected results themselves and
 * start no child.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "pyast/ast_dump.h"
#include "pyast/const_value.h"
#include "pyast/parse.h"
#include "pyast/parse_oracle.h"
#include "pyast/parse_tokens.h"
#include "support/python.h"

namespace vexorin::testing {

namespace {

// Runs the script once over the whole input and cuts its output into records. The input is already
// in the script's format: a list of paths, or texts with their lengths when texts is set.
std::vector<OracleRecord> run_oracle(const std::string& input, bool texts, bool verdicts_only) {
    std::vector<OracleRecord> out;
    std::string script = source_dir() + "/tests/pyast/parse_oracle.py";
    // With -I Python ignores its environment variables and the user's site directory, so the
    // verdicts do not depend on the settings of whoever runs the tests.
    std::vector<std::string> argv{python312(), "-I", script};
    // Texts go through a file: a large input on stdin would fill the pipes both ways.
    std::string stdin_text = input;
    if (verdicts_only)
        argv.push_back("--verdicts-only");
    if (texts) {
        std::string path = make_temp_dir() + "/texts";
        write_file(path, input);
        argv.push_back("--texts");
        argv.push_back(path);
        stdin_text.clear();
    }
    RunResult r = run_command(argv, stdin_text);
    // The function returns a value, so this cannot be an ASSERT. The records read so far are still
    // returned, and callers must compare their number with the number of inputs before indexing.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string& s = r.out;
    std::size_t p = 0;
    // A record is a line with the flag and two byte lengths, then the text and the dump with
    // nothing between or after them. After "1 6 40" come the 6 bytes of "x = 1" with its newline,
    // then 40 bytes of dump, then the next record's line. Cutting by length lets both parts
    // contain newlines.
    while (p < s.size()) {
        std::size_t nl = s.find('\n', p);
        if (nl == std::string::npos)
            break;
        OracleRecord rec;
        std::size_t tl = 0, dl = 0;
        std::sscanf(s.c_str() + p, "%d %zu %zu", &rec.flag, &tl, &dl);
        p = nl + 1;
        rec.text = s.substr(p, tl);
        p += tl;
        rec.dump = s.substr(p, dl);
        p += dl;
        out.push_back(std::move(rec));
    }
    return out;
}

} // namespace

// One path to a line on the child's standard input, so a path must not contain a newline itself.
std::vector<OracleRecord> oracle_for_files(const std::vector<std::string>& paths) {
    std::string input;
    for (const auto& p : paths)
        input += p + "\n";
    return run_oracle(input, false, false);
}

std::vector<OracleRecord> oracle_for_texts(const std::vector<std::string>& texts,
                                           bool verdicts_only) {
    std::string input;
    // The size in bytes goes ahead of each text, as texts contain newlines and may be empty:
    // "pass" becomes a line with 4 and then the four bytes, and the empty text only a line with 0.
    for (const auto& t : texts)
        input += std::to_string(t.size()) + "\n" + t;
    return run_oracle(input, true, verdicts_only);
}

namespace {

// Each case: our dump equals CPython's, or both reject.
void check_against_cpython(const std::vector<std::string>& cases) {
    VEXORIN_REQUIRE_PYTHON();
    auto recs = oracle_for_texts(cases);
    // Cases and records are paired by index, so a missing record would shift all later
    // comparisons.
    ASSERT_EQ(recs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto r = pyast::parse_module(cases[i]);
        auto* m = std::get_if<pyast::Module>(&r);
        if (recs[i].flag == 1) {
            if (!m) {
                // The parser's own message is added, since it tells where a wrongly rejected case
                // went astray.
                ADD_FAILURE() << "rejected: " << cases[i] << "\n"
                              << std::get<pyast::ParseError>(r).message;
                continue;
            }
            EXPECT_EQ(dump_module(*m), recs[i].dump) << cases[i];
        } else {
            EXPECT_EQ(m, nullptr) << "accepted: " << cases[i];
        }
    }
}

// Each string is one module, often with several statements, and a single difference fails the
// whole string. The case that assigns to match, type, case and _ checks that these words remain
// ordinary names outside their statements.
TEST(Parse, StatementsAndExpressionsMatchCPython) {
    check_against_cpython({
        "x = 1\n",
        "a, *b = c = d\n",
        "x: int = 3\n(y): int\na.b: c\n",
        "x += 1; y //= 2\n",
        "del a, b[1], c.d\n",
        "if a:\n    pass\nelif b:\n    x\nelse:\n    y\n",
        "while x:\n    break\nelse:\n    continue\n",
        "for i, j in k:\n    pass\nelse:\n    pass\n",
        "async def f():\n    async for x in y: pass\n    async with a as b, c: pass\n    await z\n",
        "with (a as b, c as d,):\n    pass\nwith (a, b) as c: pass\nwith (a): pass\n",
        "try:\n    pass\nexcept E as e:\n    pass\nexcept:\n    pass\nelse:\n    pass\nfinally:\n  "
        "  pass\n",
        "try:\n    pass\nexcept* (A, B):\n    pass\n",
        "import a.b.c as d, e\nfrom .. import (x as y, z,)\nfrom . x import *\n",
        "global a, b\ndef f():\n    nonlocal c\n",
        "assert x, 'm'\nraise E from c\nraise\nreturn\nreturn 1, 2\n",
        "@d\n@e.f(g)\ndef f(a, /, b: int = 1, *c, d, e=2, **k) -> r:\n    pass\n",
        "class C(B, metaclass=M, **kw):\n    x = 1\n",
        "def f[T: int, *Ts, **P](): pass\nclass C[T]: pass\ntype X[T] = list[T]\ntype Y = int\n",
        "lambda: 0\nlambda a, *b, c=1, **d: a\nlambda *, k: k\n",
        "x = a if b else c\ny = not a and b or c\nz = a < b <= c is not d not in e\n",
        "x = -a ** -b * c @ d / e // f % g + h - i << j >> k & l ^ m | n\n",
        "x = [a for b in c if d for e in f]\ny = {a: b for c, d in e}\nz = {a for b in c}\n",
        "g = (a for b in c)\nf(a for b in c)\nf(*a, **b, c=d)\nf(a)(b)[c].d\n",
        "x = a[1:2, ::3, b:]\ny = a[:]\nz = a[*b]\n",
        "x = (yield)\ny = yield a, b\nz = yield from c\n",
        "if (n := 10) > 5: pass\nf(x := 1)\n[y := 2, z]\n",
        "x = {}\ny = {1: 2, **a}\nz = {1, 2}\nw = ()\nv = (1,)\nu = [*a, b]\n",
        "x = ...\ny = None, True, False\n",
        "print(*a, sep='')\n",
        "x = (\n  1 +\n  2)\n",
        "def f():\n    '''doc'''\n    return (yield)\n",
        "match = 1\nmatch.x = 2\nmatch[1] = 3\nprint(match)\ntype = 5\ncase = 6\n_ = 7\n",
        "a = b = c\n",
        "\xc3\xa9t\xc3\xa9 = 1\n",
        // NFKC-normalised names (the ligature "fi"), beside plain ones.
        "\xef\xac\x81 = fi\nx.\xef\xac\x81 = 1\ndef g(\xef\xac\x81x): pass\n",
    });
}

// Binary operators of every level mixed both ways round: each operand must bind to the
// tightest operator beside it, equal levels to the left, and spans start at the left
// operand.
TEST(Parse, BinaryOperatorPrecedenceMatchesCPython) {
    // In the first case each operator binds tighter than the one before it, so the tree nests to
    // the right: a | (b ^ (c & (d << (e + (f * g))))). The subtractions nest the other way, ((a -
    // b) - c) - d. Power is the exception among equal levels: a ** b ** c * d is (a ** (b ** c)) *
    // d.
    check_against_cpython({
        "x = a | b ^ c & d << e + f * g\n",
        "x = a * b + c * d - e // f\n",
        "x = a - b - c - d\n",
        "x = a << b + c >> d\n",
        "x = a | b | c & d & e ^ f\n",
        "x = a ** b ** c * d\n",
        "x = a @ b % c // d / e * f\n",
        "x = -a + ~b - +c * -d\n",
        "x = (a | b) & c + (d ^ e)\n",
        "x = a + b < c * d == e | f\n",
        "x = not a + b and c ^ d or e & f\n",
        "x = f(a) + b[c] * d.e ** g\n",
        "x = [a | b, c + d * e, f]\n",
        "x = a +\\\n    b *\\\n    c\n",
    });
}

TEST(Parse, LiteralsMatchCPython) {
    // 9223372036854775807 is the largest signed 64-bit integer and the number after it the first
    // that needs more room, while 1e400 is too large for a double and becomes infinity in Python.
    // The last two cases have a character over ASCII in a bytes literal and must be rejected by
    // both sides.
    check_against_cpython({
        "x = 0\ny = 123_456\nz = 0xFF\nw = 0o17\nv = 0b1010\n",
        "x = 9223372036854775807\ny = 9223372036854775808\nz = 0xFFFFFFFFFFFFFFFFFFFF\n",
        "x = 1.5\ny = 1e400\nz = 1e-7\nw = 2j\nv = 1.5e3J\nu = 10000000000000000.0\n",
        "x = 'a' \"b\" '''c''' \"\"\"d\"\"\"\n",
        "x = u'a' 'b'\ny = r'\\n' R'\\d'\nz = b'\\x00\\xff' rb'\\n'\n",
        "x = '\\n\\t\\\\\\'\\\"\\a\\b\\f\\v\\r\\0\\101\\x41\\u00e9\\U0001F600'\n",
        "x = '\\ud800'\ny = 'line\\\ncont'\nz = '\\q'\n",
        // Surrogates stay single code points: a pair, a pair split over two parts, and
        // beside raw parts, named characters and octal escapes.
        "x = '\\ud83d\\ude00'\ny = '\\ud83d' '\\ude00'\nz = '\\ud800' r'\\udc00'\n",
        "x = '\\N{BULLET}\\udfff'\ny = '\\101\\ud800\\0'\nz = '\\U0000dbff\\U0001F600'\n",
        "x = '\xc3\xa9\xe2\x82\xac'\n",
        "x = f'a{b}c'\ny = f'{x!r:>{w}}'\nz = f'{x=}'\nw = f'{x = !s}'\n",
        "x = 'a' f'b{c}d' 'e'\ny = f'{x:}'\nz = f'{{}}'\n",
        "x = f'{a:{b}{c}d}'\ny = rf'\\n{a}'\nz = f'''\n{a}\n'''\n",
        "x = f\"{'a' 'b'}\"\ny = f'{f\"{1}\"}'\n",
        // Escapes at either end of a literal and between plain runs.
        "x = '\\nab'\ny = 'ab\\n'\nz = 'a\\tb\\tc'\nw = '\\\\'\nv = b'ab\\x00cd\\n'\n",
        "x = b'a\\tb\xc3\xa9'\n",
        "x = b'\xc3\xa9\\t'\n",
    });
}

// A bytes literal with a character over ASCII is placed where the literal starts (the
// column counted from 1, as CPython gives it),
// wherever the character stands among its escapes.
TEST(Parse, NonAsciiBytesErrorIsAtTheLiteral) {
    // In "y = b'" the b is the fifth byte, hence column 5; in "y = (1, b'" it is the ninth. The
    // last source holds a lone 0xff byte, which is not valid UTF-8, and must still give this error
    // at the literal.
    const struct {
        const char* source;
        std::uint32_t line, column;
    } cases[] = {
        {"x = 1\ny = b'a\\tb\xc3\xa9'\n", 2, 5},
        {"y = b'\xc3\xa9\\t'\n", 1, 5},
        {"y = (1, b'\\n\\n\xff')\n", 1, 9},
    };
    for (const auto& c : cases) {
        auto r = pyast::parse_module(c.source);
        auto* e = std::get_if<pyast::ParseError>(&r);
        // A pointer to the error is needed below, so a source that was wrongly accepted must end
        // the test here.
        ASSERT_NE(e, nullptr) << c.source;
        EXPECT_EQ(e->message, "bytes can only contain ASCII literal characters") << c.source;
        EXPECT_EQ(e->line, c.line) << c.source;
        EXPECT_EQ(e->column, c.column) << c.source;
    }
}

TEST(Parse, MatchStatementsMatchCPython) {
    // Some subjects look like the rest of an expression on a name: match (x) like a call, match *a
    // like a product and match -x like a subtraction. Only the colon and the case block that
    // follow show that a match statement was meant.
    check_against_cpython({
        "match x:\n    case 1 | -2 | 3+4j | 'a' | b'c':\n        pass\n",
        "match x:\n    case None | True | False:\n        pass\n",
        "match x:\n    case [a, *rest] | (b, c) | []:\n        pass\n",
        "match x:\n    case {1: a, 'k': b, **rest}:\n        pass\n    case {}:\n        pass\n",
        "match x:\n    case Point(1, y=2) | a.b.C():\n        pass\n",
        "match x:\n    case [1, 2] as pair if pair:\n        pass\n    case _:\n        pass\n",
        "match x, y:\n    case a, b:\n        pass\n",
        "match (x):\n    case (a):\n        pass\n",
        "match *a, b:\n    case [*_]:\n        pass\n",
        "match -x:\n    case a.b:\n        pass\n",
    });
}

TEST(Parse, AcceptanceMatchesCPython) {
    // Many cases sit beside a close neighbour with the other verdict, such as a generator as a
    // class base with and without its own parentheses. The long numbers stand at the digit limit,
    // one digit past it, and one past it in zeros only, where CPython's answer decides whether
    // zeros count. The last four have no statement or no final newline.
    check_against_cpython({
        "return 1\n",
        "def f(a, a): pass\n",
        "f(a=1, a=2)\n",
        "from __future__ import nope\n",
        "x = (\n",
        "def f[T = int](): pass\n",
        "try:\n    pass\nexcept A, B:\n    pass\n",
        "f() = 1\n",
        "a + 1 = 2\n",
        "del f()\n",
        "x = 1 +\n",
        "f(a=1, b)\n",
        "f(**a, *b)\n",
        "def f(a=1, b): pass\n",
        "def f(*): pass\n",
        "def f(*, **k): pass\n",
        "def f(*,): pass\n",
        "lambda *, k=1: k\n",
        "class C:\npass\n",
        "x = [1, # type: int\n 2]\n",
        "x = 1  # type: int\n",
        "x = [1, #type: int\n 2]\n",
        "def f(a, # type: int\n      b):\n    # type: (...) -> None\n    pass\n",
        "for x in y:  # type: int\n    pass\n",
        "*a\n",
        "a, *b\n",
        "print 'x'\n",
        "x = 'abc\n",
        "if x:\npass\n",
        "  x = 1\n",
        "f(x for x in y, 1)\n",
        "with a as (b, c): pass\n",
        "a := 1\n",
        "(a := 1)\n",
        "x = {**a: b}\n",
        "lambda: (yield)\n",
        "nonlocal x\n",
        "break\n",
        "await x\n",
        "async with a: pass\n",
        "x = 0777\n",
        "x = 1__0\n",
        "x = 1_\n",
        "x = b'\xc3\xa9'\n",
        "x = 'a' b'b'\n",
        "match x:\n    case a | b:\n        pass\n",
        "match x:\n    case {**r, 'a': 1}:\n        pass\n",
        "import a.b as c.d\n",
        "from x import a,\n",
        "@x\nx = 1\n",
        "x = yield = 1\n",
        "for x in *a, *b: pass\n",
        "x = *a, *b\n",
        "x[1:2] = y\n",
        "(a, b) += 1\n",
        "x.y: int = 1\n",
        "(x, y): int\n",
        "def f(**k, a): pass\n",
        "match x:\n    case {**_}:\n        pass\n",
        "match x:\n    case _.a:\n        pass\n",
        "match x:\n    case f'x':\n        pass\n",
        "match x:\n    case f'{y}' | 'z':\n        pass\n",
        // A self-documenting field inside a format spec, at any depth, and its neighbours
        // that stay valid.
        "f'{a:{b=}}'\n",
        "f'{a:x{b = !r:>{c}}y}'\n",
        "f'{a:{b}{c=}}'\n",
        "f'{a:{b:{c=}}}'\n",
        "f'{a:{b=}'\n",
        "f'{a=:{b}}'\n",
        "f'{a:{f\"{b=}\"}}'\n",
        "f'{a:{b==c}}{d:{e!=f}}'\n",
        "class C(x for x in y): pass\n",
        "class C((x for x in y)): pass\n",
        "{a := 1: 2}\n",
        "{(a := 1): 2}\n",
        "{1: a := 2}\n",
        "a[b := 1 : 2]\n",
        "a[(b := 1) : 2]\n",
        "a[1 : b := 2]\n",
        "a[b := 1]\n",
        "x = " + std::string(kMaxDecimalLiteralDigits, '7') + "\n",
        "x = " + std::string(kMaxDecimalLiteralDigits + 1, '7') + "\n",
        "x = " + std::string(kMaxDecimalLiteralDigits + 1, '0') + "\n",
        "",
        "\n\n",
        "# only a comment\n",
        "pass",
    });
}

TEST(Parse, ErrorCarriesLineAndByteColumn) {
    // On the second line y, the spaces, = and the bracket take bytes 1 to 5, the accented letter
    // bytes 6 and 7, then a space and + bytes 8 and 9. Counted in characters, the closing bracket
    // would be at 9 instead of 10.
    auto r = pyast::parse_module("x = 1\ny = (\xc3\xa9 +)\n");
    auto* e = std::get_if<pyast::ParseError>(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->line, 2u);
    EXPECT_EQ(e->column, 10u); // the ')' after a two-byte character
    EXPECT_FALSE(e->message.empty());
}

// Each text is 10000 levels deep in its own way: operators and attributes nest to the left,
// brackets, signs, not and lambda to the right. The parser must answer with an error and not run
// out of stack.
TEST(Parse, DeepNestingIsRejectedCleanly) {
    std::string chain = "x = a";
    for (int i = 0; i < 10000; ++i)
        chain += "+a";
    std::string brackets = "x = " + std::string(10000, '[') + std::string(10000, ']');
    std::string unary = "x = " + std::string(10000, '-') + "a";
    std::string attrs = "x = a";
    for (int i = 0; i < 10000; ++i)
        attrs += ".a";
    std::string lambdas = "x = ";
    std::string nots = "x = ";
    // A lambda's colon already separates it from the next one, but not needs the space, or the
    // words would run together into one name.
    for (int i = 0; i < 10000; ++i) {
        lambdas += "lambda:";
        nots += "not ";
    }
    // The final operand makes the text complete, so that depth is what remains to reject.
    lambdas += "1";
    nots += "a";
    // Pointers spare a copy of each text, and the message shows only the first 20 bytes.
    for (const auto* t : {&chain, &brackets, &unary, &attrs, &lambdas, &nots}) {
        auto r = pyast::parse_module(*t);
        EXPECT_TRUE(std::holds_alternative<pyast::ParseError>(r)) << t->substr(0, 20);
    }
}

// A single expression still comes back as a module, with one expression statement as its body.
TEST(Parse, TypeCommentExpressionParses) {
    auto r = pyast::parse_expression("List[int]");
    auto* m = std::get_if<pyast::Module>(&r);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->body.count, 1u);
    // The body is a range and not the statements themselves: at() turns position 0 into an index
    // into stmts. The count checked above makes that position valid.
    EXPECT_TRUE(std::holds_alternative<pyast::ExprStmt>(m->stmts[m->at(m->body, 0)].data));
    // A signature with an arrow is not an expression, so it must give an error rather than stop
    // after "(int)".
    EXPECT_TRUE(std::holds_alternative<pyast::ParseError>(pyast::parse_expression("(int) -> str")));
}

} // namespace
} // namespace vexorin::testing

namespace vexorin::pyast {
namespace {

// A name's grammar word code: each word its own, anything else 0, whatever it shares
// with a word (first byte, prefix, case, length).
TEST(ParserTokens, GrammarWordsAndOnlyThemHaveCodes) {
    // A word's code is its place in kGrammarWords plus one, which leaves 0 free to mean no grammar
    // word.
    for (std::size_t i = 0; i < std::size(kGrammarWords); ++i)
        EXPECT_EQ(grammar_word_code(kGrammarWords[i]), i + 1) << kGrammarWords[i];
    // The list surrounds real words with near misses: shorter and longer than class, another case,
    // one letter short of True and one over. The empty name has no first byte to look at, and the
    // last one starts with a byte over ASCII.
    for (std::string_view other : {"", "c", "cl", "classy", "Class", "Tru", "Truee", "__", "_x",
                                   "matches", "typ", "nonlocals", "yield_", "\xc3\xa9"})
        EXPECT_EQ(grammar_word_code(other), 0) << other;
    // The hard keywords come first: a soft keyword stays a name where one is wanted.
    EXPECT_EQ(grammar_word_code("yield"), kHardKeywordCount);
    EXPECT_GT(grammar_word_code("match"), kHardKeywordCount);
}

} // namespace
} // namespace vexorin::pyast
