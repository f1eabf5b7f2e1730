// The engine's name interner: every text the engine names things by (variables,
// attributes, modules, scope entries) gets a dense `SymId`, in order of first
// interning from 0.  Ids are per engine and never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

using SymId = std::uint32_t;

class Interner {
  public:
    Interner() = default;
    Interner(const Interner&) = delete;
    Interner& operator=(const Interner&) = delete;
    Interner(Interner&&) = default;
    Interner& operator=(Interner&&) = default;

    // The id of `text`, interned now when new.  A hit hashes once, compares once and
    // allocates nothing.
    SymId intern(std::string_view text);
    // The same for a text that `owner` keeps unchanged at the same place for as long
    // as it lives (a registered tree's identifier): a long new text is viewed where
    // it is, with the owner kept, instead of copied.
    SymId intern(std::string_view text, const std::shared_ptr<const void>& owner);

    // The id of `text` when it was interned already.
    std::optional<SymId> find(std::string_view text) const;

    // The text of an id this interner gave; the view stays valid for the
    // interner's life (texts never move).  An id it never gave ends the program.
    std::string_view view(SymId id) const;

    std::size_t size() const { return texts_.size(); }

  private:
    // A slot of the index: the id of a text and the low half of the text's hash, which
    // places it and ends most probes of other texts without reading one.  Eight bytes
    // a slot: an engine interns a hundred thousand names and more.
    struct Slot {
        std::uint32_t hash;
        SymId id; // kFree when the slot is free
    };
    static constexpr SymId kFree = ~SymId{0};

    std::string_view store(std::string_view text);
    // The slot that holds the text's id, or the free slot where it goes.
    std::size_t slot_of(std::string_view text, std::uint32_t hash) const;
    SymId add(std::string_view kept, std::uint32_t hash);
    void grow();

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::shared_ptr<const void>> owners_; // of the texts viewed in place
    std::size_t chunk_used_ = 0, chunk_size_ = 0;
    std::vector<std::string_view> texts_;
    // Open-addressed by text: a power-of-two array of slots, at most half full.
    std::vector<Slot> slots_;
};

class ModuleGraph;

// The engine's interner, one name at a time (the caller holds no borrow of it).
SymId intern_name(ModuleGraph& graph, std::string_view text);
// A fresh copy of the text of an id of this engine.
std::string name_text(const ModuleGraph& graph, SymId id);
// The text of an id of this engine, valid for the engine's life.
std::string_view name_view(const ModuleGraph& graph, SymId id);

} // namespace vexorin
