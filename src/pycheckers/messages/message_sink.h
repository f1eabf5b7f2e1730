// The one door by which a message leaves the checks for the report.  The checker
// walk, a file's own messages, the end-of-run reports and the failures of whole files
// all hand their messages over here, placed and labelled and named by their index;
// what keeps them counts them by their category.
#pragma once

#include <cstdint>
#include <string_view>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex

namespace vexorin {

// What a message is reported under: the module that heads it and the path on its line.
struct MessageOrigin {
    std::string_view module;
    std::string_view path;
};

class MessageSink {
  public:
    // A message that passed every test of its maker; a line of 0 is reported as 1.
    virtual void accept(MsgIndex msg, MessageOrigin origin, std::int64_t line, std::int64_t column,
                        std::string_view text) = 0;

  protected:
    ~MessageSink() = default;
};

} // namespace vexorin
