/*
 * Checks two helpers of the trailing-comma token pass: the recorded positions around elif
 * keywords, and the cutting of leading characters from a UTF-8 text. The positions are compared
 * with those of Python's tokenize module, with one output line for each source on both sides.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pycheckers/parse_phase/trailing_comma.h"
#include "support/python.h"

namespace vexorin {
namespace {

// "line:column" of every elif position, as the pass records them.
std::string elif_positions(const std::string& source) {
    // The tokens come from the same source that is passed along, as the recorded positions refer
    // to it.
    RefactoringTokenFacts facts = check_trailing_comma_tuple(tokenize(source), source, false);
    std::string out;
    for (auto [line, column] : facts.elif_positions)
        out += std::to_string(line) + ":" + std::to_string(column) + " ";
    return out;
}

// The elif keyword and the token after it, by CPython's tokenize, whose columns are
// counted in characters.
TEST(RefactoringTokens, ElifPositionsMatchTokenize) {
    VEXORIN_REQUIRE_PYTHON();
    // The sources put the token after elif on a continued line, before a CRLF, and behind
    // non-ASCII text. The f-string source has "elif" as literal text or format spec, which is the
    // hard case, as tokenize can give such a part the same string as the keyword.
    const std::vector<std::string> sources = {
        "if a:\n    pass\nelif b:\n    pass\nelif c: pass\n",
        "def f():\n    if a:\n        pass\n    elif \\\n  b:\n        pass\n",
        "if a:\r\n    pass\r\nelif (\r\n    b):\r\n    pass\r\n",
        "s = f\"\xc3\xa9{x}elif\"\nt = f\"{x:elif}\"\n", // f-string parts reading "elif"
        "x = '\xc3\xa9'; y = 0\nif x: pass\nelif '\xc3\xa9\xc3\xa9': pass\n",
    };
    // For each token reading "elif" the script prints its start and that of the next token, with a
    // space after each, as elif_positions does.
    std::string code = "import io,sys,tokenize\n"
                       "for src in sys.stdin.buffer.read().decode().split('\\0'):\n"
                       " t=list(tokenize.generate_tokens(io.StringIO(src).readline))\n"
                       " out=''\n"
                       " for i,k in enumerate(t):\n"
                       "  if k.string=='elif':\n"
                       "   for u in t[i:i+2]: out+='%d:%d ' % u.start\n"
                       " print(out)\n";
    std::string input;
    for (std::size_t i = 0; i < sources.size(); ++i)
        input += (i ? std::string(1, '\0') : std::string()) + sources[i];
    auto r = testing::run_python(code, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string mine;
    // A source without positions still adds an empty line, matching the script's bare print and
    // keeping later sources aligned.
    for (const std::string& s : sources)
        mine += elif_positions(s) + "\n";
    EXPECT_EQ(mine, r.out);
}

TEST(RefactoringTokens, TextAfterCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string rest;
    };
    // The count is in characters: "#" and the accented letter are 2 characters but 3 bytes. A
    // count past the end, such as 5 for "ab", gives an empty rest.
    const Case cases[] = {
        {"#tevlor:", 1, "tevlor:"},
        {"#\xc3\xa9x", 2, "x"},
        {"ab", 2, ""},
        {"ab", 5, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_after_chars(c.text, c.count), c.rest) << c.text << " " << c.count;
}

} // namespace
} // namespace vexorin
