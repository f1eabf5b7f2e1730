// Where the messages of one file go while it is checked: each passes when it is enabled
// at its line, else a pragma's suppression of it is noted, and leaves labelled with the
// module and path it is reported under, by the one message door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/messages/file_pragmas.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/line_sink.h"
#include "pycheckers/messages/message_sink.h"

namespace vexorin {

class ModuleGraph;

class FileMessageSink final : public LineMessageSink {
  public:
    // The file's own messages are reported under `module_label`, the file item's name,
    // and `display_path`; those that pass go to `out`.
    FileMessageSink(const RunStates& run_states, const FileMessageState& file,
                    std::string module_label, std::string display_path, MessageSink& out);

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

    SuppressedMessages& suppressed() { return suppressed_; }

  private:
    // Whether the message is enabled at its line; a pragma's suppression of it is
    // noted when it is not.
    bool passes(MsgIndex msg, std::uint32_t line);
    MessageOrigin own_origin() const { return {module_label_, display_path_}; }

    const RunStates& run_states_;
    const FileMessageState& file_;
    std::string module_label_;
    std::string init_stripped_label_; // the label without a trailing ".__init__"
    std::string display_path_;
    SuppressedMessages suppressed_;
    MessageSink& out_;
};

} // namespace vexorin
