// What the parse phase keeps of one file for phase 2: its tree, its text, the token
// facts of the pragma scan and the findings of the raw-line and token checkers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyast/tree.h"

#include "pycheckers/messages/raw_message.h"
#include "pycheckers/parse_phase/notes.h"
#include "pycheckers/parse_phase/trailing_comma.h"
#include "pycheckers/parse_phase/unicode.h"
#include "pycheckers/strings/constants.h"

namespace vexorin {

namespace pylex {
struct LexToken;
}

enum class LineRecordKind : std::uint8_t { FirstToken = 0, LineEnd = 1, Comment = 2 };

// One fact of the token stream that the pragma scan reads.
struct LineTokenRecord {
    std::uint32_t line = 0;          // 1-based line of the token's start
    std::uint32_t comment_start = 0; // byte offsets of a comment; 0 and 0 otherwise
    std::uint32_t comment_end = 0;
    LineRecordKind kind = LineRecordKind::FirstToken;
    bool operator==(const LineTokenRecord&) const = default;
};

// The records of a lexed text: a Comment record per comment, a LineEnd record per
// line break token, and a FirstToken record for the first other token of a line.
std::vector<LineTokenRecord> line_token_records(const std::vector<pylex::LexToken>& tokens);
// The same over a text lexed here; empty when the text does not lex.
std::vector<LineTokenRecord> line_token_records(std::string_view text);

struct ParsedFile {
    Tree tree;
    std::string text; // the decoded text the line records point into
    std::vector<LineTokenRecord> line_records;
    std::string path; // absolute
    std::vector<UnicodeFinding> unicode_findings;
    std::vector<RawMessage> format_messages;
    std::vector<FixmeNote> fixme_notes;
    RefactoringTokenFacts refactoring_facts;
    std::vector<RawMessage> string_messages;
    StringTokenMap string_tokens;
    std::optional<SourceLines> similarity_lines;
};

} // namespace vexorin
