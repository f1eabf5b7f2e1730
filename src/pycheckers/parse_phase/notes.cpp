/*
 * Reports comments whose first word after the hash and white space is a note word.
 * check_fixme_comments walks the tokens in order; for each comment it finds the word, then
 * requires a colon, white space or the comment's end behind it. Lengths and offsets inside a
 * comment are in bytes, while the reported column counts characters.
 */
#include "pycheckers/parse_phase/notes.h"

#include <array>
#include <optional>
#include <utility>

#include "pyast/pytok.h"
#include "pyast/unicode.h"
#include "pycheckers/parse_phase/raw_text.h"

namespace vexorin {
namespace {

constexpr std::array<std::string_view, 3> NOTE_WORDS = {"FIXME", "XXX", "TODO"};

// The length in bytes of the note word matched at `pos`, or 0.
std::size_t match_note_word(std::string_view comment, std::size_t pos) {
    for (std::string_view word : NOTE_WORDS) {
        std::size_t at = pos;
        bool ok = true;
        for (char letter : word) {
            if (at >= comment.size()) {
                ok = false;
                break;
            }
            unicode::Utf8Char c = unicode::decode_utf8(comment, at);
            if (!note_letter_matches(c.cp, letter)) {
                ok = false;
                break;
            }
            at += c.len;
        }
        if (ok)
            return at - pos;
    }
    return 0;
}

// Where the note word starts after "#" and white space, with its length.
std::optional<std::pair<std::size_t, std::size_t>> find_note_word(std::string_view comment) {
    if (comment.empty() || comment[0] != '#')
        return std::nullopt;
    const std::size_t pos = skip_py_space(comment, 1);
    if (std::size_t len = match_note_word(comment, pos))
        return std::pair{pos, len};
    return std::nullopt;
}

bool ends_note_word(std::string_view rest) {
    if (rest.empty())
        return true;
    char32_t cp = unicode::decode_utf8(rest, 0).cp;
    return cp == ':' || unicode::is_space(cp);
}

} // namespace

bool note_letter_matches(char32_t cp, char letter) {
    const auto upper = static_cast<char32_t>(static_cast<unsigned char>(letter));
    if (cp == upper || cp == upper + 32)
        return true;
    // Python's re also folds the dotted capital and the dotless small i onto i.
    return letter == 'I' && (cp == 0x130 || cp == 0x131);
}

void check_fixme_comments(std::string_view text, const TokenStream& tokens,
                          const FixmeNoteSink& note_sink) {
    for (std::size_t i = 0; i < tokens.tokens.size(); ++i) {
        const Token& t = tokens.tokens[i];
        if (t.kind != TokenKind::Comment)
            continue;
        std::string_view comment = text.substr(t.start, t.end - t.start);
        auto word = find_note_word(comment);
        if (!word || !ends_note_word(comment.substr(word->first + word->second)))
            continue;
        note_sink(FixmeNote{std::string(comment.substr(word->first)),
                            std::uint64_t{token_char_column(tokens, text, i)} + 1, t.line});
    }
}

} // namespace vexorin
