// Filling a message template with its argument texts.
#include "pycheckers/messages/msgtext.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "pyast/pyrepr.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

// One slot of a template after its "%": the conversion, the hex flags and width, and
// where the slot ends.
struct Slot {
    char conversion = 0;
    bool alternate = false; // "#": a "0x" prefix
    bool zero_pad = false;  // "0": pad with zeros after the sign and prefix
    std::size_t width = 0;
    std::size_t end = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The slot whose text starts at `at`, just after its "%"; none for a sequence that
// stays as written.
std::optional<Slot> parse_slot(std::string_view templ, std::size_t at) {
    if (at < templ.size() && templ[at] == '(') {
        const std::size_t close = templ.find(')', at + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        at = close + 1;
    }
    Slot slot;
    const std::size_t flags_at = at;
    for (; at < templ.size() && (templ[at] == '#' || templ[at] == '0'); ++at)
        (templ[at] == '#' ? slot.alternate : slot.zero_pad) = true;
    for (; at < templ.size() && is_digit(templ[at]); ++at)
        slot.width = slot.width * 10 + static_cast<std::size_t>(templ[at] - '0');
    if (at == templ.size())
        return std::nullopt;
    slot.conversion = templ[at];
    slot.end = at + 1;
    switch (slot.conversion) {
    case 'x':
        return slot;
    case 's':
    case 'd':
    case 'r':
        return at == flags_at ? std::optional<Slot>(slot) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// A decimal integer text in hex as Python's "%x" writes it; a text that is not one
// goes in unchanged.
void append_hex(std::string& out, const Slot& slot, std::string_view decimal) {
    const bool negative = !decimal.empty() && decimal.front() == '-';
    const std::string_view digits = negative ? decimal.substr(1) : decimal;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        out += decimal;
        return;
    }
    char hex[16];
    const std::size_t hex_size =
        static_cast<std::size_t>(std::to_chars(hex, hex + sizeof hex, value, 16).ptr - hex);
    const std::string_view prefix = slot.alternate ? "0x" : "";
    const std::size_t shown = (negative ? 1 : 0) + prefix.size() + hex_size;
    const std::size_t pad = slot.width > shown ? slot.width - shown : 0;
    if (!slot.zero_pad)
        out.append(pad, ' ');
    if (negative)
        out += '-';
    out += prefix;
    if (slot.zero_pad)
        out.append(pad, '0');
    out.append(hex, hex_size);
}

} // namespace

MessageArg as_repr(std::string_view repr) {
    MessageArg arg(repr);
    arg.is_repr = true;
    return arg;
}

std::string format_message_text(std::string_view templ, const MessageArgs& args) {
    std::string out;
    out.reserve(templ.size() + 32);
    std::size_t next_arg = 0;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c != '%' || i + 1 == templ.size()) {
            out += c;
            continue;
        }
        if (templ[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const std::optional<Slot> slot = parse_slot(templ, i + 1);
        if (!slot) {
            // The rest is copied as it comes, a multi-byte character byte by byte.
            out += '%';
            continue;
        }
        i = slot->end - 1;
        const std::optional<MessageArg> arg =
            next_arg < args.size() ? std::optional<MessageArg>(args[next_arg]) : std::nullopt;
        ++next_arg;
        switch (slot->conversion) {
        case 'r':
            out += !arg           ? python_str_repr("")
                   : arg->is_repr ? std::string(arg->text)
                                  : python_str_repr(arg->text);
            break;
        case 'x':
            if (arg)
                append_hex(out, *slot, arg->text);
            break;
        default:
            if (arg)
                out += arg->text;
            break;
        }
    }
    return out;
}

std::string format_message_text(std::string_view templ, std::span<const std::string> args) {
    return format_message_text(templ, MessageArgs(args));
}

std::string message_text(MsgIndex msg, const MessageArgs& args) {
    return format_message_text(message_def(msg).text, args);
}

std::string_view message_template(MsgText text) {
    return MESSAGE_TEXT_TABLE[static_cast<std::size_t>(text)];
}

} // namespace vexorin
