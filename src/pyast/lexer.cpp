/*
 * Turns Python source text into a flat list of tokens, stopping at the first error. run() loops
 * over a stack of modes: normal_mode() reads ordinary code and the expressions inside f-string
 * fields, fstring_mode() reads the literal text around them, and each call usually gives one token
 * before control returns to the loop. The two hand over to each other through the top mode's
 * in_expr flag, with punctuation() deciding where a field or its format spec begins and ends. The
 * position, line and bracket stack are shared by all modes, so a nested f-string continues where
 * the outer one paused. Helpers move pos_ first and emit afterwards, because a token's end is
 * taken from the current position.
 */
#include "pyast/lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pyast/unicode.h"

namespace vexorin::pylex {
namespace {

// Lies outside the byte values 0 to 255, so it can share an int with a character and equal none of
// them.
constexpr int kEof = -1;
constexpr int kMaxIndent = 100;       // indentation levels, the outermost included
constexpr int kMaxLevel = 200;        // nested brackets
constexpr int kMaxFstringModes = 150; // nested f-strings, the outer text included
constexpr int kMaxExprNesting = 3;    // replacement fields nested in format specs
constexpr int kTabSize = 8;

// Each class is one bit, so a table entry can hold several: 'b' is an identifier start, an
// identifier character, a hex digit and a prefix letter at once.
enum CharClass : std::uint8_t {
    kIdStart = 1, // may start an identifier (bytes >= 0x80 are checked later)
    kIdChar = 2,  // may continue one
    kDigit = 4,
    kHexDigit = 8,
    kBlank = 16,        // space, tab, form feed
    kStringPrefix = 32, // a letter of a string prefix: b, r, u, f in either case
};

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t v = 0;
        // Bytes from 0x80 up count as letters, which keeps a multi-byte UTF-8 name in one run;
        // verify_identifier() later judges the decoded characters.
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        bool digit = c >= '0' && c <= '9';
        if (alpha)
            v |= kIdStart | kIdChar;
        if (digit)
            v |= kIdChar | kDigit | kHexDigit;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            v |= kHexDigit;
        if (c == ' ' || c == '\t' || c == '\f')
            v |= kBlank;
        if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 'u' || c == 'U' || c == 'f' ||
            c == 'F')
            v |= kStringPrefix;
        t[static_cast<std::size_t>(c)] = v;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline bool has(int c, std::uint8_t cls) {
    // The sign test must come first: kEof cast to std::size_t would index far past the table.
    return c >= 0 && (kClasses[static_cast<std::size_t>(c)] & cls) != 0;
}
// A byte that ends a run of plain string text.
inline bool is_string_stop(char b, int quote) {
    // Line breaks stop the run too, since they end a single-quoted string and must be counted in a
    // triple-quoted one.
    return b == quote || b == '\\' || b == '\n' || b == '\r';
}
inline bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Pairs a token kind with a length in characters.
struct OpMatch {
    TokKind kind;
    std::uint32_t length;
};

TokKind one_char_kind(int c) {
    switch (c) {
    case '(':
        return TokKind::LPar;
    case ')':
        return TokKind::RPar;
    case '[':
        return TokKind::LSqb;
    case ']':
        return TokKind::RSqb;
    case '{':
        return TokKind::LBrace;
    case '}':
        return TokKind::RBrace;
    case ':':
        return TokKind::Colon;
    case ',':
        return TokKind::Comma;
    case ';':
        return TokKind::Semi;
    case '+':
        return TokKind::Plus;
    case '-':
        return TokKind::Minus;
    case '*':
        return TokKind::Star;
    case '/':
        return TokKind::Slash;
    case '|':
        return TokKind::VBar;
    case '&':
        return TokKind::Amper;
    case '<':
        return TokKind::Less;
    case '>':
        return TokKind::Greater;
    case '=':
        return TokKind::Equal;
    case '.':
        return TokKind::Dot;
    case '%':
        return TokKind::Percent;
    case '~':
        return TokKind::Tilde;
    case '^':
        return TokKind::Circumflex;
    case '@':
        return TokKind::At;
    case '!':
        return TokKind::Exclamation;
    default:
        // Characters such as '$' and '?' are no error at this point: punctuation() emits them as
        // ErrorChar tokens and leaves the judgement to whoever reads the list.
        return TokKind::ErrorChar;
    }
}

// The operator of two characters, or ErrorChar when c1 c2 is none.
TokKind two_char_kind(int c1, int c2) {
    switch (c1) {
    case '!':
        return c2 == '=' ? TokKind::NotEqual : TokKind::ErrorChar;
    case '%':
        return c2 == '=' ? TokKind::PercentEqual : TokKind::ErrorChar;
    case '&':
        return c2 == '=' ? TokKind::AmperEqual : TokKind::ErrorChar;
    case '*':
        return c2 == '*'   ? TokKind::DoubleStar
               : c2 == '=' ? TokKind::StarEqual
                           : TokKind::ErrorChar;
    case '+':
        return c2 == '=' ? TokKind::PlusEqual : TokKind::ErrorChar;
    case '-':
        return c2 == '=' ? TokKind::MinEqual : c2 == '>' ? TokKind::RArrow : TokKind::ErrorChar;
    case '/':
        return c2 == '/'   ? TokKind::DoubleSlash
               : c2 == '=' ? TokKind::SlashEqual
                           : TokKind::ErrorChar;
    case ':':
        return c2 == '=' ? TokKind::ColonEqual : TokKind::ErrorChar;
    case '<':
        // Both "<>" and "!=" give NotEqual, so telling them apart takes the token's source text.
        return c2 == '<'   ? TokKind::LeftShift
               : c2 == '=' ? TokKind::LessEqual
               : c2 == '>' ? TokKind::NotEqual
                           : TokKind::ErrorChar;
    case '=':
        return c2 == '=' ? TokKind::EqEqual : TokKind::ErrorChar;
    case '>':
        return c2 == '='   ? TokKind::GreaterEqual
               : c2 == '>' ? TokKind::RightShift
                           : TokKind::ErrorChar;
    case '@':
        return c2 == '=' ? TokKind::AtEqual : TokKind::ErrorChar;
    case '^':
        return c2 == '=' ? TokKind::CircumflexEqual : TokKind::ErrorChar;
    case '|':
        return c2 == '=' ? TokKind::VBarEqual : TokKind::ErrorChar;
    default:
        return TokKind::ErrorChar;
    }
}

TokKind three_char_kind(TokKind two, int c3) {
    // Three-character operators handled here are a two-character one followed by "=", so the kind
    // already found for the first two is enough to go on. "..." does not pass this way;
    // normal_mode() reads it.
    if (c3 != '=')
        return TokKind::ErrorChar;
    switch (two) {
    case TokKind::DoubleStar:
        return TokKind::DoubleStarEqual;
    case TokKind::DoubleSlash:
        return TokKind::DoubleSlashEqual;
    case TokKind::LeftShift:
        return TokKind::LeftShiftEqual;
    case TokKind::RightShift:
        return TokKind::RightShiftEqual;
    default:
        return TokKind::ErrorChar;
    }
}

// Decodes one UTF-8 sequence at s[i]; 0xFFFFFFFF on a malformed one.
char32_t decode_utf8(std::string_view s, std::uint32_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes.
    // A stray continuation byte matches no pattern and gives 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        // A failure still moves i by one byte, so a caller that loops always gets further.
        ++i;
        return 0xFFFFFFFF;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

// One level of the mode stack: the text outside f-strings, or one f-string.
struct Mode {
    bool fstring = false;
    bool in_expr = false; // lexing a replacement field's expression tokens
    bool raw = false;
    // Stays set after the field closes, so it means "in a format spec" only together with
    // expr_start_depth >= 0.
    bool expr_ended = false; // the field's expression has met ":", "!" or "}"
    char quote = 0;
    std::uint8_t quote_size = 0;
    // Counts round, square and curly brackets of this f-string alone, unlike level_, which runs
    // through all modes.
    int curly_depth = 0;       // brackets open inside this f-string's fields
    // -1 outside fields, 0 in a field of the literal text, 1 in a field inside that one's format
    // spec. A field's own "{" is the bracket that takes curly_depth from this value to one more.
    int expr_start_depth = -1; // bracket depth at which the innermost field opened
    std::uint32_t start = 0;   // offset, line and line start of the f-string's prefix
    std::uint32_t start_line = 0;
    std::uint32_t start_line_start = 0;
};

class Lexer {
  public:
    // Keeps references to the token list and the options, so both must outlive the lexer. The
    // bottom mode pushed here stands for plain code and is never popped, which makes modes_.back()
    // valid throughout.
    Lexer(std::string_view text, std::vector<LexToken>& out, const LexOptions& options)
        : text_(text), n_(static_cast<std::uint32_t>(text.size())), out_(out), options_(options) {
        modes_.reserve(8);
        modes_.push_back(Mode{});
    }

    std::optional<LexError> run() {
        // Checked over the whole text before lexing, so a null byte is reported ahead of errors
        // that stand earlier in the text, and the scanning code never meets one.
        if (const void* nul = std::memchr(text_.data(), 0, text_.size())) {
            auto at = static_cast<std::uint32_t>(static_cast<const char*>(nul) - text_.data());
            fail_at_offset("source code cannot contain null bytes", at);
            return error_;
        }
        out_.reserve(text_.size() / 8 + 16);
        while (!done_ && !error_) {
            // Looked up afresh each round: starting an f-string pushes a mode, which can move the
            // vector's elements, and ending one pops it.
            Mode& m = modes_.back();
            if (m.fstring && !m.in_expr)
                fstring_mode();
            else
                normal_mode();
        }
        return error_;
    }

  private:
    // The character at p: the text, then one virtual "\n" at the text's end, then EOF.
    int ch(std::uint32_t p) const {
        if (p < n_)
            return static_cast<unsigned char>(text_[p]);
        // The virtual line break lets a last line without "\n" end like the others. Only at n_ + 1
        // does the text count as over, so pos_ can be one past the size and offsets need clamp().
        return p == n_ ? '\n' : kEof;
    }
    // Length of the line break at p ("\r\n" counts 2), 0 when there is none.
    std::uint32_t line_end_length(std::uint32_t p) const {
        int c = ch(p);
        if (c == '\n')
            return 1;
        if (c == '\r')
            return ch(p + 1) == '\n' && p + 1 < n_ ? 2 : 1;
        return 0;
    }
    // Moves pos_ over the line break at pos_.
    void take_line_end(std::uint32_t len) {
        pos_ += len;
        // Passing the virtual line break leaves pos_ at n_ + 1 and starts no new line, so tokens
        // given after it, such as the end marker, stay on the last real line.
        if (pos_ <= n_) {
            ++line_;
            line_start_ = pos_;
        }
    }
    // Moves pos_ over one character, a line break counted as one.
    void take_char() {
        // Text that may hold line breaks has to be passed through here, or line_ and line_start_
        // would fall behind pos_.
        if (std::uint32_t len = line_end_length(pos_))
            take_line_end(len);
        else if (pos_ <= n_)
            ++pos_;
    }

    std::uint32_t clamp(std::uint32_t p) const { return p < n_ ? p : n_; }

    // Moves pos_ over blanks, reading the bytes straight: the virtual line break at the
    // end is none.
    void skip_blanks() {
        const char* text = text_.data();
        std::uint32_t p = pos_;
        while (p < n_ && (kClasses[static_cast<unsigned char>(text[p])] & kBlank) != 0)
            ++p;
        pos_ = p;
    }

    // The token is made in place, and the growth of the list kept out of line: most
    // tokens are a few bytes, and their emission was a visible share of the lexer's work.
    void emit(TokKind kind, std::uint32_t start, std::uint32_t start_line, std::uint32_t start_col,
              bool non_ascii = false) {
        if (out_.size() == out_.capacity()) [[unlikely]]
            grow_tokens();
        // The end offset, line and column come from the lexer's present state, so pos_ must
        // already be past the token. A token that crosses lines needs its start line and column
        // saved beforehand by the caller.
        const std::uint32_t end = clamp(pos_);
        out_.emplace_back(clamp(start), end, start_line, start_col, line_, end - line_start_, kind,
                          non_ascii);
    }
    // The added 16 makes growth work from a capacity of 0, which doubling alone would leave at 0.
    [[gnu::noinline]] void grow_tokens() { out_.reserve(2 * out_.capacity() + 16); }
    // A token that starts on the current line.
    void emit_here(TokKind kind, std::uint32_t start, bool non_ascii = false) {
        // Valid only while line_start_ still belongs to the line of `start`; tokens that take a
        // line break use emit() instead.
        emit(kind, start, line_, clamp(start) - line_start_, non_ascii);
    }

    void fail(std::string message, std::uint32_t offset, std::uint32_t line,
              std::uint32_t line_start) {
        // The first error wins. A helper may fail and its caller fail again on the way out without
        // hiding the original cause.
        if (error_)
            return;
        offset = clamp(offset);
        error_ = LexError{std::move(message), offset, line, offset - line_start};
    }
    void fail_here(std::string message) { fail(std::move(message), pos_, line_, line_start_); }
    void fail_at_offset(std::string message, std::uint32_t offset) {
        // Finds the line by counting from the top, as line_ and line_start_ say nothing about a
        // place the lexer has not reached. In "\r\n" only the "\n" counts, so the pair is one
        // break.
        std::uint32_t line = 1, start = 0;
        for (std::uint32_t i = 0; i < offset && i < n_; ++i) {
            if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= n_ || text_[i + 1] != '\n'))) {
                ++line;
                start = i + 1;
            }
        }
        fail(std::move(message), offset, line, start);
    }

    // The bottom mode is plain code, so more than one mode means at least one f-string is open.
    bool inside_fstring() const { return modes_.size() > 1; }

    void normal_mode();
    bool indentation();
    bool continuation();
    void comment(std::uint32_t start, bool blankline);
    void name_or_string(std::uint32_t start);
    bool verify_identifier(std::uint32_t start, std::uint32_t end);
    void number(std::uint32_t start);
    bool decimal_tail();
    bool end_of_number(const char* kind);
    bool fraction_and_exponent(std::uint32_t start);
    void string(std::uint32_t start, int quote);
    void fstring_start(std::uint32_t start, int quote, bool raw);
    void fstring_mode();
    void emit_middle(std::uint32_t start, std::uint32_t start_line, std::uint32_t start_col);
    void punctuation(std::uint32_t start, int c);

    // Offsets are 32-bit, so they can only describe a text whose size fits in that range.
    std::string_view text_;
    std::uint32_t n_;
    std::vector<LexToken>& out_;
    const LexOptions& options_;
    std::optional<LexError> error_;
    bool done_ = false;

    std::uint32_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t line_start_ = 0;

    // True before the first line and after each line break normal_mode() reads; a break inside a
    // string token leaves it false, so no indentation is measured there.
    bool atbol_ = true;
    // Carries the answer across calls: the comment and its line break are read in separate rounds,
    // and the second has to know whether to give Nl or Newline.
    bool comment_line_blank_ = false; // the comment just given stood on a blank line
    // Indents and dedents are queued as a count because one line can close several blocks while a
    // round gives one token.
    int pending_ = 0;                 // indents (> 0) or dedents (< 0) still to give
    int indent_ = 0;
    // Both stacks are indexed by indent_, with columns 0 at the bottom. The first holds columns
    // with tabs widened to stops of eight, the second columns with a tab counted as one.
    std::array<std::uint32_t, kMaxIndent> indstack_{};
    std::array<std::uint32_t, kMaxIndent> altindstack_{};

    int level_ = 0;
    // Opening brackets and their lines, valid below level_; a mismatch message quotes both.
    std::array<char, kMaxLevel> parenstack_{};
    std::array<std::uint32_t, kMaxLevel> parenline_{};

    std::vector<Mode> modes_;
};

