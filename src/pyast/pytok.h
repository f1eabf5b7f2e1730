// The token stream of a module as Python's tokenize module gives it, for the
// checkers that work on tokens.  Built from the lexer over the decoded text with
// its line breaks unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vexorin {

namespace pylex {
struct LexToken;
}

enum class TokenKind : std::uint8_t {
    Encoding = 0,
    Name = 1,
    Number = 2,
    String = 3,
    FstringStart = 4,
    FstringMiddle = 5,
    FstringEnd = 6,
    Op = 7,
    Newline = 8,
    Nl = 9,
    Indent = 10,
    Dedent = 11,
    Comment = 12,
    EndMarker = 13,
};

struct Token {
    std::uint32_t line = 0;  // 1-based line in the stream's line table; 0 for Encoding
    std::uint32_t start = 0; // byte offsets into the text
    std::uint32_t end = 0;
    TokenKind kind = TokenKind::Encoding;
};

struct TokenStream {
    std::vector<Token> tokens;
    // 0, then i + 1 for every "\n" at offset i that is not the text's last byte.
    std::vector<std::uint32_t> line_starts;
    std::uint32_t line_count = 0; // entries of line_starts; 0 for the empty text
    // Per token, its start column in code points (see token_char_column); filled by
    // tokenize in one pass over each line, so long lines of many tokens stay linear.
    std::vector<std::uint32_t> char_columns;
};

TokenStream tokenize(std::string_view text);

// 0, then i + 1 for every "\n" at offset i that is not the text's last byte; empty for
// the empty text.
std::vector<std::uint32_t> line_feed_starts(std::string_view text);

// The same from the lexer's tokens of `text` (a type comment counts as a comment).
TokenStream tokenize(std::string_view text, const std::vector<pylex::LexToken>& lexed);

// The text of a record ("utf-8" for the Encoding record).
std::string_view token_text(const TokenStream& ts, std::string_view text, std::size_t index);

// Column of the token's start in code points from the start of its line.
std::uint32_t token_char_column(const TokenStream& ts, std::string_view text, std::size_t index);

// The physical line(s) holding the token, as tokenize's `line` field gives them.
std::string_view token_line_text(const TokenStream& ts, std::string_view text, std::size_t index);

// Advances `position` over [position, end), skipping Encoding records, and stops
// just after the first token whose text is "("; false when none is found.
bool token_texts_next(std::size_t& position, std::size_t end, std::string_view text,
                      const TokenStream& ts);

// The rest of `text` after its first `count` characters; empty when it has no more.
std::string_view text_after_chars(std::string_view text, std::size_t count);

} // namespace vexorin
