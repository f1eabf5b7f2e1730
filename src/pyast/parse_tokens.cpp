/*
 * Turns the lexer's tokens into the shorter stream the parser reads, dropping comments and
 * non-logical newlines and numbering the names that are grammar words. The overload given only the
 * text runs the lexer, then hands its tokens to the other overload, which does the conversion. A
 * lexer error ends the work before that step, so the result then holds a message and an offset but
 * no tokens. Ranges stay byte offsets into the text, which must therefore be the text that was
 * lexed.
 */
#include "pyast/parse_tokens.h"

#include <array>

#include "pyast/lexer.h"

namespace vexorin::pyast {

namespace {

// The grammar words by first byte, so that a name meets at most the few words that
// begin as it does.
struct WordsByFirstByte {
    std::array<std::array<std::uint8_t, 6>, 128> words{};
    std::array<std::uint8_t, 128> counts{};
};
constexpr WordsByFirstByte kWordsByFirstByte = [] {
    WordsByFirstByte t;
    for (std::size_t i = 0; i < std::size(kGrammarWords); ++i) {
        const auto first = static_cast<unsigned char>(kGrammarWords[i][0]);
        // At most six words may share a first byte, and 'a' already has five. A seventh would
        // index past the inner array, which stops the constant evaluation and so the build.
        t.words[first][t.counts[first]++] = static_cast<std::uint8_t>(i);
    }
    return t;
}();

// Inline in the token loop: every Name token is classified.
inline std::uint8_t word_code(std::string_view name) {
    // The longest grammar words, such as "continue", have 8 letters; a longer one would need a
    // higher limit here.
    if (name.empty() || name.size() > 8)
        return 0;
    const auto first = static_cast<unsigned char>(name[0]);
    if (first >= 128)
        return 0;
    for (std::uint8_t k = 0; k < kWordsByFirstByte.counts[first]; ++k) {
        const std::uint8_t i = kWordsByFirstByte.words[first][k];
        // One above the index leaves 0 free for ordinary names: "as" is at index 4 and gets code
        // 5.
        if (kGrammarWords[i] == name)
            return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}

} // namespace

std::uint8_t grammar_word_code(std::string_view name) {
    return word_code(name);
}

ParserTokens parser_tokens(std::string_view text, bool type_comments) {
    ParserTokens out;
    pylex::LexOptions opts;
    opts.type_comments = type_comments;
    pylex::LexResult lexed = pylex::lex(text, opts);
    if (lexed.error) {
        out.failed = true;
        out.message = lexed.error->message;
        out.error_offset = lexed.error->offset;
        return out;
    }
    return parser_tokens(text, lexed.tokens, type_comments);
}

ParserTokens parser_tokens(std::string_view text, const std::vector<pylex::LexToken>& lexed,
                           bool type_comments) {
    ParserTokens out;
    out.tokens.reserve(lexed.size());
    for (const auto& t : lexed) {
        PTok k;
        std::uint8_t code = 0;
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::Nl:
            continue;
        case pylex::TokKind::EndMarker:
            k = PTok::End;
            break;
        case pylex::TokKind::Name:
            k = PTok::Name;
            code = word_code(text.substr(t.start, t.end - t.start));
            break;
        case pylex::TokKind::Number:
            k = PTok::Number;
            break;
        case pylex::TokKind::String:
            k = PTok::String;
            break;
        case pylex::TokKind::FstringStart:
            k = PTok::FStart;
            break;
        case pylex::TokKind::FstringMiddle:
            k = PTok::FMiddle;
            break;
        case pylex::TokKind::FstringEnd:
            k = PTok::FEnd;
            break;
        case pylex::TokKind::Newline:
            k = PTok::Newline;
            break;
        case pylex::TokKind::Indent:
            k = PTok::Indent;
            break;
        case pylex::TokKind::Dedent:
            k = PTok::Dedent;
            break;
        case pylex::TokKind::TypeComment:
            if (!type_comments)
                continue;
            k = PTok::TypeComment;
            break;
        default:
            k = PTok::Op;
            // All operators share PTok::Op, so the lexer's kind is what tells them apart.
            code = static_cast<std::uint8_t>(t.kind);
        }
        out.tokens.push_back({k, code, t.non_ascii, t.start, t.end});
    }
    // Guarantees the closing End token even when the lexer's list is empty or stops early; it is
    // an empty range at the end of the text.
    if (out.tokens.empty() || out.tokens.back().kind != PTok::End)
        out.tokens.push_back({PTok::End, 0, false, static_cast<std::uint32_t>(text.size()),
                              static_cast<std::uint32_t>(text.size())});
    return out;
}

} // namespace vexorin::pyast
