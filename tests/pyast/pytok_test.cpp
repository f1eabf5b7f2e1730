// Our token stream against CPython 3.12's tokenize: over every file of its
// standard library and over small texts with every kind of line end and ending.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/lexer.h"
#include "pyast/pytok.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::cpython_lib_files;
using testing::read_file;

// Runs this program's tokenizer and CPython's tokenize over the same texts and reports the first
// difference in each. The corpus tests collect or write files and hand them to check_files, which
// gets one dump for all of them from a child process, decodes it with parse_dump, compares the
// accept or reject verdicts, and then compares the streams. The decoded tokens are views into the
// dump, so the child's RunResult must outlive them. The last tests need no Python and check the
// line table, reuse of the parser's tokens, lone carriage returns and the parenthesis search
// directly.
struct PyToken {
    int kind = 0;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::string_view text;
    std::string_view line;
};

// Three outcomes are told apart. With skipped set and raised false there is nothing to compare;
// with raised true the verdict still counts but there is no stream; with skipped empty both can be
// compared.
struct PyFile {
    std::string skipped; // why CPython's side has no stream ("S" or "E" records)
    bool raised = false;
    bool parser_accepts = false; // the tokenizer that CPython's parser runs on
    std::string parser_error;
    std::vector<PyToken> tokens;
};

// Reads the dump written by tokenize_dump.py.
std::vector<PyFile> parse_dump(std::string_view dump, std::size_t files) {
    // All slots exist before parsing and the vector never grows, so the pointer cur stays valid.
    std::vector<PyFile> out(files);
    std::size_t pos = 0;
    // Null until the first "F" record. The other records write through it, so a dump has to begin
    // with "F".
    PyFile* cur = nullptr;
    std::string_view prev_line;
    auto next_line = [&]() {
        std::size_t nl = dump.find('\n', pos);
        std::string_view l = dump.substr(pos, nl - pos);
        // Moves past the line feed, so a payload that follows a header starts exactly at pos.
        pos = nl + 1;
        return l;
    };
    while (pos < dump.size()) {
        std::string_view head = next_line();
        char tag = head[0];
        // A header is a tag, one separator and the rest, so it must have at least two characters.
        std::string rest(head.substr(2));
        if (tag == 'F') {
            // The number is the file's position in the list sent to the child; at() throws if it
            // is out of range. Clearing prev_line keeps a line of one file from being reused in
            // the next.
            cur = &out.at(std::stoul(rest));
            prev_line = {};
        } else if (tag == 'V') {
            // In "0 bad token" the first character is the verdict and the message starts at index
            // 2. A bare "1" or "0" leaves the message empty.
            cur->parser_accepts = rest[0] == '1';
            cur->parser_error = rest.size() > 2 ? rest.substr(2) : "";
        } else if (tag == 'S' || tag == 'E') {
            cur->skipped = rest;
            cur->raised = tag == 'E';
        } else {
            std::istringstream in(rest);
            PyToken t;
            // Signed, because a negative line length is a marker and not a size.
            long long text_len = 0, line_len = 0;
            in >> t.kind >> t.row >> t.col >> text_len >> line_len;
            // Texts and lines are cut out by length, since a triple-quoted string or a newline
            // token contains line feeds that would break reading by line.
            t.text = dump.substr(pos, static_cast<std::size_t>(text_len));
            pos += static_cast<std::size_t>(text_len);
            // A negative length means the token has the same line as the one before it, so the
            // dump need not repeat it. A length of 0 is a real, empty line and replaces the
            // remembered one.
            if (line_len >= 0) {
                prev_line = dump.substr(pos, static_cast<std::size_t>(line_len));
                pos += static_cast<std::size_t>(line_len);
            }
            t.line = prev_line;
            cur->tokens.push_back(t);
        }
    }
    return out;
}

// The differences between CPython's stream and ours that the token stream's
// own definition makes, all in one place.  Returns true when CPython's record
// `py` has no counterpart in our stream.
bool dropped_by_definition(const PyToken& py) {
    // Literal f-string text is given in non-empty pieces only.
    return py.kind == static_cast<int>(TokenKind::FstringMiddle) && py.text.empty();
}

