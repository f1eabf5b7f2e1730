#include "pycheckers/parse_phase/trailing_comma.h"

#include "pycheckers/messages/msgstore.h"

namespace vexorin {

namespace {

constexpr auto npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != npos;
}

// Whether a comment turns trailing-comma-tuple on.  Only these three substrings at
// these character offsets decide; the comment is not otherwise read as a pragma.
bool enables_trailing_comma(std::string_view comment) {
    std::string_view names = text_after_chars(comment, 15);
    const MessageDef& def = message_def(msg::trailing_comma_tuple);
    return contains(text_after_chars(comment, 1), "tevlor:") &&
           contains(text_after_chars(comment, 8), "enable") &&
           (contains(names, def.symbol) || contains(names, def.msgid));
}

// Whether a token before a trailing comma on its logical line makes that comma build
// a value: an assignment (any "=" in any token's text, strings and comments included),
// a return or a yield.
bool marks_tuple_value(std::string_view token) {
    return contains(token, "=") || token == "yield" || token == "return";
}

bool marks_in(const TokenStream& ts, std::string_view text, std::size_t first, std::size_t stop) {
    for (std::size_t j = first; j < stop; ++j)
        if (marks_tuple_value(token_text(ts, text, j)))
            return true;
    return false;
}

// Whether only the end of the logical line and comments follow the comma at `i` on its
// line.  Token lines never decrease, so the scan ends at the first token of a later line.
bool ends_its_line(const TokenStream& ts, std::size_t i) {
    const std::uint32_t line = ts.tokens[i].line;
    bool followed = false;
    for (std::size_t j = i + 1; j < ts.tokens.size() && ts.tokens[j].line == line; ++j) {
        TokenKind k = ts.tokens[j].kind;
        if (k != TokenKind::Newline && k != TokenKind::Comment)
            return false;
        followed = true;
    }
    return followed;
}

} // namespace

RefactoringTokenFacts check_trailing_comma_tuple(const TokenStream& ts, std::string_view text,
                                                 bool enabled) {
    RefactoringTokenFacts facts;
    const std::size_t n = ts.tokens.size();
    std::size_t line_first = 0; // first token of the current logical line
    // Whether a token of [line_first, i) marks a tuple value; kept up only while enabled.
    bool value_line = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Token& t = ts.tokens[i];
        std::string_view token = token_text(ts, text, i);
        if (!enabled && token.starts_with('#') && enables_trailing_comma(token)) {
            enabled = true;
            value_line = marks_in(ts, text, line_first, i);
        }
        if (token == "elif") {
            facts.elif_positions.emplace_back(t.line, token_char_column(ts, text, i));
            if (i + 1 < n)
                facts.elif_positions.emplace_back(ts.tokens[i + 1].line,
                                                  token_char_column(ts, text, i + 1));
        } else if (enabled && value_line && t.kind == TokenKind::Op && token == "," &&
                   ends_its_line(ts, i)) {
            facts.trailing_comma_lines.push_back(t.line);
        }
        if (t.kind == TokenKind::Newline) {
            line_first = i + 1;
            value_line = false;
        } else if (enabled && !value_line) {
            value_line = marks_tuple_value(token);
        }
    }
    return facts;
}

} // namespace vexorin