// A backslash at pos_: it must end its line, and the text must go on.
bool Lexer::continuation() {
    // Returns false only after recording an error, so callers can simply stop. A backslash as the
    // last byte of the text takes the virtual line break and then meets the end, which is the
    // second failure.
    ++pos_;
    std::uint32_t len = line_end_length(pos_);
    if (len == 0) {
        fail_here("unexpected character after line continuation character");
        return false;
    }
    take_line_end(len);
    if (ch(pos_) == kEof) {
        fail_here("unexpected end of file after a line continuation");
        return false;
    }
    return true;
}

// At the beginning of a line: measures its indentation and queues indents and
// dedents.  Returns whether the line is blank (only white space or a comment).
bool Lexer::indentation() {
    std::uint32_t col = 0, altcol = 0, cont_col = 0;
    int c;
    for (;;) {
        // Indentation is mostly spaces: a run of them read straight.
        const char* text = text_.data();
        std::uint32_t p = pos_;
        while (p < n_ && text[p] == ' ')
            ++p;
        col += p - pos_;
        altcol += p - pos_;
        pos_ = p;
        c = ch(pos_);
        if (c == '\t') {
            // Moves on to the next multiple of eight: after three spaces a tab gives column 8, and
            // after eight it gives 16.
            col = (col / kTabSize + 1) * kTabSize;
            ++altcol;
            ++pos_;
        } else if (c == '\f') {
            // A form feed restarts the measurement, so only white space after it counts.
            col = altcol = 0;
            ++pos_;
        } else if (c == '\\') {
            // The first nonzero column before a backslash is the line's indentation, whatever the
            // next lines hold: four spaces, a backslash, then eight spaces on the following line
            // measure as 4, not 12.
            cont_col = cont_col ? cont_col : col;
            if (!continuation())
                return false;
        } else {
            break;
        }
    }
    bool blank = c == '#' || c == '\n' || c == '\r';
    // Blank lines and lines inside brackets never open or close a block, so the stacks are left
    // alone.
    if (blank || level_ != 0)
        return blank;
    if (cont_col) {
        col = cont_col;
        altcol = cont_col;
    }
    if (col == indstack_[indent_]) {
        // Equal under one tab width but not under the other means the order depends on how wide a
        // tab is. Eight spaces give (8, 8) and one tab gives (8, 1), so mixing them for one block
        // is refused.
        if (altcol != altindstack_[indent_])
            fail_here("inconsistent use of tabs and spaces in indentation");
    } else if (col > indstack_[indent_]) {
        if (indent_ + 1 >= kMaxIndent) {
            fail_here("too many levels of indentation");
        } else if (altcol <= altindstack_[indent_]) {
            fail_here("inconsistent use of tabs and spaces in indentation");
        } else {
            ++pending_;
            // The level is raised before the columns are stored, so the new entry goes above the
            // enclosing one; the test above keeps the index at 99 or less.
            ++indent_;
            indstack_[indent_] = col;
            altindstack_[indent_] = altcol;
        }
    } else {
        // With stack 0, 4, 8, a line at column 0 queues two dedents. One at column 2 pops both as
        // well, then fails below because 2 is not 0.
        while (indent_ > 0 && col < indstack_[indent_]) {
            --pending_;
            --indent_;
        }
        if (col != indstack_[indent_])
            fail_here("unindent does not match any outer indentation level");
        else if (altcol != altindstack_[indent_])
            fail_here("inconsistent use of tabs and spaces in indentation");
    }
    return false;
}

