/*
 * Keeps a file's messages as small fixed records over one shared text buffer, and rebuilds full
 * messages from them on reading. FileResult::accept counts a message by category and hands it to
 * MessageList::add, which finds its origin, appends its text and stores a narrow or a wide record.
 * Reading goes through numbers(), which hides which of the two forms a record has. Late messages
 * are counted on arrival, but produced only while each_message runs.
 */
#include "pycheckers/messages/message_list.h"

#include <limits>
#include <utility>

namespace vexorin {

void MessageCounts::add(MessageCategory category) {
    // By category, in the enumeration's order.
    static constexpr std::uint64_t MessageCounts::*kCounters[] = {
        &MessageCounts::info,    &MessageCounts::convention, &MessageCounts::refactor,
        &MessageCounts::warning, &MessageCounts::error,      &MessageCounts::fatal};
    // The category's value is the index, so the table and the enumeration must change together:
    // Warning is 3 and picks the fourth entry.
    ++(this->*kCounters[static_cast<std::size_t>(category)]);
}

void MessageCounts::add(const MessageCounts& o) {
    fatal += o.fatal;
    error += o.error;
    warning += o.warning;
    refactor += o.refactor;
    convention += o.convention;
    info += o.info;
}

std::uint32_t MessageList::origin_of(std::string_view module, std::string_view path) {
    // Most messages of a file share the origin of the message before them.
    if (!records_.empty()) {
        const std::uint32_t last = numbers(records_.size() - 1).origin;
        if (origins_[last].module == module && origins_[last].path == path)
            return last;
    }
    // Origins are only ever appended, because the records refer to them by index.
    for (std::uint32_t k = 0; k < origins_.size(); ++k)
        if (origins_[k].module == module && origins_[k].path == path)
            return k;
    origins_.push_back({std::string(module), std::string(path)});
    return static_cast<std::uint32_t>(origins_.size() - 1);
}

void MessageList::add(MsgIndex msg, MessageOrigin where, std::int64_t line, std::int64_t column,
                      std::string_view text) {
    const std::uint32_t origin = origin_of(where.module, where.path);
    texts_.append(text);
    const WideRecord r{column, line == 0 ? 1 : line, texts_.size(), origin};
    constexpr std::uint64_t kNarrow = std::numeric_limits<std::uint32_t>::max();
    const bool narrow_line = r.line >= std::numeric_limits<std::int32_t>::min() &&
                             r.line <= std::numeric_limits<std::int32_t>::max();
    // Origin 65535 goes wide too, since that value marks a wide record. Once the buffer exceeds
    // 4294967295 bytes, each further message is wide.
    if (narrow_line && r.column >= 0 && static_cast<std::uint64_t>(r.column) <= kNarrow &&
        r.text_end <= kNarrow && r.origin < kWide) {
        records_.push_back(
            {static_cast<std::int32_t>(r.line), static_cast<std::uint32_t>(r.column),
             static_cast<std::uint32_t>(r.text_end), static_cast<std::uint16_t>(r.origin), msg});
        return;
    }
    // WideRecord has no field for the message index, so `msg` stays in the short record in both
    // forms.
    records_.push_back({static_cast<std::int32_t>(wide_.size()), 0, 0, kWide, msg});
    wide_.push_back(r);
}

MessageList::WideRecord MessageList::numbers(std::size_t k) const {
    const Record& r = records_[k];
    if (r.origin == kWide) [[unlikely]]
        return wide_[static_cast<std::size_t>(r.line)];
    return {r.column, r.line, r.text_end, r.origin};
}

CollectedMessage MessageList::operator[](std::size_t k) const {
    const WideRecord r = numbers(k);
    // Texts of 5 and 3 bytes end at 5 and 8, so message 1 is the 3 bytes from 5. The previous end
    // comes through numbers() because that record may be wide.
    const std::size_t begin = k == 0 ? 0 : numbers(k - 1).text_end;
    const Origin& origin = origins_[r.origin];
    return {
        origin.module,   origin.path, std::string_view(texts_).substr(begin, r.text_end - begin),
        records_[k].msg, r.line,      r.column};
}

void FileResult::accept(MsgIndex msg, MessageOrigin origin, std::int64_t line, std::int64_t column,
                        std::string_view text) {
    counts.add(message_def(msg).category);
    messages.add(msg, origin, line, column, text);
}

void FileResult::accept_late(MessageOrigin origin, std::unique_ptr<const LateMessages> late) {
    // The counts must be read before the next statement moves `late` away.
    counts.add(late->counts());
    late_ = Late{std::string(origin.module), std::string(origin.path), std::move(late)};
}

void FileResult::each_message(const std::function<void(const CollectedMessage&)>& handle) const {
    for (const CollectedMessage& m : messages)
        handle(m);
    if (!late_)
        return;
    late_->messages->each([&](const RawMessage& m) {
        handle({late_->module, late_->path, m.text, m.msg, m.line == 0 ? 1 : m.line, m.column});
    });
}

void MessageList::shrink_to_fit() {
    records_.shrink_to_fit();
    wide_.shrink_to_fit();
    texts_.shrink_to_fit();
    origins_.shrink_to_fit();
}

} // namespace vexorin
