/*
 * Turns what a user writes for a message into indexes of MESSAGE_TABLE, or into the reason why
 * there are none. expand_message_spec tries the group forms first (a category letter, "all", a
 * checker name, an "rp" name) and leaves the rest to resolve_message_name, which picks the id or
 * the symbol lookup by the shape of the name. Both lookups use the maps that message_maps() builds
 * once from the table, then the removed and moved messages. message_name_problem words the message
 * for a name that failed.
 */
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"

#include "pyast/unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <utf8proc.h>

namespace vexorin {

namespace {

// The keys are views of the table's own strings, so nothing is copied. Several rows may list the
// same old id: old_msgid_targets then gathers them all in table order, while the two maps between
// old ids and old symbols keep the last pair written.
MessageMaps build_message_maps() {
    MessageMaps maps;
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        const MessageDef& def = MESSAGE_TABLE[i];
        auto index = static_cast<MsgIndex>(i);
        maps.by_msgid.emplace(def.msgid, index);
        maps.by_symbol.emplace(def.symbol, index);
        for (const OldName& old : def.old_names) {
            maps.old_msgid_targets[old.msgid].push_back(index);
            maps.old_msgid_symbol[old.msgid] = old.symbol;
            maps.old_symbol_msgid[old.symbol] = old.msgid;
        }
    }
    return maps;
}

// The code points of `text`; a byte that starts no valid sequence counts as one.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // utf8proc_iterate returns a negative value for an invalid sequence. Stepping one byte
        // keeps the loop moving and lets decoding resume at the next valid character.
        if (n <= 0) {
            cp = 0xFFFD;
            n = 1;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

using unicode::append_utf8;

// Python's str.lower() as far as it can matter here: simple mappings, plus the
// one unconditional multi-character lower-case mapping (U+0130).
std::string python_lower(std::string_view text) {
    std::string out;
    for (char32_t cp : code_points(text)) {
        if (cp == 0x130) {
            // The result is "i" followed by the combining dot above, U+0307, in UTF-8;
            // utf8proc_tolower can return only a single code point.
            out += "i\xcc\x87";
            continue;
        }
        append_utf8(out,
                    static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

// True for any first character followed by one or more ASCII digits: "w0611" passes, while "w" and
// "w06x" do not. The first character is not checked, as a wrong one simply fails the id lookup.
bool looks_like_msgid(const std::vector<char32_t>& cps) {
    return cps.size() >= 2 &&
           std::all_of(cps.begin() + 1, cps.end(), [](char32_t c) { return c >= '0' && c <= '9'; });
}

// The name with its first character upper-cased.  Only a result made of one
// ASCII letter and digits can name a message, and no full upper-case mapping
// of several characters yields one, so the simple mapping is enough.
std::string upper_first(const std::vector<char32_t>& cps) {
    std::string out;
    append_utf8(out,
                static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cps[0]))));
    // The cast loses nothing, because looks_like_msgid has already established that these are
    // ASCII digits. It also guarantees that cps[0] exists.
    for (std::size_t i = 1; i < cps.size(); ++i)
        out += static_cast<char>(cps[i]);
    return out;
}

// "'{name}'{middle}{reference}."
std::string notice(std::string_view name, std::string_view middle, std::string_view reference) {
    std::string out;
    out.append("'").append(name).append("'").append(middle).append(reference).append(".");
    return out;
}

std::string removed_notice(std::string_view name, std::string_view reference) {
    return notice(name, " was removed from tevlor, see ", reference);
}

std::string moved_notice(std::string_view name) {
    return notice(name, " was moved to an optional extension, see ", MOVED_MESSAGE.reference);
}

// When the id of row i is also listed as an old id, the rows listing it replace i in the result
// rather than join it.
SpecFound found_for_current(const MessageMaps& maps, std::string_view msgid, MsgIndex i) {
    auto it = maps.old_msgid_targets.find(msgid);
    if (it != maps.old_msgid_targets.end())
        return {it->second};
    return {{i}};
}

// Both callers pass an id that came from the old-name maps, which are filled together with
// old_msgid_targets, so the empty result is only a fallback.
SpecFound found_for_old(const MessageMaps& maps, std::string_view old_msgid) {
    auto it = maps.old_msgid_targets.find(old_msgid);
    return {it == maps.old_msgid_targets.end() ? std::vector<MsgIndex>{} : it->second};
}

const RemovedMessage* find_removed(bool by_id, std::string_view key) {
    for (const RemovedMessage& r : REMOVED_MESSAGE_TABLE)
        if ((by_id ? r.msgid : r.symbol) == key)
            return &r;
    return nullptr;
}

// Current ids win over old ones, and those over removed and moved ones. `id` has its first letter
// upper-cased for the lookups, while `name` is quoted in the notice as it was written: "w0611" is
// looked up as "W0611".
MessageSpecResult resolve_id_form(std::string_view name, const std::string& id) {
    const MessageMaps& maps = message_maps();
    if (auto it = maps.by_msgid.find(id); it != maps.by_msgid.end())
        return found_for_current(maps, it->first, it->second);
    if (maps.old_msgid_symbol.count(id))
        return found_for_old(maps, id);
    if (const RemovedMessage* r = find_removed(true, id))
        return SpecRemoved{removed_notice(name, r->reference)};
    if (id == MOVED_MESSAGE.msgid)
        return SpecMoved{moved_notice(name)};
    return SpecUnknown{};
}

// Tries the same order as the id form. Symbols are compared byte for byte, so one in another case
// is unknown.
MessageSpecResult resolve_symbol_form(std::string_view name) {
    const MessageMaps& maps = message_maps();
    if (auto it = maps.by_symbol.find(name); it != maps.by_symbol.end())
        return found_for_current(maps, MESSAGE_TABLE[it->second].msgid, it->second);
    if (auto it = maps.old_symbol_msgid.find(name); it != maps.old_symbol_msgid.end())
        return found_for_old(maps, it->second);
    if (const RemovedMessage* r = find_removed(false, name))
        return SpecRemoved{removed_notice(name, r->reference)};
    if (name == MOVED_MESSAGE.symbol)
        return SpecMoved{moved_notice(name)};
    return SpecUnknown{};
}

std::vector<MsgIndex> category_messages(MessageCategory category) {
    std::vector<MsgIndex> out;
    for (std::size_t i = 0; i < kMessageCount; ++i)
        if (MESSAGE_TABLE[i].category == category)
            out.push_back(static_cast<MsgIndex>(i));
    return out;
}

// The result is grouped by category in the order of ALL_CATEGORIES, not in table order. Enabling
// takes every row; disabling leaves out those spared by "all".
std::vector<MsgIndex> expand_all(bool enable) {
    std::vector<MsgIndex> out;
    for (MessageCategory category : ALL_CATEGORIES)
        for (MsgIndex i : category_messages(category))
            if (enable || all_may_disable(i))
                out.push_back(i);
    return out;
}

// Expects a name already in lower case, as the comparison is exact.
const CheckerMessages* find_checker(std::string_view lowered) {
    for (const CheckerMessages& c : CHECKER_MESSAGE_TABLE)
        if (c.name == lowered)
            return &c;
    return nullptr;
}

} // namespace

std::optional<MessageCategory> category_of_letter(char letter) {
    switch (letter) {
    case 'I':
        return MessageCategory::Info;
    case 'C':
        return MessageCategory::Convention;
    case 'R':
        return MessageCategory::Refactor;
    case 'W':
        return MessageCategory::Warning;
    case 'E':
        return MessageCategory::Error;
    case 'F':
        return MessageCategory::Fatal;
    default:
        return std::nullopt;
    }
}

const MessageMaps& message_maps() {
    // Initialization of a local static is thread-safe in C++, so concurrent first callers wait for
    // one build.
    static const MessageMaps maps = build_message_maps();
    return maps;
}

std::optional<MsgIndex> get_msgid_index(std::string_view msgid) {
    const MessageMaps& maps = message_maps();
    auto it = maps.by_msgid.find(msgid);
    if (it == maps.by_msgid.end())
        return std::nullopt;
    return it->second;
}

MsgIndex msgid_index_or_die(std::string_view msgid) {
    if (auto i = get_msgid_index(msgid))
        return *i;
    // The precision is needed because a string_view need not end in a null byte.
    std::fprintf(stderr, "vexorin: internal error: no entry found for key %.*s\n",
                 static_cast<int>(msgid.size()), msgid.data());
    std::abort();
}

// The pointer refers into `r` and is valid only while that result lives unchanged.
const std::string* useless_notice(const MessageSpecResult& r) {
    if (auto* removed = std::get_if<SpecRemoved>(&r))
        return &removed->notice;
    if (auto* moved = std::get_if<SpecMoved>(&r))
        return &moved->notice;
    return nullptr;
}

MessageNameProblem message_name_problem(std::string_view option, std::string_view name,
                                        const MessageSpecResult& r) {
    // A removed or moved message passes its whole notice as the second argument, an unknown one
    // just the name.
    if (const std::string* notice = useless_notice(r))
        return {msg::useless_option_value,
                message_text(msg::useless_option_value, {option, *notice})};
    return {msg::unknown_option_value, message_text(msg::unknown_option_value, {option, name})};
}

bool is_emitted_message(MsgIndex i) {
    // Binary search relies on EMITTED_MESSAGE_IDS being sorted by the same byte order.
    return std::binary_search(EMITTED_MESSAGE_IDS.begin(), EMITTED_MESSAGE_IDS.end(),
                              MESSAGE_TABLE[i].msgid);
}

bool all_may_disable(MsgIndex i) {
    return !MESSAGE_TABLE[i].flags.spared_by_all;
}

MessageSpecResult resolve_message_name(std::string_view name) {
    std::vector<char32_t> cps = code_points(name);
    // A name shaped like an id is never tried as a symbol.
    if (looks_like_msgid(cps))
        return resolve_id_form(name, upper_first(cps));
    return resolve_symbol_form(name);
}

MessageSpecResult expand_message_spec(std::string_view name, bool enable) {
    if (name.size() == 1) {
        // Subtracting 32 turns an ASCII lower-case letter into upper case: 'w' is 119 and becomes
        // 'W', 87. A letter without a category falls through to the lookups below.
        char letter = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
        if (std::optional<MessageCategory> category = category_of_letter(letter))
            return SpecFound{category_messages(*category)};
    } else if (name == "all") {
        return SpecFound{expand_all(enable)};
    }
    std::string lowered = python_lower(name);
    if (const CheckerMessages* checker = find_checker(lowered))
        return SpecFound{{checker->messages.begin(), checker->messages.end()}};
    // Such a name, "RP0001" for instance, counts as found with no messages, so it is not reported
    // as unknown.
    if (lowered.size() > 1 && lowered.starts_with("rp"))
        return SpecFound{};
    // The original spelling is passed on, not `lowered`, since symbols are case-sensitive and
    // notices quote the name.
    return resolve_message_name(name);
}

} // namespace vexorin
