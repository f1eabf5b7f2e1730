// Phase 2 for one file: its pragmas become its message state, the parse phase's
// messages are replayed, the tree is walked by the checkers, and the suppression
// report is added; every message passes the same enabled-at-line test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/message_list.h"
#include "cli/parsed_file.h"
#include "cli/report.h"
#include "pycheckers/messages/file_pragmas.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/line_sink.h"
#include "pycheckers/messages/msgids.h"
#include "pycheckers/walk/entry.h"

namespace vexorin {

struct FileItem;
class RunStates;
struct SyntaxOracle;

// The text with its first occurrence of `prefix` removed (unchanged for an empty
// prefix): how a path is shown once the run's path prefix is taken off.
std::string strip_prefix_once(std::string_view text, std::string_view prefix);

// Adds one to the counter of the message id's category (info for anything else).
void count_message_category(MessageCounts& counts, std::string_view msgid);

struct FileResult {
    MessageList messages; // in the order kept
    MessageCounts counts;
    std::uint64_t statements = 0;
    std::uint8_t primary = 1; // 0: a result of the worker's own end-of-run reports
};

// Adds a message that no message state is asked about to the result, and counts it.
void keep_message(FileResult& result, std::string_view module, std::string_view path,
                  std::string_view text, MsgIndex msg, std::uint64_t line, std::int64_t column);

// Where the messages of one file go, and the queries over its message state.
class FileMessageSink final : public LineMessageSink {
  public:
    FileMessageSink(const RunStates& run_states, const FileMessageState& file,
                    std::string module_label, std::string display_path);

    // The per-file check's own messages (no node).
    void add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                          std::string_view text) override;
    // A checker's message.  A record of another module than `current` is reported
    // under that module's name and its path without the first `path_prefix`.
    void message_sink(MessageRecord record, const ModuleGraph& graph, ModId current,
                      std::string_view path_prefix);
    bool message_enabled(MsgIndex msg) const;
    bool message_enabled_at_line(MsgIndex msg, std::uint32_t line) const;
    void note_ignored_message(MsgIndex msg, std::uint32_t line) override;
    // Keeps a message that no state is asked about.
    void keep(MsgIndex msg, std::uint32_t line, std::int64_t column, std::string_view text);

    const RunStates& run_states() const { return run_states_; }
    const FileMessageState& file() const { return file_; }
    SuppressedMessages& suppressed() { return suppressed_; }
    FileResult& result() { return result_; }

  private:
    void accept(MsgIndex i, std::string_view module, std::string_view path, std::string_view text,
                std::uint32_t line, std::int64_t column);

    const RunStates& run_states_;
    const FileMessageState& file_;
    std::string module_label_;
    std::string init_stripped_label_; // the label without a trailing ".__init__"
    std::string display_path_;
    SuppressedMessages suppressed_;
    FileResult result_;
};

// The number of statements (and except handlers) below the module node.
std::uint64_t count_statements(const Tree& tree);

// Registers the parsed tree as the file's module, finished, when no phase of the run
// has built it.
ModId register_parsed_module(ModuleGraph& graph, const FileItem& item, const ParsedFile& parsed);

// Checks one file.  `mod_id` is the module that phase 1 built for it; without one,
// the parsed tree is registered here (`register_parsed_module`) and walked.
FileResult check_file(const FileItem& item, const ParsedFile& parsed, const RunStates& run_states,
                      std::string_view path_prefix, const CheckerGates& gates, ModuleGraph& graph,
                      std::optional<ModId> mod_id, CheckerSet& checkers, SyntaxOracle& oracle,
                      PragmaLines& pragma_lines);

} // namespace vexorin