void Lexer::normal_mode() {
    bool blankline = false;
    // Returns after one token or an error; it goes round again only for the empty line after a
    // final line break.
    for (;;) { // one pass per blank line that gives no token
        blankline = false;
        if (atbol_) {
            atbol_ = false;
            blankline = indentation();
            if (error_)
                return;
        }
        // Given one per round and before anything else on the line, since atbol_ is already false
        // and later rounds carry on from the same pos_. A dedent has no width, while an indent
        // covers the white space from the line's start.
        if (pending_ != 0) {
            if (pending_ < 0) {
                ++pending_;
                emit_here(TokKind::Dedent, pos_);
            } else {
                --pending_;
                emit_here(TokKind::Indent, line_start_);
            }
            return;
        }
        // Skip blanks and line continuations.
        int c;
        for (;;) {
            skip_blanks();
            c = ch(pos_);
            if (c != '\\')
                break;
            // A backslash between tokens joins the lines without setting atbol_, so the next
            // line's leading blanks are skipped here and not measured as indentation.
            if (!continuation())
                return;
        }
        std::uint32_t start = pos_;
        if (c == '#') {
            comment(start, blankline);
            return;
        }
        if (c == kEof) {
            // A field's "{" is also on the bracket stack, so an f-string cut off inside an
            // expression ends up here as well.
            if (level_ > 0) {
                fail_here("unexpected end of file inside brackets");
                return;
            }
            emit_here(TokKind::EndMarker, pos_);
            done_ = true;
            return;
        }
        if (has(c, kIdStart)) {
            name_or_string(start);
            return;
        }
        if (std::uint32_t len = line_end_length(pos_)) {
            // Saved before take_line_end() moves line_ and line_start_ to the next line.
            std::uint32_t line = line_, col = clamp(start) - line_start_;
            // True only when the last line is completely empty. "x\n" has such a line and gives no
            // extra Nl for it, whereas trailing spaces after the "\n" make the line real.
            bool virtual_empty_line = start >= n_ && line_start_ >= n_;
            take_line_end(len);
            atbol_ = true;
            // Inside brackets a line break ends no statement, and a blank line has no statement to
            // end, so both give Nl rather than Newline.
            if (blankline || level_ > 0) {
                comment_line_blank_ = false;
                if (virtual_empty_line)
                    continue; // the line after the text's last line break
                emit(TokKind::Nl, start, line, col);
                return;
            }
            // A line with only a comment ends in Nl too; the flag is cleared so that it affects
            // this one break.
            if (comment_line_blank_) {
                comment_line_blank_ = false;
                emit(TokKind::Nl, start, line, col);
                return;
            }
            emit(TokKind::Newline, start, line, col);
            return;
        }
        if (c == '.') {
            int c2 = ch(pos_ + 1);
            // ".5" is a number, so the digit test comes before the dot is taken as an operator.
            // Two dots without a third come out as separate Dot tokens.
            if (is_digit(c2)) {
                number(start);
            } else if (c2 == '.' && ch(pos_ + 2) == '.') {
                pos_ += 3;
                emit_here(TokKind::Ellipsis, start);
            } else {
                ++pos_;
                emit_here(TokKind::Dot, start);
            }
            return;
        }
        if (is_digit(c)) {
            number(start);
            return;
        }
        if (c == '\'' || c == '"') {
            string(start, c);
            return;
        }
        punctuation(start, c);
        return;
    }
}

