// Message texts: a message's template from the table filled with its arguments.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex, MsgText

namespace vexorin {

// One argument text of a message.  A quoting slot ("%r") shows the Python repr of the
// text, unless the text already is that repr: a constant's source text, a number shown
// bare, a repr built from code points that have no UTF-8 text.
struct MessageArg {
    MessageArg(std::string_view t) : text(t) {}
    MessageArg(const std::string& t) : text(t) {}
    MessageArg(const char* t) : text(t) {}

    std::string_view text;
    bool is_repr = false;
};

// An argument that a quoting slot takes as given.
MessageArg as_repr(std::string_view repr);

// The argument texts of a message: a braced list, or a span of strings.
class MessageArgs {
  public:
    MessageArgs() = default;
    MessageArgs(std::initializer_list<MessageArg> list) : list_(list) {}
    MessageArgs(std::span<const std::string> strings) : strings_(strings), spanned_(true) {}

    std::size_t size() const { return spanned_ ? strings_.size() : list_.size(); }
    // The argument at a position below size().
    MessageArg operator[](std::size_t i) const {
        return spanned_ ? MessageArg(strings_[i]) : *(list_.begin() + i);
    }

  private:
    std::initializer_list<MessageArg> list_;
    std::span<const std::string> strings_;
    bool spanned_ = false;
};

// A message template filled with argument texts, each slot taking the next argument
// (nothing once they run out):
//   "%s", "%d"  the text;
//   "%r"        its Python repr ('' once they run out);
//   "%x"        a decimal integer text in hex, as Python writes it, with the flags "#"
//               (a "0x" prefix) and "0" (zero padding) and a width ("%#02x");
//   "%(name)s"  a named slot, filled in order like the others (no template names one
//               field twice);
//   "%%"        one percent sign.
// Any other "%" sequence, flags or a width on "%s", "%d" or "%r" included, stays as
// written.
std::string format_message_text(std::string_view templ, const MessageArgs& args);
std::string format_message_text(std::string_view templ, std::span<const std::string> args);
// The message's own template from the table, filled with the arguments.
std::string message_text(MsgIndex msg, const MessageArgs& args = {});
// A named template of the data file that some message shows in place of its own.
std::string_view message_template(MsgText text);

} // namespace vexorin
