#include "pyast/parse_tokens.h"

#include "pyast/lexer.h"

namespace vexorin::pyast {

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
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::Nl:
            continue;
        case pylex::TokKind::EndMarker:
            k = PTok::End;
            break;
        case pylex::TokKind::Name:
            k = PTok::Name;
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
        }
        out.tokens.push_back({k, t.start, t.end});
    }
    if (out.tokens.empty() || out.tokens.back().kind != PTok::End)
        out.tokens.push_back({PTok::End, static_cast<std::uint32_t>(text.size()),
                              static_cast<std::uint32_t>(text.size())});
    return out;
}

} // namespace vexorin::pyast