// Whether the `line` fields may differ.  Ours runs from the token's first line
// to the line of its last byte; for literal f-string text that ends in a line
// break CPython's runs on through the following line as well.
bool line_field_differs_by_definition(const PyToken& py, std::string_view ours_text,
                                      std::string_view ours_line) {
    // The difference is excused only for literal f-string text ending in a line feed, and only if
    // CPython's line begins with ours. Any other mismatch is still a failure.
    if (py.kind != static_cast<int>(TokenKind::FstringMiddle) || !ours_text.ends_with('\n') ||
        !py.line.starts_with(ours_line))
        return false;
    std::string_view rest = py.line.substr(ours_line.size());
    std::size_t nl = rest.find('\n');
    // At most one further line may follow. With ours "a\n", CPython's "a\nb\n" leaves "b\n", where
    // nl + 1 equals the size 2, and passes; "a\nb\nc\n" leaves four characters and fails.
    return nl == std::string_view::npos || nl + 1 == rest.size();
}

// Both overloads print the same layout, so the two sides of a failure message can be read against
// each other.
std::string describe(const PyToken& t) {
    std::ostringstream s;
    s << "kind " << t.kind << " at " << t.row << ":" << t.col << " text '" << t.text << "' line '"
      << t.line << "'";
    return s.str();
}

std::string describe(const TokenStream& ts, std::string_view text, std::size_t i) {
    std::ostringstream s;
    s << "kind " << static_cast<int>(ts.tokens[i].kind) << " at " << ts.tokens[i].line << ":"
      << token_char_column(ts, text, i) << " text '" << token_text(ts, text, i) << "' line '"
      << token_line_text(ts, text, i) << "'";
    return s.str();
}

// The first difference between the two streams, or the empty text.
std::string compare(const PyFile& py, std::string_view text) {
    TokenStream ts = tokenize(text);
    // Index into our stream. It advances only for records that have a counterpart, so a dropped
    // empty f-string piece does not shift the later pairs.
    std::size_t j = 0;
    for (const PyToken& p : py.tokens) {
        if (dropped_by_definition(p))
            continue;
        if (j >= ts.tokens.size())
            return "ours ends early; CPython has " + describe(p);
        const Token& o = ts.tokens[j];
        bool same = static_cast<int>(o.kind) == p.kind && o.line == p.row &&
                    token_char_column(ts, text, j) == p.col && token_text(ts, text, j) == p.text &&
                    (token_line_text(ts, text, j) == p.line ||
                     line_field_differs_by_definition(p, token_text(ts, text, j),
                                                      token_line_text(ts, text, j)));
        if (!same)
            return "token " + std::to_string(j) + ": CPython " + describe(p) + "\n   ours " +
                   describe(ts, text, j);
        ++j;
    }
    // The loop ends with CPython's records, so extra tokens at our end show up only here.
    if (j != ts.tokens.size())
        return "ours has more: " + describe(ts, text, j);
    return {};
}

// CPython's streams of the files, from one child process.
testing::RunResult run_dump(const std::vector<std::string>& files) {
    // The order of this list defines the file numbers in the dump, which is why callers can match
    // dump[i] with files[i].
    std::string list;
    for (const auto& f : files)
        list += f + "\n";
    return testing::run_command(
        {testing::python312(), "-I", testing::source_dir() + "/tests/pyast/tokenize_dump.py"},
        list);
}

// Compares verdicts and streams over the files; returns the files skipped
// because CPython's side has no stream for them (not UTF-8, bad declaration).
std::vector<std::string> check_files(const std::vector<std::string>& files) {
    // Must stay alive to the end of the function, as the tokens in dump point into r.out.
    auto r = run_dump(files);
    // An ASSERT macro returns without a value and so does not compile in a function that returns
    // one; hence EXPECT here.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<PyFile> dump = parse_dump(r.out, files.size());
    std::size_t compared = 0, failures = 0, verdict_failures = 0;
    std::vector<std::string> skipped;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PyFile& py = dump[i];
        if (!py.skipped.empty() && !py.raised) {
            skipped.push_back(files[i] + ": " + py.skipped);
            continue;
        }
        std::string text = read_file(files[i]);
        // The byte order mark is not part of the text CPython tokenizes. Left in, it would shift
        // the first line's columns.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        auto lexed = pylex::lex(text);
        // Having an error and being accepted are opposites, so equal values mean that the two
        // sides disagree. The counter moves only then, and the first 20 cases are printed.
        if (lexed.error.has_value() == py.parser_accepts && ++verdict_failures <= 20) {
            ADD_FAILURE() << files[i] << ": CPython's tokenizer "
                          << (py.parser_accepts ? "accepts" : "rejects: " + py.parser_error)
                          << "; ours "
                          << (lexed.error ? "rejects: " + lexed.error->message : "accepts");
        }
        // The stream comes from the parser's lexer: a text it rejects has none to compare.
        if (!py.parser_accepts || py.raised)
            continue;
        std::string diff = compare(py, text);
        ++compared;
        if (!diff.empty() && ++failures <= 20)
            ADD_FAILURE() << files[i] << "\n  " << diff;
    }
    EXPECT_EQ(failures, 0u) << "of " << compared << " files";
    EXPECT_EQ(verdict_failures, 0u) << "of " << files.size() << " files";
    return skipped;
}