void Lexer::comment(std::uint32_t start, bool blankline) {
    const char* text = text_.data();
    std::uint32_t p = pos_;
    while (p < n_ && text[p] != '\n' && text[p] != '\r')
        ++p;
    // Stops in front of the line break, which the next round reads as a token of its own.
    pos_ = p;
    TokKind kind = TokKind::Comment;
    if (options_.type_comments) {
        // The "#" is left out. With type comments on, "# type: int" becomes a TypeComment, while
        // "# type: ignore[x]" stays a Comment because "[" ends the word "ignore".
        std::string_view body = text_.substr(start + 1, pos_ - start - 1);
        std::size_t i = body.find_first_not_of(" \t");
        if (i != std::string_view::npos && body.substr(i).starts_with("type:")) {
            std::string_view rest = body.substr(i + 5);
            std::size_t j = rest.find_first_not_of(" \t");
            rest = j == std::string_view::npos ? std::string_view{} : rest.substr(j);
            // "ignore" ends the comment or is followed by ASCII that is not alphanumeric.
            auto after = rest.size() > 6 ? static_cast<unsigned char>(rest[6]) : 0u;
            // "ignored" goes on and so is a TypeComment; an underscore after "ignore" counts as an
            // end of the word.
            bool word_goes_on = after >= 0x80 || (after != '_' && has(after, kIdChar));
            bool ignore = rest.starts_with("ignore") && !word_goes_on;
            if (!ignore)
                kind = TokKind::TypeComment;
        }
    }
    comment_line_blank_ = blankline;
    emit_here(kind, start);
}

