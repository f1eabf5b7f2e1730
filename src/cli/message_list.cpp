/*
 * Stores messages compactly: their texts are joined in one buffer, and each record keeps its
 * text's end offset and an index into a table of distinct module and path pairs.
 */
#include "cli/message_list.h"

#include "pycheckers/messages/msgstore.h"

namespace vexorin {

// Returned indexes stay valid because origins are only appended.
std::uint32_t MessageList::origin_of(std::string_view module, std::string_view path) {
    // Most messages of a file share the origin of the message before them.
    if (!records_.empty()) {
        const std::uint32_t last = records_.back().origin;
        if (origins_[last].module == module && origins_[last].path == path)
            return last;
    }
    for (std::uint32_t k = 0; k < origins_.size(); ++k)
        if (origins_[k].module == module && origins_[k].path == path)
            return k;
    origins_.push_back({std::string(module), std::string(path)});
    return static_cast<std::uint32_t>(origins_.size() - 1);
}

void MessageList::add(std::string_view module, std::string_view path, std::string_view text,
                      MsgIndex msg, std::uint64_t line, std::int64_t column) {
    const std::uint32_t origin = origin_of(module, path);
    texts_.append(text);
    records_.push_back({column, line == 0 ? 1 : line, texts_.size(), origin, msg});
}

// A text begins where the previous one ends: after "abc" and "de" the ends are 3 and 5, so message
// 1 is 2 characters from offset 3.
CollectedMessage MessageList::operator[](std::size_t k) const {
    const Record& r = records_[k];
    const std::size_t begin = k == 0 ? 0 : records_[k - 1].text_end;
    const Origin& origin = origins_[r.origin];
    return {origin.module, origin.path, std::string_view(texts_).substr(begin, r.text_end - begin),
            r.msg,         r.line,      r.column};
}

void MessageList::shrink_to_fit() {
    records_.shrink_to_fit();
    texts_.shrink_to_fit();
    origins_.shrink_to_fit();
}

} // namespace vexorin
