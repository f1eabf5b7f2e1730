#include "pyinfer/base/intern.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// Texts this long are viewed in their owner rather than copied: names are short, but
// a class made by `type()` can be named by a string of millions of characters.
constexpr std::size_t kViewedBytes = 4096;

} // namespace

std::string_view Interner::store(std::string_view text) {
    if (text.size() > chunk_size_ - chunk_used_) {
        const std::size_t size = std::max(kChunkBytes, text.size());
        chunks_.push_back(std::make_unique<char[]>(size));
        chunk_used_ = 0;
        chunk_size_ = size;
    }
    char* at = chunks_.empty() ? nullptr : chunks_.back().get() + chunk_used_;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    chunk_used_ += text.size();
    return {at ? at : "", text.size()};
}

SymId Interner::add(std::string_view kept) {
    const auto id = static_cast<SymId>(texts_.size());
    texts_.push_back(kept);
    ids_.try_emplace(kept, id);
    return id;
}

SymId Interner::intern(std::string_view text) {
    if (const SymId* known = ids_.find(text))
        return *known;
    return add(store(text));
}

SymId Interner::intern(std::string_view text, const std::shared_ptr<const void>& owner) {
    if (const SymId* known = ids_.find(text))
        return *known;
    if (text.size() < kViewedBytes || !owner)
        return add(store(text));
    if (owners_.empty() || owners_.back() != owner)
        owners_.push_back(owner);
    return add(text);
}

std::optional<SymId> Interner::find(std::string_view text) const {
    const SymId* known = ids_.find(text);
    return known ? std::optional(*known) : std::nullopt;
}

std::string_view Interner::view(SymId id) const {
    if (id >= texts_.size())
        internal_error("name id " + std::to_string(id) + " was never interned");
    return texts_[id];
}

SymId intern_name(ModuleGraph& graph, std::string_view text) {
    return graph.interner.write()->intern(text);
}

std::string name_text(const ModuleGraph& graph, SymId id) {
    return std::string(graph.interner.read()->view(id));
}

std::string_view name_view(const ModuleGraph& graph, SymId id) {
    return graph.interner.read()->view(id);
}

} // namespace vexorin
