/*
 * Converts the lexer's tokens into a stream shaped like that of Python's tokenize module, and
 * answers questions about the tokens in it. The line starts are found first, because placing
 * tokens on lines depends on them. Each lexer token is then pushed, with f-string text split and
 * indents and final dedents moved to the lines tokenize gives them. The closing records and the
 * character columns come last. The lookup functions work on the finished stream and need the same
 * text, since tokens store only byte offsets.
 */
#include "pyast/pytok.h"

#include <algorithm>
#include <cstring>

#include "pyast/lexer.h"

namespace vexorin {
namespace {

using pylex::TokKind;

// Operators are not told apart here: each kind without a case becomes Op. Type comments become
// plain comments.
TokenKind stream_kind(TokKind k) {
    switch (k) {
    case TokKind::Name:
        return TokenKind::Name;
    case TokKind::Number:
        return TokenKind::Number;
    case TokKind::String:
        return TokenKind::String;
    case TokKind::FstringStart:
        return TokenKind::FstringStart;
    case TokKind::FstringMiddle:
        return TokenKind::FstringMiddle;
    case TokKind::FstringEnd:
        return TokenKind::FstringEnd;
    case TokKind::Newline:
        return TokenKind::Newline;
    case TokKind::Nl:
        return TokenKind::Nl;
    case TokKind::Indent:
        return TokenKind::Indent;
    case TokKind::Dedent:
        return TokenKind::Dedent;
    case TokKind::Comment:
    case TokKind::TypeComment:
        return TokenKind::Comment;
    case TokKind::EndMarker:
        return TokenKind::EndMarker;
    default:
        return TokenKind::Op;
    }
}

// The 1-based line holding `offset`: the number of line starts not above it.
std::uint32_t line_of(const std::vector<std::uint32_t>& starts, std::uint32_t offset) {
    return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                      starts.begin());
}

// line_of for offsets that mostly come in increasing order.
struct LineCursor {
    // Held by reference, so the vector must outlive the cursor.
    const std::vector<std::uint32_t>& starts;
    std::uint32_t line = 1;