void Lexer::name_or_string(std::uint32_t start) {
    // Reads letters for as long as they could still form a string prefix. b and f combine with r
    // in either order, and u stands alone. The letters passed are identifier characters too, so
    // when no quote follows, the name scan carries on from pos_ and the token still begins at
    // `start`: "for" passes "f" here and "or" below.
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false;
    int c = ch(pos_);
    // Most names start with no prefix letter: one look at the first byte skips the checks.
    while (has(c, kStringPrefix)) {
        if (!(saw_b || saw_u || saw_f) && (c == 'b' || c == 'B'))
            saw_b = true;
        else if (!(saw_b || saw_u || saw_r || saw_f) && (c == 'u' || c == 'U'))
            saw_u = true;
        else if (!(saw_r || saw_u) && (c == 'r' || c == 'R'))
            saw_r = true;
        else if (!(saw_f || saw_b || saw_u) && (c == 'f' || c == 'F'))
            saw_f = true;
        else
            break;
        c = ch(++pos_);
        if (c == '"' || c == '\'') {
            if (saw_f)
                fstring_start(start, c, saw_r);
            else
                string(start, c);
            return;
        }
    }
    // The identifier's bytes read straight (the virtual line break at the end is none),
    // noting any non-ASCII byte for the check below.
    const char* text = text_.data();
    std::uint32_t p = pos_;
    unsigned bytes_seen = 0;
    while (p < n_ && (kClasses[static_cast<unsigned char>(text[p])] & kIdChar) != 0)
        bytes_seen |= static_cast<unsigned char>(text[p++]);
    pos_ = p;
    const bool nonascii = bytes_seen >= 0x80;
    if (nonascii && !verify_identifier(start, pos_))
        return;
    emit_here(TokKind::Name, start, nonascii);
}

bool Lexer::verify_identifier(std::uint32_t start, std::uint32_t end) {
    // Decodes the whole run, ASCII characters included, since the rule for the first character
    // differs from the rest. An error points at the offending character, not at the name's start.
    std::uint32_t i = start;
    bool first = true;
    while (i < end) {
        std::uint32_t at = i;
        char32_t cp = decode_utf8(text_, i);
        bool ok = cp != 0xFFFFFFFF &&
                  (first ? (cp == '_' || unicode::is_xid_start(cp)) : unicode::is_xid_continue(cp));
        if (!ok) {
            std::string msg;
            if (cp == 0xFFFFFFFF) {
                msg = "invalid UTF-8 in identifier";
            } else {
                char hex[16];
                // At least four hex digits, so 0xA0 appears as U+00A0. Printable characters are
                // also quoted in the message; others are given by number alone.
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
                msg = unicode::is_printable(cp)
                          ? "invalid character '" + std::string(text_.substr(at, i - at)) + "' (" +
                                hex + ")"
                          : std::string("invalid non-printable character ") + hex;
            }
            fail(std::move(msg), at, line_, line_start_);
            return false;
        }
        first = false;
    }
    return true;
}

// Digits with single underscores between them; pos_ is after a digit.  Fails
// on an underscore that no digit follows.
bool Lexer::decimal_tail() {
    // "1_000" passes. "1__0" and "1_" fail, because the character after an underscore has to be a
    // digit; the error points just past that underscore.
    for (;;) {
        while (is_digit(ch(pos_)))
            ++pos_;
        if (ch(pos_) != '_')
            return true;
        ++pos_;
        if (!is_digit(ch(pos_))) {
            fail_here("invalid decimal literal");
            return false;
        }
    }
}

// A number must not run into a name; a few keywords may follow it directly.
bool Lexer::end_of_number(const char* kind) {
    int c = ch(pos_);
    // Matches the letters after the current one. For "1or x" the call at "o" asks for "r" and then
    // for something that cannot continue a name, so "1orb" is refused.
    auto ahead = [&](const char* s) {
        std::uint32_t k = 0;
        for (; s[k]; ++k)
            if (ch(pos_ + 1 + k) != s[k])
                return false;
        return !has(ch(pos_ + 1 + k), kIdChar); // the whole keyword, not a longer name
    };
    bool keyword = false;
    switch (c) {
    case 'a':
        keyword = ahead("nd");
        break;
    case 'e':
        keyword = ahead("lse");
        break;
    case 'f':
        keyword = ahead("or");
        break;
    case 'i': {
        int c2 = ch(pos_ + 1);
        // Only the second letter is looked at here, enough to tell if, in and is from the suffix
        // of a bad literal.
        keyword = c2 == 'f' || c2 == 'n' || c2 == 's';
        break;
    }
    case 'o':
        keyword = ahead("r");
        break;
    case 'n':
        keyword = ahead("ot");
        break;
    default:
        break;
    }
    if (keyword)
        return true;
    // Characters from 0x80 up pass, and the next round reads them as a name. Letters, digits and
    // "_" in ASCII fail, so "12ab" is an error at "a".
    if (c >= 0 && c < 0x80 && has(c, kIdChar)) {
        fail_here(std::string("invalid ") + kind + " literal");
        return false;
    }
    return true;
}

