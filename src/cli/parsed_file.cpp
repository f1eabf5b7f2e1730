#include "cli/parsed_file.h"

#include "pyast/lexer.h"

namespace vexorin {

std::vector<LineTokenRecord> line_token_records(const std::vector<pylex::LexToken>& tokens) {
    std::vector<LineTokenRecord> out;
    std::uint32_t previous_line = 0;
    bool first = true;
    for (const pylex::LexToken& t : tokens) {
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::TypeComment:
            out.push_back({t.line, t.start, t.end, LineRecordKind::Comment});
            break;
        case pylex::TokKind::Newline:
        case pylex::TokKind::Nl:
            out.push_back({t.line, 0, 0, LineRecordKind::LineEnd});
            break;
        default:
            if (first || t.line != previous_line)
                out.push_back({t.line, 0, 0, LineRecordKind::FirstToken});
            break;
        }
        first = false;
        previous_line = t.line;
    }
    return out;
}

std::vector<LineTokenRecord> line_token_records(std::string_view text) {
    pylex::LexResult r = pylex::lex(text);
    if (r.error)
        return {};
    return line_token_records(r.tokens);
}

} // namespace vexorin
