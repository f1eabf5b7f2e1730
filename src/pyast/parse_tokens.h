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

struct ParserToken {
    PTok kind;
    std::uint32_t start, end;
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