TEST(PytokCorpus, EqualsCPythonTokenizeOverTheStandardLibrary) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = cpython_lib_files();
    // Guards against passing on an empty or badly located library.
    ASSERT_GT(files.size(), 1000u);
    std::vector<std::string> skipped = check_files(files);
    // Files that are not UTF-8 are named, not compared.
    for (const auto& s : skipped)
        std::cerr << "skipped " << s << "\n";
    // Skipped files count as neither right nor wrong, so a bound keeps a growing number of them
    // from hiding lost coverage.
    EXPECT_LT(skipped.size(), 40u);
}

// Other Python trees (VEXORIN_TOKENIZE_TREES, folders separated by ":"); too
// many files for every run, so only on request.
TEST(PytokCorpus, EqualsCPythonTokenizeOverOtherTrees) {
    VEXORIN_REQUIRE_PYTHON();
    const char* trees = std::getenv("VEXORIN_TOKENIZE_TREES");
    if (!trees || !*trees)
        GTEST_SKIP() << "set VEXORIN_TOKENIZE_TREES to folders of Python sources";
    std::vector<std::string> files;
    std::string_view rest = trees;
    while (!rest.empty()) {
        // Without a ":" find returns npos and the whole rest is taken. For "a:b" the first step
        // takes "a" and removes two characters; the last takes "b", where min keeps the removal
        // within the one character left.
        std::string dir(rest.substr(0, rest.find(':')));
        rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
        // With an error code, a folder that can't be opened or advanced ends the walk of that tree
        // instead of throwing, and the files found so far are kept.
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".py")
                files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes the reports comparable between runs.
    std::sort(files.begin(), files.end());
    std::vector<std::string> skipped = check_files(files);
    std::cerr << files.size() << " files, " << skipped.size() << " skipped\n";
}

// The same with "\r\n" line ends, over every eighth file of the library.
TEST(PytokCorpus, EqualsCPythonTokenizeWithCrlfLineEnds) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& lib = cpython_lib_files();
    std::string dir = testing::make_temp_dir();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < lib.size(); i += 8) {
        std::string text = read_file(lib[i]), crlf;
        crlf.reserve(text.size() + text.size() / 16);
        for (std::size_t k = 0; k < text.size(); ++k) {
            // A line feed that already follows a carriage return is left alone, so "a\nb\r\n"
            // becomes "a\r\nb\r\n" and not "a\r\nb\r\r\n". The test for k == 0 comes first to
            // avoid reading before the text.
            if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
                crlf += '\r';
            crlf += text[k];
        }
        // The name carries the library index, so a failure in f16.py leads back to lib[16].
        files.push_back(dir + "/f" + std::to_string(i) + ".py");
        testing::write_file(files.back(), crlf);
    }
    check_files(files);
}

