// The parser-facing lexer: exact operator kinds, f-string tokens, positions,
// ends of text and errors.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/lexer.h"

namespace vexorin::pylex {
namespace {

// Pairs each token's kind with the source text it covers, copied so the result outlives `text`. A
// lexing error is recorded as a failure but does not stop the caller, which still gets the tokens
// produced so far.
std::vector<std::pair<TokKind, std::string>> kinds_and_texts(std::string_view text) {
    LexResult r = lex(text);
    EXPECT_FALSE(r.error) << text << ": " << r.error->message;
    std::vector<std::pair<TokKind, std::string>> out;
    for (const LexToken& t : r.tokens)
        out.emplace_back(t.kind, std::string(token_text(text, t)));
    return out;
}

// The token "a <op> b" gives for the operator, brackets lexed in a balanced pair:
// "a ( b )" and "( a ) b".
std::pair<TokKind, std::string> lexed_operator(std::string_view op) {
    bool opener = op == "(" || op == "[" || op == "{";
    bool closer = op == ")" || op == "]" || op == "}";
    // Meaningful only when `op` is an opener, as `opening` is only for a closer; for other
    // operators both fall through to a brace that goes unused.
    std::string closing = op == "(" ? ")" : op == "[" ? "]" : "}";
    std::string opening = op == ")" ? "(" : op == "]" ? "[" : "{";
    std::string text = opener   ? "a " + std::string(op) + " b " + closing + "\n"
                       : closer ? opening + " a " + std::string(op) + " b\n"
                                : "a " + std::string(op) + " b\n";
    auto got = kinds_and_texts(text);
    // "a + b" and its line break give five tokens: name, operator, name, Newline and EndMarker.
    // Fewer means the operator was lost, and the indexing below might run past the end.
    if (got.size() < 5) {
        ADD_FAILURE() << text;
        return {};
    }
    // In "( a ) b" the closer is the third token; otherwise the operator is the second.
    return got[closer ? 2 : 1];
}

// Every operator's own kind, as the spelling table (which the parser resolves its
// operators through) gives it; every operator kind but the stray character has its one
// row there.
TEST(Lexer, EveryOperatorHasItsOwnKind) {
    // One counter per kind, indexed by the enum value, with room for ErrorChar itself.
    std::vector<int> rows(static_cast<std::size_t>(TokKind::ErrorChar) + 1, 0);
    for (const OperatorSpelling& o : kOperatorSpellings) {
        EXPECT_EQ(lexed_operator(o.text), std::make_pair(o.kind, std::string(o.text)));
        EXPECT_TRUE(is_operator(o.kind));
        ++rows[static_cast<std::size_t>(o.kind)];
    }
    // Relies on the operator kinds being contiguous in the enum, from LPar up to just before
    // ErrorChar. An operator kind without a row in the table shows as 0 here, a duplicate as 2.
    for (auto k = static_cast<std::size_t>(TokKind::LPar);
         k < static_cast<std::size_t>(TokKind::ErrorChar); ++k)
        EXPECT_EQ(rows[k], 1) << "kind " << k;
    EXPECT_EQ(rows[static_cast<std::size_t>(TokKind::ErrorChar)], 0);
    // The old spelling of "!=" and the stray characters the parser rejects.
    const std::pair<std::string_view, TokKind> others[] = {
        {"<>", TokKind::NotEqual},
        {"$", TokKind::ErrorChar},
        {"?", TokKind::ErrorChar},
        {"`", TokKind::ErrorChar},
    };
    for (const auto& [op, kind] : others) {
        EXPECT_EQ(lexed_operator(op), std::make_pair(kind, std::string(op)));
        EXPECT_TRUE(is_operator(kind));
    }
    // Brackets must balance in the text; a lone closer is an error.
    EXPECT_TRUE(lex("a ) b\n").error);
}

// Only a name with a non-ASCII byte is marked for normalising; the flag stays with its
// own token, in f-string fields as well.
TEST(Lexer, NamesWithNonAsciiBytesAreMarked) {
    // The last string also holds a non-ASCII byte, yet must stay unmarked because it is not a
    // name.
    const std::string_view text = "ab \xc3\xa9t\xc3\xa9 c_1 f'{x\xc3\xa9}' 'd\xc3\xa9'\n";
    std::vector<std::pair<std::string, bool>> names;
    // Binding the loop to a member of the temporary result keeps the whole result alive until the
    // loop ends.
    for (const LexToken& t : lex(text).tokens)
        if (t.kind == TokKind::Name)
            names.emplace_back(std::string(token_text(text, t)), t.non_ascii);
        else
            EXPECT_FALSE(t.non_ascii) << token_text(text, t);
    const std::vector<std::pair<std::string, bool>> want = {
        {"ab", false}, {"\xc3\xa9t\xc3\xa9", true}, {"c_1", false}, {"x\xc3\xa9", true}};
    EXPECT_EQ(names, want);
}

TEST(Lexer, FstringsComeAsStartMiddlesFieldsAndEnd) {
    using K = TokKind;
    auto got = kinds_and_texts("f'a{{b}}c{x!r:>{w}} {y=}'\n");
    // Doubled braces stay as written in the middle's text, and a format spec after the colon is a
    // middle again, with its own nested field. No empty middle appears where a field directly
    // meets a closing brace or the end quote.
    std::vector<std::pair<TokKind, std::string>> want = {
        {K::FstringStart, "f'"}, {K::FstringMiddle, "a{{b}}c"},
        {K::LBrace, "{"},        {K::Name, "x"},
        {K::Exclamation, "!"},   {K::Name, "r"},
        {K::Colon, ":"},         {K::FstringMiddle, ">"},
        {K::LBrace, "{"},        {K::Name, "w"},
        {K::RBrace, "}"},        {K::RBrace, "}"},
        {K::FstringMiddle, " "}, {K::LBrace, "{"},
        {K::Name, "y"},          {K::Equal, "="},
        {K::RBrace, "}"},        {K::FstringEnd, "'"},
        {K::Newline, "\n"},      {K::EndMarker, ""},
    };
    EXPECT_EQ(got, want);
    // Quotes reused inside a field, "!=" and ":=" in fields.
    auto nested = kinds_and_texts("f\"{d[\"k\"]!=(v:=1)}\"\n");
    // Counting from FstringStart at 0, the brace, d and "[" come before the string at 4. The
    // parentheses around v:=1 keep its colon from opening a format spec.
    EXPECT_EQ(nested[4], std::make_pair(K::String, std::string("\"k\"")));
    EXPECT_EQ(nested[6], std::make_pair(K::NotEqual, std::string("!=")));
    EXPECT_EQ(nested[9], std::make_pair(K::ColonEqual, std::string(":=")));
}

TEST(Lexer, PositionsAreBytesAndMultiLineTokensEndWhereTheyEnd) {
    std::string_view text = "\xC3\xA9 = '''a\nbc''' + 1\n";
    LexResult r = lex(text);
    ASSERT_FALSE(r.error);
    const LexToken& eq = r.tokens[1];
    EXPECT_EQ(eq.col, 3u); // after the two bytes of the name and a space
    const LexToken& s = r.tokens[2];
    EXPECT_EQ(s.kind, TokKind::String);
    EXPECT_EQ(s.line, 1u);
    EXPECT_EQ(s.col, 5u);
    // Lines count from 1 and columns from 0, and the end is exclusive. The second line opens with
    // bc''', five bytes, so the string ends at column 5 and the plus sign sits at 6.
    EXPECT_EQ(s.end_line, 2u);
    EXPECT_EQ(s.end_col, 5u);
    EXPECT_EQ(r.tokens[3].line, 2u);
    EXPECT_EQ(r.tokens[3].col, 6u);
}

TEST(Lexer, IndentsDedentsAndNonLogicalLineBreaks) {
    using K = TokKind;
    std::vector<TokKind> kinds;
    // The comment line and the blank line give only Comment and Nl, with no Indent despite the
    // leading spaces. The break inside the parentheses is Nl too, and the spaces after it do not
    // count as indentation.
    for (const auto& [k, t] : kinds_and_texts("if a:\n    # c\n\n    b = (1,\n  2)\nc\n"))
        kinds.push_back(k);
    std::vector<TokKind> want = {
        K::Name,   K::Name, K::Colon,   K::Newline, K::Comment, K::Nl,      K::Nl,
        K::Indent, K::Name, K::Equal,   K::LPar,    K::Number,  K::Comma,   K::Nl,
        K::Number, K::RPar, K::Newline, K::Dedent,  K::Name,    K::Newline, K::EndMarker};
    EXPECT_EQ(kinds, want);
}

// Indentation measured through runs of spaces, tabs, form feeds and continuations: one
// indent and one dedent, or CPython's complaint.
TEST(Lexer, IndentationOfMixedBlanks) {
    // With tab stops every 8 columns, eight spaces and one tab reach the same column, but with
    // tabs counted as 1 they give 8 and 1, hence the inconsistency. Likewise a tab and a space
    // against two tabs is 9 against 16 by the first measure, but 2 against 2 by the second.
    struct Case {
        std::string_view text;
        std::string_view error; // empty: the text lexes
    } cases[] = {
        {"if a:\n\tb\n", ""},
        {"if a:\n  \tb\n  \tc\n", ""},
        {"if a:\n \f b\n", ""},
        {"if a:\n  \\\n  b\n", ""},
        {"if a:\n    b\n\n    \n    c\n", ""},
        {"if a:\n        b\n\tc\n", "inconsistent use of tabs and spaces in indentation"},
        {"if a:\n\t b\n\t\tc\n", "inconsistent use of tabs and spaces in indentation"},
        {"if a:\n    b\n  c\n", "unindent does not match any outer indentation level"},
    };
    for (const auto& c : cases) {
        LexResult r = lex(c.text);
        if (!c.error.empty()) {
            ASSERT_TRUE(r.error) << c.text;
            EXPECT_EQ(r.error->message, c.error) << c.text;
            continue;
        }
        ASSERT_FALSE(r.error) << c.text << ": " << r.error->message;
        int indents = 0, dedents = 0;
        for (const LexToken& t : r.tokens) {
            indents += t.kind == TokKind::Indent;
            dedents += t.kind == TokKind::Dedent;
        }
        // Each accepted text ends inside its block, so the single dedent comes from the end of the
        // text. Further lines at the same depth, and the blank one holding only spaces, must add
        // nothing.
        EXPECT_EQ(indents, 1) << c.text;
        EXPECT_EQ(dedents, 1) << c.text;
    }
}

// A name that starts with prefix letters is a string prefix only when a quote follows
// a valid prefix; otherwise the letters open a name.
TEST(Lexer, StringPrefixesAndNamesThatLookLikeThem) {
    using K = TokKind;
    // An f-string's first token is its prefix with the opening quote. For pairs that are no valid
    // prefix, such as ur or bu, the letters become a name and the quoted part a separate token.
    const std::pair<std::string_view, std::pair<TokKind, std::string>> cases[] = {
        {"b'x'", {K::String, "b'x'"}},       {"rb'x'", {K::String, "rb'x'"}},
        {"Rb'x'", {K::String, "Rb'x'"}},     {"bR'x'", {K::String, "bR'x'"}},
        {"BR'x'", {K::String, "BR'x'"}},     {"U'x'", {K::String, "U'x'"}},
        {"r'x'", {K::String, "r'x'"}},       {"f'x'", {K::FstringStart, "f'"}},
        {"rf'x'", {K::FstringStart, "rf'"}}, {"fR'x'", {K::FstringStart, "fR'"}},
        {"Fr'x'", {K::FstringStart, "Fr'"}}, {"bar", {K::Name, "bar"}},
        {"rb2", {K::Name, "rb2"}},           {"ru", {K::Name, "ru"}},
        {"ur'x'", {K::Name, "ur"}},          {"bu'x'", {K::Name, "bu"}},
        {"fb'x'", {K::Name, "fb"}},          {"uf'x'", {K::Name, "uf"}},
    };
    for (const auto& [text, first] : cases) {
        auto got = kinds_and_texts(std::string(text) + "\n");
        ASSERT_FALSE(got.empty()) << text;
        EXPECT_EQ(got.front(), first) << text;
    }
}

TEST(Lexer, EndOfTextBehavesAsIfALineBreakFollowed) {
    // A backslash followed by a line break may end the text, but a bare backslash as the last
    // character may not. Open brackets and open strings are errors as well.
    struct Case {
        std::string_view text;
        bool ok;
    } cases[] = {
        {"x = 1", true},    {"x = 1 \\\n", true}, {"x = 1 \\", false}, {"if a:\n    b", true},
        {"x = (1,", false}, {"s = 'abc", false},  {"# c", true},       {"", true},
    };
    for (const auto& c : cases) {
        LexResult r = lex(c.text);
        EXPECT_EQ(!r.error, c.ok) << c.text;
        // Tokens that stand for the implied line break must not point past the text. The bounds
        // are also checked on the tokens left by a failed lex.
        for (const LexToken& t : r.tokens) {
            EXPECT_LE(t.end, c.text.size()) << c.text;
            EXPECT_LE(t.start, t.end);
        }
        if (c.ok) {
            EXPECT_EQ(r.tokens.back().kind, TokKind::EndMarker);
        }
    }
}

TEST(Lexer, ErrorsCarryTheirLineAndByteColumn) {
    // Columns are byte offsets from 0. An unclosed string is reported at its opening quote, column
    // 4, but 1_ just past the underscore, at 6. The two-byte name puts the euro sign at 5, not 4.
    // The text with a NUL needs its explicit length, since a view made from the bare literal would
    // stop at that byte.
    struct Case {
        std::string_view text;
        std::uint32_t line, col;
    } cases[] = {
        {"x = 'abc\ny\n", 1, 4},
        {"if x:\n    y\n  z\n", 3, 2},
        {"if x:\n\ty\n        z\n", 3, 8},
        {"x = 1_\n", 1, 6},
        {"a = 0o8\n", 1, 6},
        {"(\n]\n", 2, 0},
        {"\xC3\xA9 = \xE2\x82\xAC\n", 1, 5},
        {std::string_view("a\0b\n", 4), 1, 1},
        {"x = \\ y\n", 1, 5},
        {"f'{x'\n", 1, 4},
    };
    for (const auto& c : cases) {
        LexResult r = lex(c.text);
        ASSERT_TRUE(r.error) << c.text;
        EXPECT_FALSE(r.error->message.empty());
        EXPECT_EQ(r.error->line, c.line) << c.text << ": " << r.error->message;
        EXPECT_EQ(r.error->col, c.col) << c.text << ": " << r.error->message;
    }
}

TEST(Lexer, TypeCommentsOnlyWhenAsked) {
    // What follows "ignore" decides. A letter, as in "ignored", or a non-ASCII byte makes it some
    // other word and so a type comment; "[" and "_" leave it an ignore, which stays a plain
    // comment.
    std::string_view text = "a = 1  # type: int\nb = 2  # type: ignore[x]\nc = 3  #type:ignored\n"
                            "d = 4  # type: ignore_x\ne = 5  # type: ignore\xC3\xA9\n";
    LexOptions on;
    on.type_comments = true;
    std::vector<TokKind> with, without;
    for (const LexToken& t : lex(text, on).tokens)
        if (t.kind == TokKind::Comment || t.kind == TokKind::TypeComment)
            with.push_back(t.kind);
    for (const LexToken& t : lex(text).tokens)
        if (t.kind == TokKind::Comment || t.kind == TokKind::TypeComment)
            without.push_back(t.kind);
    EXPECT_EQ(with,
              (std::vector<TokKind>{TokKind::TypeComment, TokKind::Comment, TokKind::TypeComment,
                                    TokKind::Comment, TokKind::TypeComment}));
    // Without the option all five are plain comments, even "# type: int".
    EXPECT_EQ(without, (std::vector<TokKind>(5, TokKind::Comment)));
}

} // namespace
} // namespace vexorin::pylex
