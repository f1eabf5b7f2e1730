// Where the messages of one file that are made outside the tree walk go: the pragma
// messages, the parse phase's findings and the suppression report.
#pragma once

#include <cstdint>
#include <string_view>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex

namespace vexorin {

class LineMessageSink {
  public:
    // Keeps the message when it is enabled at its line; a message a pragma of the file
    // disabled there is noted as suppressed instead.
    virtual void add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                                  std::string_view text) = 0;
    // Notes that a pragma of the file suppressed the message at the line, if one did.
    virtual void note_ignored_message(MsgIndex msg, std::uint32_t line) = 0;

  protected:
    ~LineMessageSink() = default;
};

} // namespace vexorin
