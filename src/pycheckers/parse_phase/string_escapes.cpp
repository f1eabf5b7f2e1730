// The token half of the string-constant checker: anomalous backslash escapes in str
// and bytes literals, and the facts about each string literal token that the walk's
// implicit-concatenation checks read.
#include "pycheckers/parse_phase/string_escapes.h"

#include <span>

#include "pyast/pytok.h"
#include "pyast/unicode.h"
#include "pycheckers/common/code_points.h"
#include "pycheckers/messages/msgtext.h"

namespace vexorin {
namespace {

// Holds for str and bytes alike. The line breaks are here because a backslash before one continues
// the line; the digits stop at 7 because they begin octal escapes, so "\8" is reported.
constexpr std::u32string_view VALID_ESCAPE_CHARS = U"abfnrtvx\n\r\t\\'\"01234567";
constexpr std::u32string_view UNICODE_ONLY_ESCAPE_CHARS = U"uUN";

char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

bool contains(std::u32string_view s, char32_t c) {
    return s.find(c) != std::u32string_view::npos;
}

struct EscapeScan {
    std::uint32_t line;
    std::uint32_t body_column;
    std::vector<RawMessage>& out;

    void run(std::span<const char32_t> body, std::u32string_view prefix) const;
};

// Walks the body once, judging each backslash together with the character after it. Columns count
// code points. In a literal opening with three quotes at column 4, the body starts at column 7; if
// it is "a", a line feed, two spaces and "\d", the backslash has index 4 and the feed index 1, so
// the message goes to the next line at column 4 - 1 - 1 = 2.
void EscapeScan::run(std::span<const char32_t> body, std::u32string_view prefix) const {
    std::size_t line_feeds = 0, last_feed = 0, counted = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\')
            continue;
        // counted keeps its place between backslashes, so the body is scanned for feeds only once,
        // and a feed that was itself escaped, and so skipped by i, is still counted.
        for (; counted < i; ++counted)
            if (body[counted] == '\n') {
                ++line_feeds;
                last_feed = counted;
            }
        // Clamped because the body may end in a backslash; the match is then that one character,
        // and has_next tells this case from a real NUL after the backslash.
        const std::size_t end = std::min(i + 2, body.size());
        const char32_t next = i + 1 < body.size() ? body[i + 1] : 0;
        const bool has_next = i + 1 < body.size();
        std::string match = string_from_code_points(body.subspan(i, end - i));
        const std::uint32_t msg_line = line + static_cast<std::uint32_t>(line_feeds);
        const auto column =
            static_cast<std::int64_t>(line_feeds == 0 ? body_column + i : i - last_feed - 1);
        if (has_next && contains(UNICODE_ONLY_ESCAPE_CHARS, next)) {
            if (!contains(prefix, 'u') && contains(prefix, 'b'))
                out.push_back(
                    RawMessage{message_text(msg::anomalous_unicode_escape_in_string, {match}),
                               msg::anomalous_unicode_escape_in_string, column, msg_line, 0});
        } else if (!has_next || !contains(VALID_ESCAPE_CHARS, next)) {
            out.push_back(RawMessage{message_text(msg::anomalous_backslash_in_string, {match}),
                                     msg::anomalous_backslash_in_string, column, msg_line, 0});
        }
        // Without this, the second backslash of "\\d" would be taken as the start of "\d" and
        // reported.
        ++i; // the escaped character never starts another escape
    }
}

// Splits the token into prefix, quotes and body, then scans the body. The prefix is lower-cased
// first so that R and B count as r and b.
void scan_escapes(const std::u32string& s, std::uint32_t line, std::uint32_t char_column,
                  std::vector<RawMessage>& out) {
    auto quote = std::find_if(s.begin(), s.end(), [](char32_t c) { return c == '\'' || c == '"'; });
    if (quote == s.end())
        return;
    std::u32string prefix(s.begin(), quote);
    for (char32_t& c : prefix)
        c = ascii_lower(c);
    // In a raw literal, rb included, a backslash is plain text.
    if (contains(prefix, 'r'))
        return;
    std::span<const char32_t> rest(&*quote, static_cast<std::size_t>(s.end() - quote));
    const char32_t q = rest[0];
    auto all_q = [q](std::span<const char32_t> p) {
        return std::all_of(p.begin(), p.end(), [q](char32_t c) { return c == q; });
    };
    std::size_t quote_len = 1;
    // Six code points are the least a triple-quoted literal can have, so the empty literal ""
    // keeps a quote length of 1. The size test must also come first, because first(3) and last(3)
    // need that many elements.
    if (rest.size() >= 6 && all_q(rest.first(3)) && all_q(rest.last(3)))
        quote_len = 3;
    // A lone quote ends here; otherwise the subtraction below would wrap around.
    if (rest.size() < 2 * quote_len)
        return;
    std::span<const char32_t> body = rest.subspan(quote_len, rest.size() - 2 * quote_len);
    const auto body_column = static_cast<std::uint32_t>(char_column + prefix.size() + quote_len);
    EscapeScan{line, body_column, out}.run(body, prefix);
}

bool is_significant(TokenKind k) {
    return k != TokenKind::Newline && k != TokenKind::Nl && k != TokenKind::Comment;
}

} // namespace