// Odd but valid texts: the mutants that CPython's tokenizer accepts.  Those
// with a lone carriage return are left out: CPython's tokenize does not treat
// it as a line end there, while the program's lexer does.
TEST(PytokCorpus, EqualsCPythonTokenizeOnAcceptedMutants) {
    VEXORIN_REQUIRE_PYTHON();
    std::string list;
    for (const auto& f : cpython_lib_files())
        list += f + "\n";
    auto r =
        testing::run_command({testing::python312(), "-I",
                              testing::source_dir() + "/tools/lex_mutants.py", "4242", "20000"},
                             list);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string dir = testing::make_temp_dir();
    std::vector<std::string> files;
    std::string_view out = r.out;
    for (std::size_t pos = 0; pos < out.size();) {
        std::size_t nl = out.find('\n', pos);
        unsigned long index = 0, accepted = 0, length = 0;
        // The header is copied into a string because sscanf needs a terminating null, which a view
        // doesn't have. All three numbers must be read, since the length decides where the next
        // record starts.
        ASSERT_EQ(std::sscanf(std::string(out.substr(pos, nl - pos)).c_str(), "M %lu %lu %lu",
                              &index, &accepted, &length),
                  3);
        std::string_view text = out.substr(nl + 1, length);
        // Skips the text and one separator after it. A header "M 0 1 4" at position 0 has its line
        // feed at 7, its text at 8 to 11, and the next header at 13.
        pos = nl + 1 + length + 1;
        if (!accepted || text.find('\r') != std::string_view::npos)
            continue;
        files.push_back(dir + "/m" + std::to_string(index) + ".py");
        testing::write_file(files.back(), std::string(text));
    }
    // Most records could be filtered out above; this makes sure that enough are left to mean
    // something.
    ASSERT_GT(files.size(), 5000u);
    check_files(files);
}

TEST(Pytok, EqualsCPythonTokenizeOnLineEndsAndEndings) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<std::string> texts = {
        "",
        "x = 1\n",
        "x = 1",
        "x = 1\n# c",
        "x = 1\r\n# c",
        "if a:\n    b\n",
        "if a:\n    b",
        "if x:\n  y\n # c",
        "x = 1\n   ",
        "\n\n\n",
        "# only",
        "  \n",
        "x = (1,\r\n 2)\r\ny\r\n",
        "if a:\r\n    b\r\n\r\n# c\r\n",
        "x = 1 + \\\n    2\n",
        "if x:\n\n  # c\n  y\n\nz\n",
        "class A:\n    def f(self):\n        pass\n\n\n# end\n",
        "x = [\n  1,\n  # c\n]\n",
        "x = 1\n\f\ny = 2\n",
        "\u00e9 = '\u20ac'  # \u00e9\n",
        "s = '''a\nb''' + f'''x\n{y}\nz'''\n",
        "f\"a{{b}}c\"\n",
        "f'{x!r:>{w}} {y=} {a!=b} {(c:=1)}'\n",
        "f'''{\nx\n}'''\n",
        "rf'\\{x}\\N{DASH}' f'\\N{DASH}{x}\\N{BULLET}}}'\n",
        "f'{f\"{1}\"}' f\"{'a' if x else 'b'}\"\n",
        "x = '\\\n'\n",
        "a = 1  # type: int\ndef f(a,  # type: int\n      b):\n    # type: (...) -> None\n"
        "    pass",
    };
    std::string dir = testing::make_temp_dir();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        files.push_back(dir + "/t" + std::to_string(i) + ".py");
        testing::write_file(files.back(), texts[i]);
    }
    auto r = run_dump(files);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<PyFile> dump = parse_dump(r.out, files.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Unlike check_files, this test allows no skips: each text is meant to have a stream.
        ASSERT_TRUE(dump[i].skipped.empty()) << texts[i] << ": " << dump[i].skipped;
        EXPECT_EQ(compare(dump[i], texts[i]), "") << "text: " << texts[i];
    }
}

// A line is listed when at least one byte follows the line feed before it. In "a\r\nb\r\n" the
// second line starts at offset 3, and the final line feed opens none.
TEST(Pytok, LineTableCountsOnlyLineFeedsThatOpenALine) {
    struct Case {
        std::string_view text;
        std::vector<std::uint32_t> starts;
    } cases[] = {
        {"", {}},        {"x = 1\n", {0}},      {"x = 1", {0}}, {"a\r\nb\r\n", {0, 3}},
        {"a\rb\n", {0}}, {"a\n\nb", {0, 2, 3}},
    };
    for (const auto& c : cases) {
        TokenStream ts = tokenize(c.text);
        EXPECT_EQ(ts.line_starts, c.starts) << c.text;
        EXPECT_EQ(ts.line_count, c.starts.size());
        // Even the empty text gives an encoding token and an end marker, and front() and back()
        // below need a non-empty stream.
        ASSERT_GE(ts.tokens.size(), 2u);
        EXPECT_EQ(ts.tokens.front().kind, TokenKind::Encoding);
        EXPECT_EQ(token_text(ts, c.text, 0), "utf-8");
        EXPECT_EQ(ts.tokens.back().kind, TokenKind::EndMarker);
        // The end marker sits on the row after the last line: row 2 for "x = 1\n" and row 1 for
        // the empty text.
        EXPECT_EQ(ts.tokens.back().line, ts.line_count + 1);
    }
}

