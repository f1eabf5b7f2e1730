// The message definitions, their lookup maps and the resolution of message
// names (ids, symbols, old names, categories, checker names, "all").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pycheckers/messages/msgids.h" // generated: MsgIndex, kMessageCount, msg::invalid_name ...

namespace vexorin {

enum class MessageScope : std::uint8_t { Line = 0, Node = 1 };

struct OldName {
    std::string_view msgid;
    std::string_view symbol;
};

// A message's category, named by its id's first letter.
enum class MessageCategory : std::uint8_t { Info, Convention, Refactor, Warning, Error, Fatal };

// "all" expands the categories in this order.
inline constexpr MessageCategory ALL_CATEGORIES[] = {
    MessageCategory::Info,    MessageCategory::Convention, MessageCategory::Refactor,
    MessageCategory::Warning, MessageCategory::Error,      MessageCategory::Fatal};

// The exit-code bit of a message's category (info has none).
constexpr std::uint32_t category_exit_bit(MessageCategory category) {
    switch (category) {
    case MessageCategory::Fatal:
        return 1;
    case MessageCategory::Error:
        return 2;
    case MessageCategory::Warning:
        return 4;
    case MessageCategory::Refactor:
        return 8;
    case MessageCategory::Convention:
        return 16;
    case MessageCategory::Info:
        break;
    }
    return 0;
}

// What the run's parts ask of a message beside its text (see data/gen/messages.txt).
struct MessageFlags {
    bool default_off : 1 = false;   // off unless enabled
    bool spared_by_all : 1 = false; // disabling "all" leaves it on
    bool unicode : 1 = false;       // of the Unicode checker, which reads a file's bytes
    bool string_tokens : 1 = false; // of the string checks that read a file's tokens
    bool module_end : 1 = false;    // of the unused-name checks at the end of a module
    bool end_of_run : 1 = false;    // reported at the end of the run
    bool operator==(const MessageFlags&) const = default;
};

struct MessageDef {
    std::string_view msgid;  // "W0611"
    std::string_view symbol; // "unused-import"
    std::string_view text;   // printf-style template, may hold line feeds
    std::span<const OldName> old_names;
    std::uint8_t kept_in_errors_only; // 1: still reported by an errors-only run
    MessageScope scope;
    MessageCategory category;
    MessageFlags flags;
};

struct CheckerMessages {
    std::string_view name;
    std::span<const MsgIndex> messages; // ascending
};

struct RemovedMessage {
    std::string_view msgid;
    std::string_view symbol;
    std::string_view reference;
};

// Rows sorted by msgid; index i is MsgIndex i.
extern const MessageDef MESSAGE_TABLE[kMessageCount];
extern const CheckerMessages CHECKER_MESSAGE_TABLE[kCheckerCount];
extern const RemovedMessage REMOVED_MESSAGE_TABLE[kRemovedCount];
// The one message that moved to an optional extension (its id, symbol, reference).
extern const RemovedMessage MOVED_MESSAGE;
// The ids the program's sources name, sorted: the messages it can emit.  Generated
// at build time from the code, so it follows the checkers as they change.
extern const std::span<const std::string_view> EMITTED_MESSAGE_IDS;

inline const MessageDef& message_def(MsgIndex i) {
    return MESSAGE_TABLE[i];
}

// The messages whose flags `pick` accepts, in table order.
template <class Pick> std::vector<MsgIndex> flagged_messages(Pick pick) {
    std::vector<MsgIndex> out;
    for (std::size_t i = 0; i < kMessageCount; ++i)
        if (pick(MESSAGE_TABLE[i].flags))
            out.push_back(static_cast<MsgIndex>(i));
    return out;
}

// The category an upper-case letter names ("C" convention, ...), or nothing.
std::optional<MessageCategory> category_of_letter(char letter);

// Some code of the program names the message, itself or through a flag of its row
// (the build-time scan lists both), so it can be emitted.
bool is_emitted_message(MsgIndex i);

// The lookup maps over MESSAGE_TABLE: built once, on first use from any
// thread, and read without locks afterwards.  Keys compare byte for byte.
struct MessageMaps {
    std::unordered_map<std::string_view, MsgIndex> by_msgid;
    std::unordered_map<std::string_view, MsgIndex> by_symbol;
    std::unordered_map<std::string_view, std::vector<MsgIndex>> old_msgid_targets;
    std::unordered_map<std::string_view, std::string_view> old_msgid_symbol;
    std::unordered_map<std::string_view, std::string_view> old_symbol_msgid;
};

const MessageMaps& message_maps();

// The row with exactly this id, or nothing.
std::optional<MsgIndex> get_msgid_index(std::string_view msgid);
// The row with exactly this id; an unknown id ends the process (internal error).
MsgIndex msgid_index_or_die(std::string_view msgid);

// What one message name or spec stands for.
struct SpecRemoved {
    std::string notice;
};
struct SpecMoved {
    std::string notice;
};
struct SpecUnknown {};
struct SpecFound {
    std::vector<MsgIndex> messages;
};
using MessageSpecResult = std::variant<SpecRemoved, SpecMoved, SpecUnknown, SpecFound>;

// The notice of a Removed or MovedToExtension result, or nothing.
const std::string* useless_notice(const MessageSpecResult& r);

// The message about a name that did not resolve: R0022 for a removed or moved
// message, W0012 for an unknown one, worded after the option or pragma keyword it
// came with.  Only for results that are not SpecFound.
struct MessageNameProblem {
    MsgIndex msg;
    std::string text;
};
MessageNameProblem message_name_problem(std::string_view option, std::string_view name,
                                        const MessageSpecResult& r);

// One message name: id (any case of the first letter), symbol or old name.
MessageSpecResult resolve_message_name(std::string_view name);
// Any accepted form; `enable` matters only for "all".
MessageSpecResult expand_message_spec(std::string_view name, bool enable);
// False for the messages that disabling "all" leaves alone.
bool all_may_disable(MsgIndex i);

} // namespace vexorin
