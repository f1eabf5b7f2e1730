#include "cli/parsed_file.h"

#include "pyast/lexer.h"

namespace vexorin {

namespace {

// Calls `emit` with each record of the tokens, in order.
template <class Emit> void for_each_record(const std::vector<pylex::LexToken>& tokens, Emit emit) {
    std::uint32_t previous_line = 0;
    bool first = true;
    for (const pylex::LexToken& t : tokens) {
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::TypeComment:
            emit(LineTokenRecord{t.line, t.start, t.end, LineRecordKind::Comment});
            break;
        case pylex::TokKind::Newline:
        case pylex::TokKind::Nl:
            emit(LineTokenRecord{t.line, 0, 0, LineRecordKind::LineEnd});
            break;
        default:
            if (first || t.line != previous_line)
                emit(LineTokenRecord{t.line, 0, 0, LineRecordKind::FirstToken});
            break;
        }
        first = false;
        previous_line = t.line;
    }
}

} // namespace

// The records live as long as the run: counted first, so that none is over-allocated.
std::vector<LineTokenRecord> line_token_records(const std::vector<pylex::LexToken>& tokens) {
    std::size_t count = 0;
    for_each_record(tokens, [&](const LineTokenRecord&) { ++count; });
    std::vector<LineTokenRecord> out;
    out.reserve(count);
    for_each_record(tokens, [&](const LineTokenRecord& r) { out.push_back(r); });
    return out;
}

std::vector<LineTokenRecord> line_token_records(std::string_view text) {
    pylex::LexResult r = pylex::lex(text);
    if (r.error)
        return {};
    return line_token_records(r.tokens);
}

} // namespace vexorin