// After the integer part (pos_ at ".", "e", "j" or the end): fraction,
// exponent and imaginary suffix.
bool Lexer::fraction_and_exponent(std::uint32_t start) {
    (void)start;
    int c = ch(pos_);
    if (c == '.') {
        // Digits after the point are optional: "1." and "1.e5" are both numbers.
        ++pos_;
        if (is_digit(ch(pos_)) && !decimal_tail())
            return false;
        c = ch(pos_);
    }
    if (c == 'e' || c == 'E') {
        // Remembered so the "e" can be given back: in "1else" no digit follows it, and
        // end_of_number() must see the word from its first letter. After a sign there is no way
        // back, so "1e+" fails at once.
        std::uint32_t e_at = pos_;
        ++pos_;
        c = ch(pos_);
        if (c == '+' || c == '-') {
            ++pos_;
            if (!is_digit(ch(pos_))) {
                fail_here("invalid decimal literal");
                return false;
            }
        } else if (!is_digit(c)) {
            // "1e" is the number 1 followed by a name, unless that is the error.
            pos_ = e_at;
            return end_of_number("decimal");
        }
        if (!decimal_tail())
            return false;
        c = ch(pos_);
    }
    if (c == 'j' || c == 'J') {
        ++pos_;
        // Nothing but the end check follows, so the imaginary suffix closes the literal.
        return end_of_number("imaginary");
    }
    return end_of_number("decimal");
}

// Each branch emits only when its helpers return true; on false they have already recorded the
// error. A leading 0 takes the long way, as it may start a base prefix or a run of zeros.
void Lexer::number(std::uint32_t start) {
    int c = ch(pos_);
    if (c == '.') { // ".5"
        if (fraction_and_exponent(start))
            emit_here(TokKind::Number, start);
        return;
    }
    if (c != '0') {
        ++pos_;
        if (decimal_tail() && fraction_and_exponent(start))
            emit_here(TokKind::Number, start);
        return;
    }
    ++pos_;
    c = ch(pos_);
    // Reads a literal after its base letter, with `is_valid` naming the digits allowed. One
    // underscore may stand before a group of digits, the first included: "0x_ff" has one group,
    // and "0x" alone fails for having none.
    auto based = [&](const char* kind, auto is_valid) {
        ++pos_;
        c = ch(pos_);
        do {
            if (c == '_')
                c = ch(++pos_);
            if (!is_valid(c)) {
                if (is_digit(c))
                    fail_here(std::string("invalid digit '") + static_cast<char>(c) + "' in " +
                              kind + " literal");
                else
                    fail_here(std::string("invalid ") + kind + " literal");
                return false;
            }
            do
                c = ch(++pos_);
            while (is_valid(c));
        } while (c == '_');
        // A decimal digit that the base lacks gets its own message: "0b12" reads the 1, stops at 2
        // and names it. Without this test, end_of_number() would reject it with the less exact
        // one.
        if (is_digit(c)) {
            fail_here(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind +
                      " literal");
            return false;
        }
        return end_of_number(kind);
    };
    bool ok;
    if (c == 'x' || c == 'X') {
        // Hex digits are taken greedily, so "0x1for x" is 0x1f followed by the keyword "or".
        ok = based("hexadecimal", [](int d) { return has(d, kHexDigit); });
    } else if (c == 'o' || c == 'O') {
        ok = based("octal", [](int d) { return d >= '0' && d <= '7'; });
    } else if (c == 'b' || c == 'B') {
        ok = based("binary", [](int d) { return d == '0' || d == '1'; });
    } else {
        // Zeros, then maybe other digits: only as the integer part of a float.
        bool nonzero = false;
        for (;;) {
            if (c == '_') {
                c = ch(++pos_);
                if (!is_digit(c)) {
                    fail_here("invalid decimal literal");
                    return;
                }
            }
            if (c != '0')
                break;
            c = ch(++pos_);
        }
        std::uint32_t zeros_end = pos_;
        if (is_digit(c)) {
            nonzero = true;
            if (!decimal_tail())
                return;
            c = ch(pos_);
        }
        // "012.5" and "09e1" are floats and allowed despite the leading zero, so the decision
        // waits until the character after the digits is known. "012" fails, and "00" and "0_0" are
        // plain zeros.
        if (c == '.' || c == 'e' || c == 'E' || c == 'j' || c == 'J') {
            ok = fraction_and_exponent(start);
        } else if (nonzero) {
            fail("leading zeros in decimal integer literals are not permitted", start, line_,
                 line_start_);
            (void)zeros_end;
            return;
        } else {
            ok = end_of_number("decimal");
        }
    }
    if (ok)
        emit_here(TokKind::Number, start);
}