// Tries a two-letter prefix before a one-letter one, in either case: both rf"ab" and F"ab" give
// ab. Escapes are left as written, not decoded.
std::string string_token_value(std::string_view token_text) {
    const std::u32string s = code_points_of(token_text);
    std::size_t drop = 0;
    if (s.size() >= 2) {
        char32_t a = ascii_lower(s[0]), b = ascii_lower(s[1]);
        if ((a == 'f' && b == 'r') || (a == 'r' && b == 'f'))
            drop = 2;
    }
    if (drop == 0 && !s.empty()) {
        char32_t a = ascii_lower(s[0]);
        if (a == 'r' || a == 'u' || a == 'f')
            drop = 1;
    }
    const char32_t* b = s.data() + drop;
    const std::size_t n = s.size() - drop;
    auto triple = [&](char32_t q) { return b[0] == q && b[1] == q && b[2] == q; };
    // triple reads three code points, so n > 2 has to be tested before it is called. With n >= 6
    // the subtraction cannot wrap, and six quotes give an empty value.
    if (n > 2 && (triple('"') || triple('\'')) && n >= 6)
        return string_from_code_points(std::u32string_view(b + 3, n - 6));
    if (n >= 2)
        return string_from_code_points(std::u32string_view(b + 1, n - 2));
    return {};
}

StringEscapeResult check_string_escapes(std::string_view text, const TokenStream& tokens) {
    StringEscapeResult result;
    const auto& toks = tokens.tokens;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind != TokenKind::String)
            continue;
        std::string_view s = text.substr(t.start, t.end - t.start);
        // A backslash code point only ever decodes from a backslash byte, so a token
        // without one has no escape to judge.
        if (s.find('\\') != std::string_view::npos)
            scan_escapes(code_points_of(s), t.line, token_char_column(tokens, text, i),
                         result.messages);
        // Comments and line ends between two strings are stepped over, so j stops at the next
        // token that could continue the concatenation. For "a" "b" "c" on one line, facts are kept
        // for the first two and not for the last.
        std::size_t j = i + 1;
        while (j < toks.size() && !is_significant(toks[j].kind))
            ++j;
        // Only a string that another follows on its line is ever looked up (an implicit
        // concatenation there); the facts of the others would be held for nothing.
        if (j == toks.size() || toks[j].kind != TokenKind::String || toks[j].line != t.line)
            continue;
        StringTokenFacts facts{string_token_value(s), toks[j].line, true};
        // A line number outside the table falls back to 0, which leaves the offset counted from
        // the start of the text.
        const std::uint32_t line_start =
            t.line >= 1 && t.line <= tokens.line_starts.size() ? tokens.line_starts[t.line - 1] : 0;
        // The key is the line and a byte offset within it, unlike the character column given to
        // messages: in é = "a" "b" the first string has byte offset 5 but character column 4.
        result.tokens.insert(t.line, t.start - line_start, std::move(facts));
    }
    return result;
}

} // namespace vexorin
