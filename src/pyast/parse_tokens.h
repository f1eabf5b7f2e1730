// The parser's view of the token stream: significant tokens only (no comments or
// non-logical newlines), each with its byte range. Built from the lexer's tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin::pylex {
struct LexToken;
}

namespace vexorin::pyast {

enum class PTok : std::uint8_t {
    Name,
    Number,
    String,  // a whole string or bytes literal, prefix and quotes included
    FStart,  // f-string start: prefix and opening quote(s)
    FMiddle, // literal text inside an f-string (source range, escapes unresolved)
    FEnd,    // closing quote(s) of an f-string
    Op,      // operators and delimiters
    Newline, // end of a logical line
    Indent,
    Dedent,
    TypeComment, // a "# type: ..." comment where the grammar may take one
    End,
};

// The words the grammar tests Name tokens for: the hard keywords, then the soft ones.
inline constexpr std::string_view kGrammarWords[] = {
    "False",   "None",     "True",     "and",    "as",   "assert", "async",  "await",
    "break",   "class",    "continue", "def",    "del",  "elif",   "else",   "except",
    "finally", "for",      "from",     "global", "if",   "import", "in",     "is",
    "lambda",  "nonlocal", "not",      "or",     "pass", "raise",  "return", "try",
    "while",   "with",     "yield",    "match",  "case", "type",   "_"};
inline constexpr std::uint8_t kHardKeywordCount = 35;

// The number of a grammar word (one above its index in kGrammarWords), 0 for any other name.
std::uint8_t grammar_word_code(std::string_view name);

struct ParserToken {
    PTok kind;
    // An operator's lexer kind (pylex::TokKind); a name's grammar word code.
    std::uint8_t code = 0;
    bool non_ascii = false; // a name to be normalised
    std::uint32_t start, end;
    bool hard_keyword() const {
        return kind == PTok::Name && code != 0 && code <= kHardKeywordCount;
    }
};

struct ParserTokens {
    std::vector<ParserToken> tokens; // ends with one End token
    bool failed = false;             // the lexer rejected the text
    std::string message;             // its description
    std::uint32_t error_offset = 0;
};

// Tokenizes `text` for the parser; `type_comments` keeps "# type:" comments as tokens.
ParserTokens parser_tokens(std::string_view text, bool type_comments);

// The parser's tokens of `text` from the lexer's tokens of it (lexed with type comments
// on, so that one lex serves both grammars); `type_comments` off drops the type
// comments as other comments are dropped.
ParserTokens parser_tokens(std::string_view text, const std::vector<pylex::LexToken>& lexed,
                           bool type_comments);

} // namespace vexorin::pyast