// A string or bytes literal; pos_ is at its first quote.
void Lexer::string(std::uint32_t start, int quote) {
    // Saved now because a triple-quoted string can end many lines further down; both the token and
    // an error refer to the start.
    std::uint32_t start_line = line_, start_line_start = line_start_;
    std::uint32_t start_col = clamp(start) - line_start_;
    int quote_size = 1;
    ++pos_;
    // Two more quotes are needed for a triple. In `""` only one follows, so the size stays 1 and
    // the loop takes that quote as the end.
    if (ch(pos_) == quote && ch(pos_ + 1) == quote) {
        quote_size = 3;
        pos_ += 2;
    }
    int end_quotes = 0;
    // Counts quotes in a row. A triple-quoted string may hold one or two of them, as in
    // `"""a""b"""`, where "b" sets the count back to 0.
    while (end_quotes != quote_size) {
        // The bytes that are no quote, backslash or line break, in one run.
        const std::uint32_t from = pos_;
        while (pos_ < n_ && !is_string_stop(text_[pos_], quote))
            ++pos_;
        if (pos_ != from)
            end_quotes = 0;
        int c = ch(pos_);
        if (c == kEof || (quote_size == 1 && line_end_length(pos_))) {
            const Mode& m = modes_.back();
            // The same quote inside a field most likely closes the f-string early: in `f"{a"` the
            // last quote starts a string that never ends, and the missing "}" is the better thing
            // to report.
            const char* msg = inside_fstring() && m.quote == quote && m.quote_size == quote_size
                                  ? "f-string: expecting '}'"
                              : quote_size == 3 ? "unterminated triple-quoted string literal"
                                                : "unterminated string literal";
            fail(msg, start, start_line, start_line_start);
            return;
        }
        if (c == quote) {
            ++end_quotes;
            ++pos_;
            continue;
        }
        end_quotes = 0;
        if (c == '\\') {
            // Skips the backslash so that take_char() below passes the escaped character unseen:
            // an escaped quote does not close the string, and an escaped line break continues even
            // a single-quoted one. This holds for raw strings as well.
            ++pos_;
            if (ch(pos_) == kEof)
                continue;
        }
        take_char();
    }
    emit(TokKind::String, start, start_line, start_col);
}

void Lexer::fstring_start(std::uint32_t start, int quote, bool raw) {
    // The start is kept in the mode because the end may be missing, and that only shows after many
    // rounds.
    Mode m;
    m.fstring = true;
    m.raw = raw;
    m.quote = static_cast<char>(quote);
    m.quote_size = 1;
    m.start = start;
    m.start_line = line_;
    m.start_line_start = line_start_;
    ++pos_;
    // `f""` keeps size 1: pos_ then stands on the closing quote, which fstring_mode() finds at
    // once.
    if (ch(pos_) == quote && ch(pos_ + 1) == quote) {
        m.quote_size = 3;
        pos_ += 2;
    }
    if (static_cast<int>(modes_.size()) >= kMaxFstringModes) {
        fail("too many nested f-strings", start, line_, line_start_);
        return;
    }
    // May move the stack's elements, so a Mode reference obtained earlier must not be used after
    // this call.
    modes_.push_back(m);
    emit_here(TokKind::FstringStart, start);
}

void Lexer::emit_middle(std::uint32_t start, std::uint32_t start_line, std::uint32_t start_col) {
    // Empty pieces give no token, so two fields side by side have nothing between them.
    if (clamp(pos_) > clamp(start))
        emit(TokKind::FstringMiddle, start, start_line, start_col);
}

// Inside an f-string, outside its fields: literal text, a field's "{", or the end.
void Lexer::fstring_mode() {
    Mode& m = modes_.back();
    std::uint32_t start = pos_, start_line = line_, start_col = clamp(pos_) - line_start_;
    auto open_field = [&]() {
        // Counts up from -1, so depths 0, 1 and 2 are allowed and a fourth level fails. The "{"
        // itself is not taken here: normal mode has to read it so that it lands on the bracket
        // stack.
        ++m.expr_start_depth;
        if (m.expr_start_depth >= kMaxExprNesting) {
            fail_here("f-string: expressions nested too deeply");
            return;
        }
        m.in_expr = true;
    };
    if (ch(pos_) == '{' && ch(pos_ + 1) != '{') {
        open_field();
        return; // the next round lexes the "{" in normal mode
    }
    bool at_end = true;
    // The closing quotes are recognised only at the start of a round, which is why the loop below
    // steps back over them after giving the text in front.
    for (int i = 0; i < m.quote_size; ++i)
        at_end = at_end && ch(pos_ + i) == m.quote;
    if (at_end) {
        pos_ += m.quote_size;
        emit_here(TokKind::FstringEnd, start);
        modes_.pop_back();
        return;
    }
    int end_quotes = 0;
    bool named_escape = false; // inside "\N{...}"
    for (;;) {
        int c = ch(pos_);
        // Both tests are needed: expr_ended is still true after a field closes, but
        // expr_start_depth is then back at -1.
        bool in_spec = m.expr_ended && m.expr_start_depth >= 0;
        bool line_end = line_end_length(pos_) != 0;
        if (c == kEof || (m.quote_size == 1 && line_end)) {
            // A line break inside the format spec of a single-quoted f-string is passed to normal
            // mode, not reported as an unterminated literal.
            if (in_spec && line_end) {
                m.in_expr = true;
                emit_middle(start, start_line, start_col);
                return;
            }
            fail(m.quote_size == 3 ? "unterminated triple-quoted f-string literal"
                                   : "unterminated f-string literal",
                 m.start, m.start_line, m.start_line_start);
            return;
        }
        if (c == m.quote) {
            ++end_quotes;
            ++pos_;
            if (end_quotes == m.quote_size)
                break;
            continue;
        }
        end_quotes = 0;
        if (c == '{') {
            // "{{" is a literal brace outside a spec, and both bytes stay in the middle token. In
            // a spec, "{" opens a nested field even when another follows.
            if (ch(pos_ + 1) != '{' || in_spec) {
                emit_middle(start, start_line, start_col);
                open_field();
                return;
            }
            pos_ += 2;
            named_escape = false;
            continue;
        }
        if (c == '}') {
            // The "}" that closes "\N{...}" is plain text and must not be taken for the end of a
            // field.
            if (named_escape) {
                named_escape = false;
                ++pos_;
                continue;
            }
            // "}}" is a literal brace only outside a spec. In a spec such as that of `f"{
            // {1:2}}"`, or `f"{a:{b}}"`, each "}" closes something. A lone one goes to normal
            // mode, which closes the field or reports it.
            if (ch(pos_ + 1) == '}' && !in_spec) {
                pos_ += 2;
                continue;
            }
            emit_middle(start, start_line, start_col);
            m.in_expr = true; // normal mode meets the "}"
            return;
        }
        if (c == '\\') {
            ++pos_;
            int peek = ch(pos_);
            // A backslash does not escape braces: the next pass treats the brace as usual, so
            // `\{x}` holds a field.
            if (peek == '{' || peek == '}')
                continue;
            if (!m.raw && peek == 'N') {
                ++pos_;
                if (ch(pos_) == '{') {
                    // In a raw f-string "\N" has no meaning, so there the "{" would open a field
                    // instead.
                    named_escape = true;
                    ++pos_;
                }
                continue;
            }
            if (peek == kEof)
                continue;
        }
        take_char();
    }
    // Gives the closing quotes back: the middle token must not contain them, and the next round
    // turns them into FstringEnd.
    pos_ -= m.quote_size;
    emit_middle(start, start_line, start_col);
}

