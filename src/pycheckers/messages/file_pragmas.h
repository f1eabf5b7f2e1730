// A file's inline pragmas, from its comments to its message state: which comments hold
// one, what they switch on or off line by line and the messages they give rise to, and
// the report, once the file is checked, of the suppressions that served or did not.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/line_sink.h"
#include "pycheckers/messages/pragma.h"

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

// Reads the pragmas of the comments (their texts in `comment_text`) into the file's
// message state, adding the pragma messages to the sink and noting in `pragma_lines`
// the line of each message name a pragma gives; false when a pragma skips the rest of
// the file.
bool scan_pragmas(std::span<const PragmaComment> comments, std::string_view comment_text,
                  FileMessageState& file, LineMessageSink& sink, PragmaLines& pragma_lines);

// (message, pragma line) -> the lines on which that pragma suppressed the message.
using SuppressedMessages =
    tsl::ordered_map<std::pair<MsgIndex, std::uint32_t>, std::set<std::uint32_t>, MsgLineKeyHash>;

// Notes a message disabled at a line by a pragma of the file (nothing otherwise).
void record_suppressed_message(SuppressedMessages& record, const FileMessageState& file, MsgIndex i,
                               std::uint32_t line);

// Adds the useless-suppression report, then the suppressed-message report, of the file.
void add_suppression_report(LineMessageSink& sink, const FileMessageState& file,
                            const SuppressedMessages& suppressed);

} // namespace vexorin
