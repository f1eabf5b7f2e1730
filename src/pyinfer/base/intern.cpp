/*
 * Gives each distinct text a small id, counted up from 0, and turns ids back into text. Interning
 * hashes the text, probes an open-addressed index of hash and id pairs, and adds the text only
 * when the probe ends on a free slot. The bytes are copied into chunks, viewed in a long-lived
 * owner, or, for a repeated constant, left unbuilt until someone views them. A null data pointer
 * in `texts_` marks that last case, and `repeated_` then leads to the constant.
 */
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
    // The rest of the old chunk is given up when a text doesn't fit. Chunks are never resized, so
    // views into them hold while the interner lives.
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
    // An empty text stored before any chunk exists still gets a non-null pointer, as null would
    // mark it as a repetition.
    return {at ? at : "", text.size()};
}

namespace {

std::uint32_t text_hash(std::string_view text) {
    return static_cast<std::uint32_t>(FxHash{}(text));
}

// FxHash of the text, fed a piece at a time: a repetition is not built.
std::uint32_t text_hash(const ConstText& text) {
    // Has to agree with the hash of the same text as a plain view, or one text could receive two
    // ids.
    FxHasher h;
    text.each_word_piece([&](std::string_view words) { h.add_words(words); },
                         [&](std::string_view rest) { h.add_end(rest, text.size()); });
    return static_cast<std::uint32_t>(h.finish());
}

} // namespace

template <class Text> std::size_t Interner::slot_of(const Text& text, std::uint32_t hash) const {
    // The slot count is a power of two, so the mask replaces a modulo. The loop ends because `add`
    // keeps at least half the slots free. It must not run on an empty index, which is why callers
    // test `slots_` first.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        // Comparing hashes first spares most text comparisons; equal hashes alone don't prove
        // equal texts.
        if (s.id == kFree || (s.hash == hash && holds(s.id, text)))
            return i;
    }
}

const ConstText* Interner::repeated_text(SymId id) const {
    // Binary search works because ids only grow and each is appended as it is made.
    const auto it = std::lower_bound(repeated_.begin(), repeated_.end(), id,
                                     [](const auto& entry, SymId k) { return entry.first < k; });
    return it == repeated_.end() || it->first != id ? nullptr : it->second;
}

bool Interner::holds(SymId id, std::string_view text) const {
    if (texts_[id].data() == nullptr) [[unlikely]]
        return *repeated_text(id) == text;
    return texts_[id] == text;
}

bool Interner::holds(SymId id, const ConstText& text) const {
    if (texts_[id].data() == nullptr)
        return *repeated_text(id) == text;
    return text == texts_[id];
}

void Interner::place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    // Takes the first free slot without comparing texts, so the caller must know that the id isn't
    // in the index yet.
    while (slots_[i].id != kFree)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

// Doubles the index; a slot's hash places it anew without its text.
void Interner::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{0, kFree});
    for (const Slot& s : old)
        if (s.id != kFree)
            place(s);
}

SymId Interner::add(std::string_view kept, std::uint32_t hash) {
    const auto id = static_cast<SymId>(texts_.size());
    texts_.push_back(kept);
    // The fifth text makes 10 > 8 and doubles the slots to 16. Growing comes before placing, so
    // the very first text also finds an index to go into.
    if (texts_.size() * 2 > slots_.size())
        grow();
    place(Slot{hash, id});
    return id;
}

SymId Interner::intern(std::string_view text) {
    const std::uint32_t hash = text_hash(text);
    if (!slots_.empty())
        if (const Slot& s = slots_[slot_of(text, hash)]; s.id != kFree)
            return s.id;
    return add(store(text), hash);
}

SymId Interner::intern(std::string_view text, const std::shared_ptr<const void>& owner) {
    const std::uint32_t hash = text_hash(text);
    if (!slots_.empty())
        if (const Slot& s = slots_[slot_of(text, hash)]; s.id != kFree)
            return s.id;
    if (text.size() < kViewedBytes || !owner)
        return add(store(text), hash);
    // Only the latest owner is compared, which avoids repeats when one owner supplies several
    // texts in a row; an owner may still be listed again later.
    if (owners_.empty() || owners_.back() != owner)
        owners_.push_back(owner);
    return add(text, hash);
}

SymId Interner::intern_constant(const ConstText& text, const std::shared_ptr<const void>& owner) {
    if (!text.is_repetition() || !owner)
        return intern(text.view(), owner);
    const std::uint32_t hash = text_hash(text);
    if (!slots_.empty())
        if (const Slot& s = slots_[slot_of(text, hash)]; s.id != kFree)
            return s.id;
    if (owners_.empty() || owners_.back() != owner)
        owners_.push_back(owner);
    const SymId id = add(std::string_view(), hash);
    // The constant's address is kept, so `owner` has to keep that very object alive. Adding the
    // entry after `add` is fine, since growing and placing work from hashes and never ask for the
    // text.
    repeated_.emplace_back(id, &text);
    return id;
}

std::optional<SymId> Interner::find(std::string_view text) const {
    if (slots_.empty())
        return std::nullopt;
    const Slot& s = slots_[slot_of(text, text_hash(text))];
    return s.id == kFree ? std::nullopt : std::optional(s.id);
}

std::string_view Interner::view(SymId id) const {
    if (id >= texts_.size())
        internal_error("name id " + std::to_string(id) + " was never interned");
    // The first view of a repetition is remembered here, so later views and comparisons take the
    // direct path.
    if (texts_[id].data() == nullptr) [[unlikely]]
        texts_[id] = repeated_text(id)->view();
    return texts_[id];
}

SymId intern_name(ModuleGraph& graph, std::string_view text) {
    return graph.interner.write()->intern(text);
}

std::string name_text(const ModuleGraph& graph, SymId id) {
    return std::string(graph.interner.read()->view(id));
}

// Returns no copy: the characters belong to the interner or to an owner it holds, so the view must
// not outlive the graph's interner.
std::string_view name_view(const ModuleGraph& graph, SymId id) {
    return graph.interner.read()->view(id);
}

} // namespace vexorin
