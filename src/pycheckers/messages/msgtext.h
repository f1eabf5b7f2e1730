// Message texts: a message's template from the table filled with its arguments.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex

namespace vexorin {

// The argument texts of a message: a braced list of views, or a span of strings.
class MessageArgs {
  public:
    MessageArgs() = default;
    MessageArgs(std::initializer_list<std::string_view> list) : list_(list) {}
    MessageArgs(std::span<const std::string> strings) : strings_(strings), spanned_(true) {}

    // The template filled with these arguments (see format_message_text).
    std::string fill(std::string_view templ) const;

  private:
    std::initializer_list<std::string_view> list_;
    std::span<const std::string> strings_;
    bool spanned_ = false;
};

// A message template filled with argument texts: "%s" and "%d" insert the next
// argument (nothing once they run out), "%r" its Python repr ('' once they run out),
// "%%" one percent sign; any other "%" sequence, "%(" included, stays as written.
std::string format_message_text(std::string_view templ, std::span<const std::string> args);
std::string format_message_text(std::string_view templ,
                                std::initializer_list<std::string_view> args);
// The message's own template from the table, filled with the arguments.
std::string message_text(MsgIndex msg, const MessageArgs& args = {});
// The same, but the template's first "%r" takes its argument as given: for an argument
// that already is what Python's repr would show (a constant's source text, a number, a
// repr built from code points that have no UTF-8 text).
std::string message_text_shown_as_repr(MsgIndex msg, const MessageArgs& args);

} // namespace vexorin