// The parse phase hands the parser's lex (type comments on) to the token stream instead
// of lexing again: both must give the same stream.
TEST(Pytok, StreamFromTheParsersTokensMatchesItsOwnLex) {
    const std::string_view texts[] = {
        "x = []  # type: List[int]\n",
        "x = 1  # type: ignore[misc]\n# type: int\n",
        "def f(a,  # type: int\n      b):\n    # type: (...) -> None\n    pass\n",
        "if x:\n    y = f'{a!r:>{w}} {{b}} \\N{DASH}'  # type: str\n",
        "class C:\n    def m(self):\n        return 1  # type: \u00e9",
        "s = \"\"\"a\n\u00e9b\"\"\"  # type:\u3000int\n\n\n",
        "",
    };
    for (std::string_view text : texts) {
        pylex::LexOptions options;
        options.type_comments = true;
        pylex::LexResult lexed = pylex::lex(text, options);
        ASSERT_FALSE(lexed.error) << text;
        TokenStream shared = tokenize(text, lexed.tokens);
        TokenStream own = tokenize(text);
        EXPECT_EQ(shared.line_starts, own.line_starts) << text;
        EXPECT_EQ(shared.line_count, own.line_count) << text;
        EXPECT_EQ(shared.char_columns, own.char_columns) << text;
        // Has to stop on a difference, because the loop below uses one index for both streams.
        ASSERT_EQ(shared.tokens.size(), own.tokens.size()) << text;
        for (std::size_t i = 0; i < own.tokens.size(); ++i) {
            const Token &a = shared.tokens[i], &b = own.tokens[i];
            EXPECT_TRUE(a.kind == b.kind && a.line == b.line && a.start == b.start &&
                        a.end == b.end)
                << text << " token " << i;
        }
    }
}

TEST(Pytok, LoneCarriageReturnsEndLogicalLinesButOpenNoLine) {
    std::string_view text = "a\rb\r";
    TokenStream ts = tokenize(text);
    std::vector<std::pair<TokenKind, std::string_view>> got;
    // Starts at 1 to leave out the encoding token, whose text does not come from the source.
    for (std::size_t i = 1; i < ts.tokens.size(); ++i)
        got.emplace_back(ts.tokens[i].kind, token_text(ts, text, i));
    std::vector<std::pair<TokenKind, std::string_view>> want = {{TokenKind::Name, "a"},
                                                                {TokenKind::Newline, "\r"},
                                                                {TokenKind::Name, "b"},
                                                                {TokenKind::Newline, "\r"},
                                                                {TokenKind::EndMarker, ""}};
    EXPECT_EQ(got, want);
    // Token 3 is "b". It is still on row 1, and its column 2 counts both "a" and the carriage
    // return.
    EXPECT_EQ(ts.tokens[3].line, 1u);
    EXPECT_EQ(token_char_column(ts, text, 3), 2u);
}

TEST(Pytok, TextsNextFindsTheFirstOpeningParenthesis) {
    std::string_view text = "if x:\n    pass\nelse (y):\n    pass\n";
    TokenStream ts = tokenize(text);
    std::size_t else_at = 0;
    while (token_text(ts, text, else_at) != "else")
        ++else_at;
    std::size_t pos = else_at;
    ASSERT_TRUE(token_texts_next(pos, ts.tokens.size(), text, ts));
    EXPECT_EQ(token_text(ts, text, pos - 1), "(");
    // On success pos is one past the parenthesis: "else" is at else_at, "(" at else_at + 1.
    EXPECT_EQ(pos, else_at + 2);
    pos = 0;
    // The end is exclusive and no parenthesis comes before "else", so the search fails and leaves
    // pos at the end it was given.
    EXPECT_FALSE(token_texts_next(pos, else_at, text, ts));
    EXPECT_EQ(pos, else_at);
}

} // namespace
} // namespace vexorin
