/*
 * Drives the text-level checks of Python source and compares their findings with expected lists or
 * with what a real Python interpreter reports. Small helpers run one pass, turn its findings into
 * strings such as "line:column id text", and let the tests compare plain vectors. The format, note
 * and escape passes need a token stream made from the same text they are given, while the Unicode
 * pass works on undecoded bytes. The tests with an interpreter as oracle build both sides in the
 * same textual layout, so that one string comparison covers a whole range of characters or files.
 */
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/lexer.h"
#include "pyast/pytok.h"
#include "pyast/source.h"
#include "pyast/unicode.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/parse_phase/format.h"
#include "pycheckers/parse_phase/notes.h"
#include "pycheckers/parse_phase/string_escapes.h"
#include "pycheckers/parse_phase/unicode.h"
#include "support/python.h"

namespace vexorin {
namespace {

// A nonzero suppression shows as "!" right after the id, so an expected string tells a suppressed
// finding from a reported one, as in "1:0 C0301! Line too long (101/100)".
std::string show(const RawMessage& m) {
    return std::to_string(m.line) + ":" + std::to_string(m.column) + " " +
           std::string(message_def(m.msg).msgid) + (m.suppression ? "!" : "") + " " + m.text;
}

std::vector<std::string> format_report(std::string_view text) {
    TokenStream ts = tokenize(text);
    std::vector<std::string> out;
    check_raw_format(text, ts, {}, [&](RawMessage m) { out.push_back(show(m)); });
    return out;
}

using Lines = std::vector<std::string>;

// One source text with its complete, ordered findings; an empty list means that the pass must stay
// silent.
struct FormatCase {
    std::string source;
    Lines expected;
};

TEST(RawFormat, MessagesOfTheTokenPassAndThePhysicalLines) {
    // With " = 1" behind it this name makes a line of 99 characters. One more letter gives 100,
    // which is still accepted, and two more give 101, the first length that is reported.
    const std::string long_name(95, 'a');
    // This is 120 characters, over the limit by itself. A comment line holding just the address is
    // exempt, but with the 9 characters of "x = 1  # " before it the line is reported as 129/100.
    const std::string url = "https://example.com/" + std::string(100, 'p');
    const FormatCase cases[] = {
        {"x = 1\r\ny = 2\r\nz = 3\nw = 4\r\n",
         {"3:0 C0327 Mixed line endings LF and CRLF", "4:0 C0327 Mixed line endings LF and CRLF"}},
        {"x = (1,\r\n 2)\n", {}}, // continuation line ends are not compared
        {"x = 1\n\n", {"2:0 C0305 Trailing newlines"}},
        {"x = 1", {"1:0 C0304 Final newline missing"}},
        {"x = 1\n\f", {}},
        {"if x:\n  y = 1\n", {"2:0 W0311 Bad indentation. Found 2 spaces, expected 4"}},
        {"if x:\n\ty = 1\n", {"2:0 W0311 Bad indentation. Found 1 spaces, expected 4"}},
        {"if x:\n    y = (1,\n  2)\n", {}},
        {"x = 1;\n", {"1:0 W0301 Unnecessary semicolon"}},
        {"x = 1;  # note\n", {"1:0 W0301 Unnecessary semicolon"}},
        {"x = ';'\n", {}},
        {"x = 1 \ny = 2\t\n", {"1:5 C0303 Trailing whitespace", "2:5 C0303 Trailing whitespace"}},
        {"x = 1\f\n", {}},
        {"x = '\xc3\xa9' \n", {"1:7 C0303 Trailing whitespace"}},
        {"x = 1\r\n", {}},
        {"x = (\n'''a \nb''')\n", {}}, // lines of a string that starts the line: no whitespace test
        {"x = 1\ry = 2\r", {"1:0 C0304 Final newline missing", "2:0 C0304 Final newline missing"}},
        {long_name + " = 1\n", {}},
        {long_name + "ab = 1\n", {"1:0 C0301 Line too long (101/100)"}},
        {long_name + "a = 1\r\n", {}},
        {"x = '\xc3\xa9" + std::string(94, 'e') + "'\n", {"1:0 C0301 Line too long (101/100)"}},
        {"# " + url + "\n", {}},
        {"x = 1\n  # <" + url + ">\n", {}},
        {"x = 1  # " + url + "\n",
         {"1:0 C0301 Line too long (" + std::to_string(9 + url.size()) + "/100)"}},
        {long_name + "ab = 1  # tevlor: disable=line-too-long\n",
         {"1:0 C0301! Line too long (101/100)"}},
        {long_name + " = 1  # tevlor: disable=line-too-long\n", {}},
        {long_name + "ab = 1  # tevlor: disable=C0301\n", {"1:0 C0301 Line too long (101/100)"}},
        {"if (x):\n    pass\n", {"1:0 C0325 Unnecessary parens after 'if' keyword"}},
        {"if (x, y):\n    pass\n", {}},
        {"if (a and b) or c:\n    pass\n", {}},
        {"if (a and b):\n    pass\n", {}},
        {"return (x)\n", {"1:0 C0325 Unnecessary parens after 'return' keyword"}},
        {"return ()\n", {}},
        {"return (yield x)\n", {}},
        {"x = (1)\n", {"1:0 C0325 Unnecessary parens after '=' keyword"}},
        {"x = (1) + 2\n", {}},
        {"for x in (a):\n    pass\n", {}},
        {"y = x is not (z)\n", {}},
        {"if (y := f()):\n    pass\n", {}},
        {"if (x\n    ):\n    pass\n", {}},
        {"x = 'if (a):'\n", {}},
        {"return (a if b else (c))\n", {"1:0 C0325 Unnecessary parens after 'else' keyword"}},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(format_report(c.source), c.expected) << c.source;
}

TEST(RawFormat, ModuleLength) {
    std::string body;
    // Exactly 1000 lines is the largest module that passes; the one line added below tips it over.
    for (int i = 0; i < 1000; ++i)
        body += "x = 1\n";
    EXPECT_EQ(format_report(body), Lines{});
    EXPECT_EQ(format_report(body + "x = 1\n"),
              Lines{"1:0 C0302 Too many lines in module (1001/1000)"});
    TokenStream ts = tokenize(body + "x = 1\n");
    std::vector<std::uint32_t> lines;
    const std::string text = body + "x = 1\n";
    check_raw_format(text, tokenize(text), PragmaLines{{"too-many-lines", 0}},
                     [&](RawMessage m) { lines.push_back(m.line); });
    EXPECT_EQ(lines, std::vector<std::uint32_t>{1});
    // The callbacks append to the same vector, so without this the next expectation would see the
    // earlier 1 as well.
    lines.clear();
    check_raw_format(text, tokenize(text), PragmaLines{{"C0302", 7}, {"too-many-lines", 3}},
                     [&](RawMessage m) { lines.push_back(m.line); });
    EXPECT_EQ(lines, std::vector<std::uint32_t>{7});
}

TEST(RawFormat, PhysicalLineSplit) {
    using V = std::vector<std::string_view>;
    // The views are copied out before the local container goes away, so they have to point into
    // the text passed in. The literals used below outlive the comparison.
    const auto split = [](std::string_view text) {
        const PhysicalLines pieces = split_physical_lines(text);
        return V(pieces.begin(), pieces.end());
    };
    // LF, CRLF and a lone CR each end a line and stay attached to it; the last piece may have no
    // end at all.
    EXPECT_EQ(split("a\nb\r\nc\rd"), (V{"a\n", "b\r\n", "c\r", "d"}));
    // A final piece that is nothing but a form feed is dropped, which is also why "x = 1\n\f"
    // gives no final-newline message in the format table.
    EXPECT_EQ(split("a\n\f"), (V{"a\n"}));
    // A vertical tab does not split a line. The literal is broken in two because a hex escape
    // swallows all hex digits that follow, and "b" is one.
    EXPECT_EQ(split("a\x0b"
                    "b\n"),
              (V{"a\x0b"
                 "b\n"}));
    // An empty text has no lines, as opposed to one empty line.
    EXPECT_EQ(split(""), V{});
    EXPECT_EQ(split("1\n2\n3\n4\n5\n6"), (V{"1\n", "2\n", "3\n", "4\n", "5\n", "6"}));
}

TEST(RawFormat, SourceLinesKeepTheirEnds) {
    using V = std::vector<std::string_view>;
    // Reads the lines by index, so the test covers size() and operator[] together.
    auto lines_of = [](const SourceLines& lines) {
        V out;
        for (std::size_t k = 0; k < lines.size(); ++k)
            out.push_back(lines[k]);
        return out;
    };
    // In "\r\r\n\n" the second CR pairs with the LF after it, so the text has three lines: a lone
    // CR, a CRLF and an LF.
    const std::pair<std::string_view, V> cases[] = {
        {"a\nb\r\nc\rd", {"a\n", "b\r\n", "c\r", "d"}},
        {"\r\r\n\n", {"\r", "\r\n", "\n"}},
        {"x", {"x"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        // A moved set still reads its own text, short texts included.
        SourceLines split = split_lines_keepends(text);
        // The checks below go through the new object alone, so a line position or text pointer
        // still tied to the old one would show up there.
        SourceLines moved = std::move(split);
        EXPECT_EQ(lines_of(moved), expected) << text;
        EXPECT_EQ(moved.text(), text);
    }
}

// rstrip_py against str.rstrip() for every code point.
TEST(RawFormat, RstripMatchesPython) {
    VEXORIN_REQUIRE_PYTHON();
    // The script prints, as decimal numbers with single spaces between them, the code points that
    // rstrip() removes after an "x". The loop below builds its list in the same layout.
    auto r =
        testing::run_python("import sys\nsys.stdout.write(' '.join(str(c) for c in range(0x110000)"
                            " if not ('x' + chr(c)).rstrip() == 'x' + chr(c)))");
    // A failed run would leave an output that means nothing, so the test stops here and shows the
    // interpreter's error text.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string mine;
    for (char32_t c = 0; c < 0x110000; ++c) {
        // Surrogates have no valid UTF-8 form. Python does not strip them either, so skipping them
        // leaves the two lists comparable.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        std::string s = "x";
        std::string enc;
        // Encodes the code point as UTF-8 by hand, in one to four bytes. For U+00A0 the lead byte
        // is 0xC0 | 2 = 0xC2 and the second is 0x80 | 0x20 = 0xA0.
        if (c < 0x80)
            enc += char(c);
        else if (c < 0x800)
            enc += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            enc +=
                {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            enc += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                    char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        // A changed result means that the character was stripped. The leading "x" is never
        // whitespace, so nothing else can be removed.
        if (rstrip_py(s + enc) != s + enc)
            mine += (mine.empty() ? "" : " ") + std::to_string(c);
    }
    EXPECT_EQ(mine, r.out);
}

// The web-address exemption against Python's re on the same texts.
TEST(RawFormat, UrlLineMatchesPython) {
    VEXORIN_REQUIRE_PYTHON();
    // The control characters \x1c and \x1f are here because Python's \s counts them as whitespace,
    // unlike C's isspace in the default locale. Some literals are split so that a following "b" is
    // not read as part of the hex escape.
    const std::vector<std::string> texts = {
        "http://x",
        "https://x",
        "http://",
        "  # <https://a.b/c>",
        "#  http://x",
        "# http://x y",
        "<http://x",
        "http://x>",
        "ftp://x",
        "\x1chttp://x",
        "http://a\x1f"
        "b",
        "http://a\xe1\xa0\x8e"
        "b",
        "\xc2\xa0# http://x",
        "x http://x",
        "httpss://x",
        "HTTP://x",
        "\t<<http://x",
    };
    // The script prints one digit for each text, 1 for a match, with no separator, so the position
    // of a differing digit gives the index of the text.
    std::string code = "import re,sys\np=re.compile(r'^\\s*(# )?<?https?://\\S+>?$')\n"
                       "for t in sys.stdin.buffer.read().decode().split('\\0'):\n"
                       " sys.stdout.write('1' if p.search(t) else '0')\n";
    std::string input;
    // NUL separates the texts because none of them contains one. It is built with a length, since
    // a plain "\0" literal would convert to an empty string.
    for (std::size_t i = 0; i < texts.size(); ++i)
        input += (i ? std::string(1, '\0') : std::string()) + texts[i];
    auto r = testing::run_python(code, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string mine;
    for (const std::string& t : texts)
        mine += is_url_line(t) ? '1' : '0';
    EXPECT_EQ(mine, r.out);
}

// Renders notes without a message id, since a note carries just its position and text.
std::vector<std::string> notes(std::string_view text) {
    std::vector<std::string> out;
    check_fixme_comments(text, tokenize(text), [&](FixmeNote n) {
        out.push_back(std::to_string(n.line) + ":" + std::to_string(n.column) + " " + n.text);
    });
    return out;
}

TEST(NoteComments, Cases) {
    // The reported column is one past the "#", wherever the word itself begins; the case with four
    // spaces after the "#" also gives 1.
    EXPECT_EQ(notes("#TODO\n"), Lines{"1:1 TODO"});
    // Letter case is ignored when matching but kept in the text, and so are trailing spaces.
    EXPECT_EQ(notes("# todo: fix it  \n"), Lines{"1:1 todo: fix it  "});
    EXPECT_EQ(notes("#    FIXME later\n"), Lines{"1:1 FIXME later"});
    // The word has to stand alone: a letter, a parenthesis or a hyphen right after it rules the
    // note out, and just the fourth line is left.
    EXPECT_EQ(notes("# TODOS\n# FIXME(x)\n# XXX-y\n# XXX\n"), Lines{"4:1 XXX"});
    // A note word counts at the start of the comment, not further in.
    EXPECT_EQ(notes("# see TODO\n"), Lines{});
    // The "#" is at character 9 although it is at byte 10, because the accented letter takes two
    // bytes. One past it gives 10.
    EXPECT_EQ(notes("x = '\xc3\xa9'  # TODO\n"), Lines{"1:10 TODO"});
    EXPECT_EQ(notes("x = '# TODO'\n"), Lines{});
    // The control character \x1f acts as whitespace on both sides: it is skipped before the word,
    // and after the word it ends it and stays in the text.
    EXPECT_EQ(notes("#\x1fTODO\x1f\n"), Lines{"1:1 TODO\x1f"});
}

// The note words' letters match as Python's re with IGNORECASE matches them.
TEST(NoteComments, LetterCaseMatchesPython) {
    VEXORIN_REQUIRE_PYTHON();
    // For each letter the script lists the code points that match it in full. The scan goes beyond
    // ASCII because case-insensitive matching does too: the dotless i, U+0131, matches "I".
    auto r = testing::run_python(
        "import re,sys\nout=[]\nfor L in 'FIXMETOD':\n p=re.compile('(?i)'+L)\n"
        " out.append(L+':'+','.join(str(c) for c in range(0x110000) if p.fullmatch(chr(c))))\n"
        "sys.stdout.write(' '.join(out))");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string mine;
    for (char l : std::string("FIXMETOD")) {
        std::string hits;
        for (char32_t c = 0; c < 0x110000; ++c)
            if (note_letter_matches(c, l))
                hits += (hits.empty() ? "" : ",") + std::to_string(c);
        mine += (mine.empty() ? "" : " ") + std::string(1, l) + ":" + hits;
    }
    EXPECT_EQ(mine, r.out);
}

// Keeps the messages and drops the token facts of the same result, which have a test of their own.
std::vector<std::string> escapes(std::string_view text) {
    std::vector<std::string> out;
    for (const RawMessage& m : check_string_escapes(text, tokenize(text)).messages)
        out.push_back(show(m));
    return out;
}

TEST(StringEscapes, Messages) {
    const std::string w1401 = "W1401 Anomalous backslash in string: '\\d'. String constant might "
                              "be missing an r prefix.";
    // The column is that of the backslash, counted from 0: the quote is at 4 and the backslash at
    // 5.
    EXPECT_EQ(escapes("x = '\\d'\n"), Lines{"1:5 " + w1401});
    // A raw prefix in either case makes the backslash literal, so there is nothing to report.
    EXPECT_EQ(escapes("x = r'\\d' + R'\\d'\n"), Lines{});
    EXPECT_EQ(escapes("x = b'\\u1234'\n"),
              Lines{"1:6 W1402 Anomalous Unicode escape in byte string: '\\u'. String constant "
                    "might be missing an r or u prefix."});
    EXPECT_EQ(escapes("x = '\\u1234'\n"), Lines{});
    EXPECT_EQ(escapes("x = b'\\q'\n").size(), 1u);
    // The source holds two backslashes, which form one valid escape. The "d" after them must not
    // be paired with the second.
    EXPECT_EQ(escapes("x = '\\\\d'\n"), Lines{});
    EXPECT_EQ(escapes("x = '''a\nb\ncc\\d'''\n"), Lines{"3:2 " + w1401});
    EXPECT_EQ(escapes("\xc3\xa9 = '\\d'\n"), Lines{"1:5 " + w1401});
    // The message quotes the whole two-byte character after the backslash, not just its first
    // byte.
    EXPECT_EQ(escapes("x = '\\\xc3\xa9'\n"),
              Lines{"1:5 W1401 Anomalous backslash in string: '\\\xc3\xa9'. String constant might "
                    "be missing an r prefix."});
}

// Which escapes are anomalous, against the escapes CPython warns about, in str
// and bytes literals.  A backslash before a tab is left alone on purpose; one
// before a non-ASCII character, which CPython takes as a plain backslash, is
// reported (see the Messages test).
TEST(StringEscapes, AnomalousAsCPythonWarns) {
    VEXORIN_REQUIRE_PYTHON();
    std::string code = "import sys,warnings\nout=[]\n"
                       "for p in ('', 'b'):\n"
                       " for c in [chr(i) for i in range(32,127)]:\n"
                       "  if c in 'uUN' and not p: continue\n"
                       "  src = 'x = ' + p + repr('\\\\' + c).replace('\\\\\\\\', '\\\\')\n"
                       "  with warnings.catch_warnings(record=True) as w:\n"
                       "   warnings.simplefilter('always')\n"
                       "   try: compile(src, 's', 'exec')\n"
                       "   except SyntaxError: continue\n"
                       "  out.append(('1' if w else '0') + src)\n"
                       "sys.stdout.write('\\0'.join(out))\n";
    auto r = testing::run_python(code);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::size_t checked = 0;
    for (std::size_t begin = 0; begin < r.out.size();) {
        // The last row has no NUL behind it, so a failed find is cut to the end of the output. The
        // next begin then lies past the end and stops the loop.
        std::size_t end = std::min(r.out.find('\0', begin), r.out.size());
        std::string row = r.out.substr(begin, end - begin);
        begin = end + 1;
        std::string src = row.substr(1) + "\n";
        // The comparison is whether there is a finding at all, not its text or column.
        EXPECT_EQ(!escapes(src).empty(), row[0] == '1') << src;
        ++checked;
    }
    // At most 95 * 2 - 3 = 187 rows can come back, less the sources that fail to compile. The
    // bound keeps the test from passing on little or no output.
    EXPECT_GT(checked, 150u);
}

TEST(StringEscapes, TokenFacts) {
    // Facts are kept for a string that another string follows on its own line.
    const std::string text = "x = ('a' 'b',\n  'c'\n  'd', \"\"\"abc\"\"\" # c\n r'e')\n";
    StringEscapeResult r = check_string_escapes(text, tokenize(text));
    // This must be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(r.tokens.find(1, 5), nullptr);
    EXPECT_EQ(*r.tokens.find(1, 5), (StringTokenFacts{"a", 1, true}));
    EXPECT_EQ(r.tokens.size(), 1u);
    // None of these strings has another string after it on its line: 'b' and 'd' are followed by a
    // comma, and the string after 'c' is on the next line.
    for (auto [line, column] : {std::pair{1u, 9u}, {2u, 2u}, {3u, 2u}, {3u, 7u}, {4u, 1u}})
        EXPECT_EQ(r.tokens.find(line, column), nullptr) << line << ":" << column;
    // With the prefix rb the expected value keeps the opening quote, whereas with Rf below it does
    // not.
    EXPECT_EQ(string_token_value("rb'x'"), "'x");
    EXPECT_EQ(string_token_value("'''abc'''"), "abc");
    EXPECT_EQ(string_token_value("Rf'x'"), "x");
}

// Takes the bytes before any decoding, as the pass itself works out the encoding, and shows ids
// without message texts.
std::vector<std::string> unicode_report(std::string_view bytes) {
    std::vector<std::string> out;
    check_unicode_source(bytes, [&](UnicodeFinding f) {
        out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
                      std::string(message_def(f.msg).msgid));
    });
    return out;
}

// Writes the low byte of each unit first and adds no byte-order mark; a caller that wants one puts
// it in front.
std::string utf16le(std::u16string_view s) {
    std::string out;
    for (char16_t c : s)
        out += {char(c & 0xFF), char(c >> 8)};
    return out;
}

TEST(UnicodeSource, Findings) {
    using namespace std::string_literals;
    EXPECT_EQ(unicode_report("x = 1\n"), Lines{});
    EXPECT_EQ(unicode_report("\xEF\xBB\xBFx = 1\n"), Lines{});
    EXPECT_EQ(unicode_report("# coding: utf-8\nx = 1\n"), Lines{});
    EXPECT_EQ(unicode_report("# -*- coding: latin-1 -*-\nx = '\xe9'\n"), Lines{"1:0 C2503"});
    EXPECT_EQ(unicode_report("#!python\n# -*- coding: latin-1 -*-\nx = '\b'\n"),
              (Lines{"2:0 C2503", "3:6 E2510"}));
    // Two direction-changing characters on one line give a single finding at column 0.
    EXPECT_EQ(unicode_report("x = '\xe2\x80\xae\xe2\x80\xae'\n"), Lines{"1:0 E2502"});
    // Control characters have columns counted in characters from 1, so the one after the accented
    // letter is at 7. The second line opens with such a character and yields nothing, not even for
    // its later one.
    EXPECT_EQ(unicode_report("x = '\xc3\xa9\b'\n\bx\b\n"), (Lines{"1:7 E2510"}));
    // The CR of a CRLF line end is not reported; the one inside the string is.
    EXPECT_EQ(unicode_report("x = 1\r\ny = '\r'\n"), Lines{"2:6 E2511"});
    // A byte that is not valid UTF-8 takes one column and does not stop the pass: it is column 6
    // and the zero-width space after it is 7.
    EXPECT_EQ(unicode_report("x = 1\ny = 2\nz = '\xff\xe2\x80\x8b'\n"), Lines{"3:7 E2515"});
    // The s suffix keeps the embedded NUL, at which an ordinary literal would end.
    EXPECT_EQ(unicode_report("x = '\x1a\x1b'\x00\n"s),
              (Lines{"1:6 E2512", "1:7 E2513", "1:9 E2514"}));
    // A UTF-16 mark gives a finding for the encoding itself, and the text is still searched, with
    // columns in characters and not bytes.
    const std::string le = "\xFF\xFE" + utf16le(u"x = 1\ny = '\b'\n");
    EXPECT_EQ(unicode_report(le), (Lines{"1:0 E2501", "2:6 E2510"}));
    std::string be;
    for (char16_t c : std::u16string_view(u"x = '\x202e'\n"))
        be += {char(c >> 8), char(c & 0xFF)};
    EXPECT_EQ(unicode_report("\xFE\xFF" + be), (Lines{"1:0 E2501", "1:0 E2502"}));
    // This mark begins with the two bytes of the UTF-16 little-endian mark, so the longer one has
    // to be recognised first. Read as UTF-16, the text would be full of NULs.
    std::string le32 = "\xFF\xFE\x00\x00"s;
    for (char c : std::string("x = '\b'\n"))
        le32 += {c, '\0', '\0', '\0'};
    EXPECT_EQ(unicode_report(le32), (Lines{"1:0 E2501", "1:6 E2510"}));
    // Without a byte-order mark the wide encodings read as UTF-8 full of NULs.
    EXPECT_EQ(unicode_report(utf16le(u"x = 1\n")),
              (Lines{"1:2 E2514", "1:4 E2514", "1:6 E2514", "1:8 E2514", "1:10 E2514"}));
    EXPECT_EQ(unicode_report("x\0\0\0\n\0\0\0"s), (Lines{"1:2 E2514", "1:3 E2514", "1:4 E2514"}));
    // In UTF-16 the NUL needle also matches across the high byte of the character
    // before it: that position takes the later message and keeps its first place.
    EXPECT_EQ(unicode_report("\xFF\xFE" + utf16le(std::u16string_view(u"x = '\b\0\x1b'\n", 10))),
              (Lines{"1:0 E2501", "1:6 E2514", "1:8 E2513", "1:7 E2514"}));
    // One finding per character of a long run, in line order.
    std::string run = "x = '";
    Lines expected;
    for (int k = 0; k < 5000; ++k) {
        // The zero-width space is three bytes long but advances the column by one, so the finding
        // for step k is at 6 + k.
        run += "\xe2\x80\x8b";
        expected.push_back("1:" + std::to_string(6 + k) + " E2515");
    }
    EXPECT_EQ(unicode_report(run + "'\n"), expected);
}

// Each reported control character, at every place of a line's eight-byte words and of
// its tail, among tabs and line feeds that are not reported.
TEST(UnicodeSource, ControlCharactersAnywhereInAnAsciiText) {
    const std::pair<char, const char*> controls[] = {
        {'\b', "E2510"}, {'\r', "E2511"}, {'\x1a', "E2512"}, {'\x1b', "E2513"}, {'\0', "E2514"}};
    // The baseline: tabs and line feeds alone, even at the start of a line, report nothing.
    EXPECT_EQ(unicode_report("x = 1\t# a\tb\n\n\ty = [\n\t1]\n"), Lines{});
    // The position starts at 1 because a control character that opens a line is treated
    // differently, and stops at 19 so that a CR is never next to the line feed.
    for (const auto& [control, msgid] : controls)
        for (std::size_t at = 1; at < 20; ++at) {
            std::string line(21, 'a');
            line[at] = control;
            // The tab goes to the far end, index 0 for an odd position and 20 for an even one, so
            // it never overwrites the control character.
            line[at % 2 ? 0 : 20] = '\t';
            std::string text = "x = 1\n" + line + "\n";
            EXPECT_EQ(unicode_report(text),
                      Lines{"2:" + std::to_string(at + 1) + " " + std::string(msgid)})
                << at << " " << msgid;
        }
}

TEST(UnicodeSource, EncodeChar) {
    EXPECT_EQ(encode_char_in_codec(0x202E, "utf-8"), "\xe2\x80\xae");
    // The expected bytes are the low 16 bits of the code point, 0xF600, low byte first. The length
    // is given because the first byte is NUL.
    EXPECT_EQ(encode_char_in_codec(0x1F600, "utf-16"), std::string("\x00\xF6", 2));
    EXPECT_EQ(encode_char_in_codec(0x41, "utf-32be"), std::string("\0\0\0A", 4));
    EXPECT_EQ(encode_char_in_codec(0x41, "latin-1"), "A");
    EXPECT_EQ(encode_char_in_codec(0xE9, "latin-1"), std::nullopt);
}

// Python's unicode_escape form of a text (for comparing note texts line-wise).
std::string py_escape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The loop advances by the decoded length, so a multi-byte character becomes one escape
        // and not one for each byte.
        unicode::Utf8Char c = unicode::decode_utf8(text, i);
        i += c.len;
        // The longest escape is "\U" with eight digits, 11 bytes with its terminator.
        char buf[16];
        if (c.cp == '\\')
            out += "\\\\";
        else if (c.cp == '\t')
            out += "\\t";
        else if (c.cp == '\n')
            out += "\\n";
        else if (c.cp == '\r')
            out += "\\r";
        else if (c.cp >= 0x20 && c.cp < 0x7F)
            out += static_cast<char>(c.cp);
        else {
            std::snprintf(buf, sizeof buf,
                          c.cp < 0x100     ? "\\x%02x"
                          : c.cp < 0x10000 ? "\\u%04x"
                                           : "\\U%08x",
                          static_cast<unsigned>(c.cp));
            out += buf;
        }
    }
    return out;
}

// Every note comment of the standard library, against CPython's tokenize and re.
TEST(NoteComments, EqualOverTheStandardLibrary) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = testing::cpython_lib_files();
    // A short or empty file list would make the comparison pass without testing much.
    ASSERT_GT(files.size(), 1000u);
    std::string list;
    for (const auto& f : files)
        list += f + "\n";
    // One interpreter run handles the whole list, read from standard input, and refers to files by
    // their index in it.
    auto r = testing::run_command(
        {testing::python312(), "-I",
         testing::source_dir() + "/tests/pycheckers/parse_phase/fixme_dump.py"},
        list);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::vector<std::string>> expected(files.size());
    std::set<std::size_t> skipped;
    std::istringstream in(r.out);
    for (std::string row; std::getline(in, row);) {
        // A row is the file index, a tab, and either "skip" or the note's line, column and escaped
        // text. Just the first tab splits it, since the rest is compared as it stands.
        std::size_t tab = row.find('\t');
        std::size_t index = std::stoul(row.substr(0, tab));
        if (row.substr(tab + 1) == "skip")
            skipped.insert(index);
        else
            expected[index].push_back(row.substr(tab + 1));
    }
    std::size_t failures = 0, notes_seen = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (skipped.count(i))
            continue;
        std::optional<std::string> text = decode_with_codec(testing::read_file(files[i]), files[i]);
        // A text the lexer rejects never reaches these passes.
        if (!text || pylex::lex(*text).error)
            continue;
        std::vector<std::string> mine;
        check_fixme_comments(*text, tokenize(*text), [&](FixmeNote n) {
            // Has to match the script's rows exactly. The escaping keeps tabs and line ends of a
            // note out of the row.
            mine.push_back(std::to_string(n.line) + "\t" + std::to_string(n.column) + "\t" +
                           py_escape(n.text));
        });
        notes_seen += mine.size();
        // The counter goes up for a differing file alone. Details are printed for the first ten,
        // and the check after the loop still gives the full number.
        if (mine != expected[i] && ++failures <= 10)
            ADD_FAILURE() << files[i] << ": " << ::testing::PrintToString(mine) << " vs "
                          << ::testing::PrintToString(expected[i]);
    }
    EXPECT_EQ(failures, 0u);
    // Shows that a good number of notes was really compared, so that two empty sides cannot pass.
    EXPECT_GT(notes_seen, 500u);
}

} // namespace
} // namespace vexorin