    std::uint32_t at(std::uint32_t offset) {
        // An offset before the current line is looked up by binary search and the cursor stays
        // put, so one step back does not make later lookups rescan.
        if (starts.empty() || offset < starts[line - 1])
            return line_of(starts, offset);
        while (line < starts.size() && starts[line] <= offset)
            ++line;
        return line;
    }
};

// Splits an f-string's literal text as tokenize does: after the first brace of
// each doubled brace (dropping the second) and, outside raw f-strings, after
// the "}" that closes a named escape ("\\N{...}").
void push_middle_pieces(TokenStream& ts, LineCursor& lines, std::string_view text,
                        std::uint32_t start, std::uint32_t end, bool raw) {
    std::uint32_t piece = start;
    // `stop` ends the current piece and `next` begins the following one; they differ by one when
    // the second brace of a pair is dropped.
    auto push = [&](std::uint32_t stop, std::uint32_t next) {
        ts.tokens.push_back({lines.at(piece), piece, stop, TokenKind::FstringMiddle});
        piece = next;
    };
    bool named_escape = false;
    for (std::uint32_t i = start; i < end;) {
        char c = text[i];
        char next = i + 1 < end ? text[i + 1] : '\0';
        if (c == '\\') {
            // Steps over the backslash alone, so that the next round still sees the brace and can
            // find it doubled.
            if (next == '{' || next == '}')
                i += 1;
            else if (!raw && next == 'N' && i + 2 < end && text[i + 2] == '{') {
                // Remembers that a closing brace is due, and skips the opening one so that it is
                // not taken for half of a pair.
                named_escape = true;
                i += 3;
            } else
                i += 2;
        } else if (c == '}' && named_escape) {
            named_escape = false;
            // The named escape keeps its closing brace, and the text after it starts a new piece.
            push(i + 1, i + 1);
            i += 1;
        } else if ((c == '{' || c == '}') && next == c) {
            named_escape = false;
            // For "a{{b" this pushes "a{" and resumes at "b", leaving out the second brace.
            push(i + 1, i + 2);
            i += 2;
        } else {
            i += 1;
        }
    }
    // Nothing is pushed when the text is empty or a split fell exactly at its end.
    if (piece < end)
        push(end, end);
}

bool raw_prefix(std::string_view start_text) {
    return start_text.find_first_of("rR") != std::string_view::npos;
}

// Appends the records for one lexer token. `raw_stack` has one entry for each open f-string, so
// that literal text follows the rawness of the innermost one.
void push_lexed(TokenStream& ts, LineCursor& lines, std::string_view text, const pylex::LexToken& t,
                std::vector<bool>& raw_stack) {
    auto length = static_cast<std::uint32_t>(text.size());
    switch (t.kind) {
    // tokenize() adds its own end marker after the final NL, so the lexer's is left out.
    case TokKind::EndMarker:
        return;
    case TokKind::FstringStart:
        raw_stack.push_back(raw_prefix(text.substr(t.start, t.end - t.start)));
        break;
    case TokKind::FstringEnd:
        if (!raw_stack.empty())
            raw_stack.pop_back();
        break;
    case TokKind::FstringMiddle:
        push_middle_pieces(ts, lines, text, t.start, t.end, !raw_stack.empty() && raw_stack.back());
        return;
    case TokKind::Indent: {
        std::uint32_t line = lines.at(t.start);
        std::uint32_t start = t.start;
        // When the indent's range spans several lines, the record is moved to the line holding its
        // last byte and begins at the start of that line.
        if (t.end > t.start) {
            std::uint32_t last = line_of(ts.line_starts, t.end - 1);
            if (last > line) {
                line = last;
                start = ts.line_starts[last - 1];
            }
        }
        ts.tokens.push_back({line, start, t.end, TokenKind::Indent});
        return;
    }
    case TokKind::Dedent:
        // Dedents at the end of the text go on the line after the last one, where the end marker
        // also stands. Other dedents take the ordinary path.
        if (t.start == length) {
            ts.tokens.push_back({ts.line_count + 1, t.start, t.end, TokenKind::Dedent});
            return;
        }
        break;
    default:
        break;
    }
    ts.tokens.push_back({lines.at(t.start), t.start, t.end, stream_kind(t.kind)});
}

// A text that does not end in a line break gets an NL record before its final
// dedents unless its last line already ends a logical line.
void add_final_nl(TokenStream& ts, std::string_view text) {
    if (text.empty() || text.back() == '\n' || text.back() == '\r')
        return;
    auto length = static_cast<std::uint32_t>(text.size());
    // Ends up just past the last record that is not a dedent, which is where the NL goes.
    std::size_t last = ts.tokens.size();
    while (last > 0 && ts.tokens[last - 1].kind == TokenKind::Dedent)
        --last;
    bool on_last_line = false;
    for (std::size_t i = ts.tokens.size(); i > 0 && !on_last_line; --i) {
        const Token& t = ts.tokens[i - 1];
        if (t.line < ts.line_count && t.kind != TokenKind::Dedent)
            break; // records before it lie on earlier lines
        on_last_line = t.kind != TokenKind::Dedent && t.line == ts.line_count;
    }
    // A comment does not end a line by itself, so a last line that ends in one still needs the NL.
    bool last_is_comment = last > 0 && ts.tokens[last - 1].kind == TokenKind::Comment;
    if (on_last_line && !last_is_comment)
        return;
    ts.tokens.insert(ts.tokens.begin() + static_cast<std::ptrdiff_t>(last),
                     Token{ts.line_count, length, length, TokenKind::Nl});
}

// Code points from the line start up to `to`, counted from an earlier point of the
// same line whose column is known.
std::uint32_t count_chars(std::string_view text, std::uint32_t from, std::uint32_t to,
                          std::uint32_t column) {
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts code
    // points.
    for (std::uint32_t i = from; i < to; ++i)
        column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return column;
}

bool all_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        // memcpy reads the word without needing the text to be aligned. The mask then tests the
        // top bit of eight bytes at once.
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// Token starts only move forward within a line, so one cursor per line suffices. In an
// ASCII text every byte is a code point.
std::vector<std::uint32_t> char_columns_of(const TokenStream& ts, std::string_view text) {
    // Records outside the text's lines, such as Encoding and EndMarker, keep column 0.
    std::vector<std::uint32_t> columns(ts.tokens.size(), 0);
    if (all_ascii(text)) {
        for (std::size_t i = 0; i < ts.tokens.size(); ++i) {
            const Token& t = ts.tokens[i];
            if (t.line != 0 && t.line <= ts.line_count && t.start >= ts.line_starts[t.line - 1])
                columns[i] = t.start - ts.line_starts[t.line - 1];
        }
        return columns;
    }
    std::uint32_t line = 0, at = 0, column = 0;
    for (std::size_t i = 0; i < ts.tokens.size(); ++i) {
        const Token& t = ts.tokens[i];
        if (t.line == 0 || t.line > ts.line_count)
            continue;
        // Counting restarts from the line start on a new line, or if a token begins before the
        // last counted point. Otherwise it goes on from there, so a long line is not recounted for
        // each token.
        if (t.line != line || t.start < at) {
            line = t.line;
            at = ts.line_starts[line - 1];
            column = 0;
        }
        column = count_chars(text, at, t.start, column);
        at = t.start;
        columns[i] = column;
    }
    return columns;
}

} // namespace

