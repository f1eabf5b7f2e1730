// The Python 3.12 lexer that the parser runs on.
//
// It scans decoded UTF-8 text into a flat vector of tokens whose texts are byte
// ranges of the source (no per-token allocation).  Line ends may be "\n", "\r\n"
// or a lone "\r"; a text that does not end in a line break lexes as if one
// followed, but no token reaches past the text.
//
// f-strings come as CPython 3.12 gives them: FstringStart (prefix and opening
// quotes), then alternating FstringMiddle (raw literal text, with doubled braces
// and backslash escapes left as they stand in the source) and replacement fields
// ("{", expression tokens, optional "=", optional "!" Name, optional ":" followed
// by the format spec as FstringMiddle and nested fields, "}"), then FstringEnd
// (the closing quotes).  Every token of the stream is kept, comments and
// non-logical newlines included; the parser skips the kinds it does not use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin::pylex {

enum class TokKind : std::uint8_t {
    EndMarker,     // end of text: start == end == text length
    Name,          // identifiers, keywords and soft keywords alike
    Number,        // integer, float and imaginary literals
    String,        // a whole string or bytes literal, prefix and quotes included
    FstringStart,  // "f'", "rb\"\"\"", ...
    FstringMiddle, // literal text of an f-string or of a format spec (never empty)
    FstringEnd,    // the closing quote(s)
    Newline,       // end of a logical line; empty range at the end of an unterminated text
    Nl,            // a line break that ends no logical line (blank, comment-only, in brackets)
    Indent,        // the indentation whitespace of the line that opens a block
    Dedent,        // empty range at the first token of the line that closes a block
    Comment,       // "#" up to the line end
    TypeComment,   // a "# type: ..." comment, only with LexOptions::type_comments

    // Operators and delimiters; every kind from LPar on is an operator.
    LPar,             // (
    RPar,             // )
    LSqb,             // [
    RSqb,             // ]
    LBrace,           // {
    RBrace,           // }
    Colon,            // :
    Comma,            // ,
    Semi,             // ;
    Plus,             // +
    Minus,            // -
    Star,             // *
    Slash,            // /
    VBar,             // |
    Amper,            // &
    Less,             // <
    Greater,          // >
    Equal,            // =
    Dot,              // .
    Percent,          // %
    Tilde,            // ~
    Circumflex,       // ^
    At,               // @
    Exclamation,      // ! (the conversion mark of an f-string field)
    EqEqual,          // ==
    NotEqual,         // != (also "<>", which the parser must reject: check the text)
    LessEqual,        // <=
    GreaterEqual,     // >=
    LeftShift,        // <<
    RightShift,       // >>
    DoubleStar,       // **
    DoubleSlash,      // //
    PlusEqual,        // +=
    MinEqual,         // -=
    StarEqual,        // *=
    SlashEqual,       // /=
    PercentEqual,     // %=
    AmperEqual,       // &=
    VBarEqual,        // |=
    CircumflexEqual,  // ^=
    LeftShiftEqual,   // <<=
    RightShiftEqual,  // >>=
    DoubleStarEqual,  // **=
    DoubleSlashEqual, // //=
    AtEqual,          // @=
    RArrow,           // ->
    Ellipsis,         // ...
    ColonEqual,       // :=
    ErrorChar,        // a stray ASCII character ("$", "?", "`"): the lexer passes it on,
                      // the parser rejects it as CPython does
};

constexpr bool is_operator(TokKind k) {
    return k >= TokKind::LPar;
}

// Every operator's text with the kind the lexer gives it ("<>" lexes as NotEqual too).
struct OperatorSpelling {
    std::string_view text;
    TokKind kind;
};
inline constexpr OperatorSpelling kOperatorSpellings[] = {
    {"(", TokKind::LPar},
    {")", TokKind::RPar},
    {"[", TokKind::LSqb},
    {"]", TokKind::RSqb},
    {"{", TokKind::LBrace},
    {"}", TokKind::RBrace},
    {":", TokKind::Colon},
    {",", TokKind::Comma},
    {";", TokKind::Semi},
    {"+", TokKind::Plus},
    {"-", TokKind::Minus},
    {"*", TokKind::Star},
    {"/", TokKind::Slash},
    {"|", TokKind::VBar},
    {"&", TokKind::Amper},
    {"<", TokKind::Less},
    {">", TokKind::Greater},
    {"=", TokKind::Equal},
    {".", TokKind::Dot},
    {"%", TokKind::Percent},
    {"~", TokKind::Tilde},
    {"^", TokKind::Circumflex},
    {"@", TokKind::At},
    {"!", TokKind::Exclamation},
    {"==", TokKind::EqEqual},
    {"!=", TokKind::NotEqual},
    {"<=", TokKind::LessEqual},
    {">=", TokKind::GreaterEqual},
    {"<<", TokKind::LeftShift},
    {">>", TokKind::RightShift},
    {"**", TokKind::DoubleStar},
    {"//", TokKind::DoubleSlash},
    {"+=", TokKind::PlusEqual},
    {"-=", TokKind::MinEqual},
    {"*=", TokKind::StarEqual},
    {"/=", TokKind::SlashEqual},
    {"%=", TokKind::PercentEqual},
    {"&=", TokKind::AmperEqual},
    {"|=", TokKind::VBarEqual},
    {"^=", TokKind::CircumflexEqual},
    {"<<=", TokKind::LeftShiftEqual},
    {">>=", TokKind::RightShiftEqual},
    {"**=", TokKind::DoubleStarEqual},
    {"//=", TokKind::DoubleSlashEqual},
    {"@=", TokKind::AtEqual},
    {"->", TokKind::RArrow},
    {"...", TokKind::Ellipsis},
    {":=", TokKind::ColonEqual},
};

struct LexToken {
    std::uint32_t start = 0;    // byte offset of the first byte
    std::uint32_t end = 0;      // byte offset just past the last byte
    std::uint32_t line = 0;     // 1-based line of `start`
    std::uint32_t col = 0;      // 0-based byte column of `start`
    std::uint32_t end_line = 0; // 1-based line of `end`
    std::uint32_t end_col = 0;  // 0-based byte column of `end`
    TokKind kind = TokKind::EndMarker;
    bool non_ascii = false; // a Name with a byte above 0x7F (to be normalised)
};

inline std::string_view token_text(std::string_view text, const LexToken& t) {
    return text.substr(t.start, t.end - t.start);
}

// Why the text does not lex.  The wording is ours; CPython's exact text comes
// from elsewhere.
struct LexError {
    std::string message;
    std::uint32_t offset = 0; // byte offset of the offending place
    std::uint32_t line = 0;   // 1-based line of `offset`
    std::uint32_t col = 0;    // 0-based byte column of `offset`
};

struct LexOptions {
    // Give "# type: ..." comments (but not "# type: ignore...") as TypeComment.
    bool type_comments = false;
};

struct LexResult {
    std::vector<LexToken> tokens; // on failure: the tokens before the error
    std::optional<LexError> error;
};

// Lexes the whole text.  On success the last token is EndMarker.
LexResult lex(std::string_view text, const LexOptions& options = {});

// The same into a caller's vector (cleared first), so that its storage can be reused.
std::optional<LexError> lex_into(std::string_view text, std::vector<LexToken>& out,
                                 const LexOptions& options = {});

} // namespace vexorin::pylex