void Lexer::punctuation(std::uint32_t start, int c) {
    Mode& m = modes_.back();
    if ((c == ':' || c == '}' || c == '!' || c == '{') && inside_fstring() &&
        m.expr_start_depth >= 0) {
        // The number of this f-string's brackets around the character: a "{" is not counted yet,
        // while the others stand inside a bracket already counted. In `f"{x[a:b]}"` the colon
        // gives 2 - 1 = 1, not the field's 0, so it stays a slice colon.
        int cursor = m.curly_depth - (c != '{');
        // Only the outermost field changes the flag. A field nested in a format spec leaves it
        // true, so the outer spec is still recognised once the nested one closes.
        if (cursor == 0) {
            if (c == '{')
                m.expr_ended = false;
            else
                m.expr_ended = true;
        }
        // Tested before the two-character operators, so in `f"{x:=5}"` the colon starts a format
        // spec "=5" and is no ":=".
        if (c == ':' && cursor == m.expr_start_depth) {
            m.in_expr = false;
            ++pos_;
            emit_here(TokKind::Colon, start);
            return;
        }
    }
    int c2 = ch(pos_ + 1);
    // The longest operator wins: "**=" is tried before "**", and that before "*".
    TokKind two = two_char_kind(c, c2);
    if (two != TokKind::ErrorChar) {
        TokKind three = three_char_kind(two, ch(pos_ + 2));
        pos_ += three != TokKind::ErrorChar ? 3 : 2;
        emit_here(three != TokKind::ErrorChar ? three : two, start);
        return;
    }
    switch (c) {
    case '(':
    case '[':
    case '{':
        if (level_ >= kMaxLevel) {
            fail_here("too many nested parentheses");
            return;
        }
        // The f-string count goes up along with the shared stack, and both must come down together
        // at the closing bracket.
        parenstack_[level_] = static_cast<char>(c);
        parenline_[level_] = line_;
        ++level_;
        if (inside_fstring())
            ++m.curly_depth;
        break;
    case ')':
    case ']':
    case '}': {
        // Has to come before the stack is used: in `f"{f'}'}"` the inner "}" would otherwise match
        // the "{" of the outer field.
        if (inside_fstring() && m.curly_depth == 0 && c == '}') {
            fail_here("f-string: single '}' is not allowed");
            return;
        }
        if (level_ == 0) {
            fail_here(std::string("unmatched '") + static_cast<char>(c) + "'");
            return;
        }
        --level_;
        int opening = parenstack_[level_];
        if (!((opening == '(' && c == ')') || (opening == '[' && c == ']') ||
              (opening == '{' && c == '}'))) {
            // True when the innermost open bracket is the field's own brace, as in `f"{a)}"`. The
            // closer then has no partner inside the field, and naming it alone is clearer than
            // naming the brace.
            if (inside_fstring() && opening == '{' && m.curly_depth - 1 == m.expr_start_depth) {
                fail_here(std::string("f-string: unmatched '") + static_cast<char>(c) + "'");
                return;
            }
            std::string msg = std::string("closing parenthesis '") + static_cast<char>(c) +
                              "' does not match opening parenthesis '" +
                              static_cast<char>(opening) + "'";
            if (parenline_[level_] != line_)
                msg += " on line " + std::to_string(parenline_[level_]);
            fail_here(std::move(msg));
            return;
        }
        if (inside_fstring()) {
            --m.curly_depth;
            // Tells the field's own "}" from that of a set or dict inside it. In `f"{ {1} }"` the
            // first "}" leaves the count at 1 and the expression goes on; the second brings it to
            // 0, the depint where the field opened, and literal text resumes.
            if (c == '}' && m.curly_depth == m.expr_start_depth) {
                --m.expr_start_depth;
                m.in_expr = false;
            }
        }
        break;
    }
    default:
        break;
    }
    // Control characters stop the lexer, while other unknown ASCII falls through and becomes an
    // ErrorChar token.
    if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        fail_here(std::string("invalid non-printable character U+") + hex);
        return;
    }
    ++pos_;
    emit_here(one_char_kind(c), start);
}

} // namespace

std::optional<LexError> lex_into(std::string_view text, std::vector<LexToken>& out,
                                 const LexOptions& options) {
    // Clearing keeps the vector's capacity, so a caller that lexes many texts can pass the same
    // one again. After an error it still holds the tokens given before it.
    out.clear();
    // Python code runs about one token per five or six bytes: most texts then need no
    // regrowth (capped, as a huge text may well be one comment or string).
    out.reserve(std::min<std::size_t>(text.size() / 5, std::size_t{1} << 20) + 16);
    Lexer lexer(text, out, options);
    return lexer.run();
}

LexResult lex(std::string_view text, const LexOptions& options) {
    LexResult result;
    // Tokens and error are returned side by side, so a failed run still shows how far it got.
    result.error = lex_into(text, result.tokens, options);
    return result;
}

} // namespace vexorin::pylex
