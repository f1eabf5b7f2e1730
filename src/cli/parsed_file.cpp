#include "cli/parsed_file.h"

#include "pyast/lexer.h"
#include "pycheckers/messages/pragma.h"

namespace vexorin {

namespace {

enum class TokenFact : std::uint8_t { FirstToken, LineEnd, Comment };

// Calls `emit` with each fact of the tokens the pragma scan reads, in order: a comment,
// a line break token, or the first other token of a line.
template <class Emit> void for_each_fact(const std::vector<pylex::LexToken>& tokens, Emit emit) {
    std::uint32_t previous_line = 0;
    bool first = true;
    for (const pylex::LexToken& t : tokens) {
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::TypeComment:
            emit(TokenFact::Comment, t);
            break;
        case pylex::TokKind::Newline:
        case pylex::TokKind::Nl:
            emit(TokenFact::LineEnd, t);
            break;
        default:
            if (first || t.line != previous_line)
                emit(TokenFact::FirstToken, t);
            break;
        }
        first = false;
        previous_line = t.line;
    }
}

} // namespace

// Only the comments are kept for the run; whether the line before a comment was ended by
// a line break token is settled here, over the facts in order.
std::vector<PragmaComment> pragma_comments(const std::vector<pylex::LexToken>& tokens) {
    std::vector<PragmaComment> out;
    std::uint32_t previous_line = 0;
    bool previous_ended = true, current_ended = true;
    for_each_fact(tokens, [&](TokenFact fact, const pylex::LexToken& t) {
        if (previous_line != 0 && t.line != previous_line) {
            previous_ended = current_ended;
            current_ended = false;
        }
        if (fact == TokenFact::LineEnd)
            current_ended = true;
        previous_line = t.line;
        if (fact == TokenFact::Comment)
            out.push_back({t.line, t.start, t.end, previous_ended ? t.line : t.line - 1});
    });
    out.shrink_to_fit();
    return out;
}

std::vector<PragmaComment> pragma_comments(std::string_view text) {
    pylex::LexResult r = pylex::lex(text);
    if (r.error)
        return {};
    return pragma_comments(r.tokens);
}

std::vector<PragmaComment> pragma_candidates(std::string_view text,
                                             const std::vector<PragmaComment>& comments,
                                             std::string& texts) {
    std::vector<PragmaComment> out;
    for (const PragmaComment& c : comments) {
        std::string_view comment = text.substr(c.start, c.end - c.start);
        if (!find_pragma(comment))
            continue;
        PragmaComment kept = c;
        kept.start = static_cast<std::uint32_t>(texts.size());
        texts.append(comment);
        kept.end = static_cast<std::uint32_t>(texts.size());
        out.push_back(kept);
    }
    return out;
}

} // namespace vexorin
