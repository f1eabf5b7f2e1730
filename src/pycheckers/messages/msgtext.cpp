// Filling a message template with its argument texts.
#include "pycheckers/messages/msgtext.h"

#include "pyast/pyrepr.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

template <class Args> std::string fill(std::string_view templ, const Args& args) {
    std::string out;
    out.reserve(templ.size() + 32);
    std::size_t next_arg = 0;
    auto arg = [&]() -> std::string_view {
        std::size_t i = next_arg++;
        return i < args.size() ? std::string_view(*(args.begin() + i)) : std::string_view();
    };
    for (std::size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c != '%' || i + 1 == templ.size()) {
            out += c;
            continue;
        }
        char spec = templ[++i];
        switch (spec) {
        case 's':
        case 'd':
            out += arg();
            break;
        case 'r':
            out += python_str_repr(arg());
            break;
        case '%':
            out += '%';
            break;
        default:
            // A multi-byte character after the sign is copied byte by byte, unchanged.
            out += '%';
            out += spec;
            break;
        }
    }
    return out;
}

} // namespace

std::string format_message_text(std::string_view templ, std::span<const std::string> args) {
    return fill(templ, args);
}

std::string format_message_text(std::string_view templ,
                                std::initializer_list<std::string_view> args) {
    return fill(templ, args);
}

std::string MessageArgs::fill(std::string_view templ) const {
    return spanned_ ? vexorin::fill(templ, strings_) : vexorin::fill(templ, list_);
}

std::string message_text(MsgIndex msg, const MessageArgs& args) {
    return args.fill(message_def(msg).text);
}

std::string message_text_shown_as_repr(MsgIndex msg, const MessageArgs& args) {
    std::string templ(message_def(msg).text);
    if (std::size_t at = templ.find("%r"); at != std::string::npos)
        templ.replace(at, 2, "%s");
    return args.fill(templ);
}

} // namespace vexorin
