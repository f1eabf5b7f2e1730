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

// A comment of the text, with what the pragma scan needs to know of the lines before it.
struct PragmaComment {
    std::uint32_t line = 0;  // 1-based line of the comment
    std::uint32_t start = 0; // byte offsets of the comment in the text
    std::uint32_t end = 0;
    // The first line a pragma in the comment governs: the comment's own line, or the one
    // before it when the last earlier line with tokens, other than the text's first such
    // line, was not ended by a line break token (the comment's line continues it).
    std::uint32_t from_line = 0;
    bool operator==(const PragmaComment&) const = default;
};

// The comments of a lexed text, in order.
std::vector<PragmaComment> pragma_comments(const std::vector<pylex::LexToken>& tokens);
// The same over a text lexed here; empty when the text does not lex.
std::vector<PragmaComment> pragma_comments(std::string_view text);
// The comments of `text` that hold a pragma, their texts appended to `texts` and their
// offsets moved into it: the pragma scan reads nothing else of the text, so the text
// itself need not be kept for it.
std::vector<PragmaComment> pragma_candidates(std::string_view text,
                                             const std::vector<PragmaComment>& comments,
                                             std::string& texts);

struct ParsedFile {
    SharedTree tree; // set once parsed; empty once the file is released
    // The decoded text: kept only when duplicate-code detection reads it (see `similarity`).
    std::string text;
    std::string comment_text;            // the texts of `comments`, which they point into
    std::vector<PragmaComment> comments; // the comments that hold a pragma
    std::string path;                    // absolute
    std::vector<UnicodeFinding> unicode_findings;
    std::vector<RawMessage> format_messages;
    std::vector<FixmeNote> fixme_notes;
    RefactoringTokenFacts refactoring_facts;
    std::vector<RawMessage> string_messages;
    StringTokenMap string_tokens;
    // Duplicate-code detection splits the text into lines when it checks the file. Its
    // text is the file's with the line breaks as written: `text` itself unless `own`
    // holds another (a file with "\r" line breaks; empty when it does not decode).
    struct SimilarityText {
        std::optional<std::string> own;
    };
    std::optional<SimilarityText> similarity; // only when the checker is on
    // The file's bytes, kept only when its tree is too deep for phase 2 as it is: the
    // syntax oracle judges them before phase 2.
    std::optional<std::string> oracle_source;
};

} // namespace vexorin