TokenStream tokenize(std::string_view text) {
    // The result of lex_into is ignored, so the stream is built from whatever tokens it leaves in
    // `lexed`.
    std::vector<pylex::LexToken> lexed;
    (void)pylex::lex_into(text, lexed);
    return tokenize(text, lexed);
}

TokenStream tokenize(std::string_view text, const std::vector<pylex::LexToken>& lexed) {
    TokenStream ts;
    ts.line_starts = line_feed_starts(text);
    ts.line_count = static_cast<std::uint32_t>(ts.line_starts.size());
    // Room for Encoding, the final NL and EndMarker; split f-string text may still make the vector
    // grow.
    ts.tokens.reserve(lexed.size() + 3);
    ts.tokens.push_back({0, 0, 0, TokenKind::Encoding});
    std::vector<bool> raw_stack; // of the f-strings open at each token
    LineCursor lines{ts.line_starts};
    for (const pylex::LexToken& t : lexed)
        push_lexed(ts, lines, text, t, raw_stack);
    add_final_nl(ts, text);
    auto length = static_cast<std::uint32_t>(text.size());
    ts.tokens.push_back({ts.line_count + 1, length, length, TokenKind::EndMarker});
    // Must follow the last change to the tokens, because columns are matched to them by index.
    ts.char_columns = char_columns_of(ts, text);
    return ts;
}

std::vector<std::uint32_t> line_feed_starts(std::string_view text) {
    std::vector<std::uint32_t> starts;
    if (text.empty())
        return starts;
    starts.reserve(text.size() / 32 + 2);
    starts.push_back(0);
    const char* base = text.data();
    // "a\nb\n" therefore has starts 0 and 2, not a third at 4, which keeps the line count at two.
    const char* last = base + text.size() - 1; // a break there opens no line
    for (const char* p = base; p < last;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
        if (!nl)
            break;
        p = static_cast<const char*>(nl) + 1;
        starts.push_back(static_cast<std::uint32_t>(p - base));
    }
    return starts;
}

std::string_view token_text(const TokenStream& ts, std::string_view text, std::size_t index) {
    const Token& t = ts.tokens[index];
    // Encoding has an empty range, so its text cannot come from the source.
    if (t.kind == TokenKind::Encoding)
        return "utf-8";
    return text.substr(t.start, t.end - t.start);
}

std::uint32_t token_char_column(const TokenStream& ts, std::string_view text, std::size_t index) {
    const Token& t = ts.tokens[index];
    if (t.line == 0 || t.line > ts.line_count)
        return 0;
    // Uses the stored columns only if there is one for each token; otherwise the column is counted
    // from the line start.
    if (ts.char_columns.size() == ts.tokens.size())
        return ts.char_columns[index];
    return count_chars(text, ts.line_starts[t.line - 1], t.start, 0);
}

std::string_view token_line_text(const TokenStream& ts, std::string_view text, std::size_t index) {
    const Token& t = ts.tokens[index];
    if (t.line == 0 || t.line > ts.line_count)
        return {};
    std::uint32_t first = ts.line_starts[t.line - 1];
    std::uint32_t last_line = t.line;
    if (t.end > t.start) {
        // Most tokens end on their first line: then no search is needed.
        std::uint32_t last = t.end - 1;
        bool same_line =
            first <= last && (t.line == ts.line_count || last < ts.line_starts[t.line]);
        // A token that runs over several lines, such as a triple-quoted string, yields all of
        // them.
        if (!same_line)
            last_line = line_of(ts.line_starts, last);
    }
    // The text runs up to the next line's start, so it includes the line break; the last line runs
    // to the end of the text.
    std::uint32_t stop = last_line < ts.line_count ? ts.line_starts[last_line]
                                                   : static_cast<std::uint32_t>(text.size());
    return text.substr(first, stop - first);
}

bool token_texts_next(std::size_t& position, std::size_t end, std::string_view text,
                      const TokenStream& ts) {
    end = std::min(end, ts.tokens.size());
    while (position < end) {
        // The position moves on before the test, so after a hit it is one past the "(" and a
        // further call finds the next one. After a miss it has reached the clamped end.
        const Token& t = ts.tokens[position++];
        if (t.kind == TokenKind::Encoding)
            continue;
        if (text.substr(t.start, t.end - t.start) == "(")
            return true;
    }
    return false;
}

std::string_view text_after_chars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Tested only at the first byte of a code point, so the result never begins inside one:
        // "é=1" with count 1 gives "=1". A count that reaches or passes the end gives an empty
        // view.
        if (seen == count)
            return text.substr(i);
        ++seen;
    }
    return {};
}

} // namespace vexorin
