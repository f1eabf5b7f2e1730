// The engine's name interner: every text the engine names things by (variables,
// attributes, modules, scope entries) gets a dense `SymId`, in order of first
// interning from 0.  Ids are per engine and never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyast/const_text.h"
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
    // The same for a constant's text that `owner` keeps: a new repetition not built
    // yet is held as that, and built only when its text is first viewed.
    SymId intern_constant(const ConstText& text, const std::shared_ptr<const void>& owner);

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
    // The slot that holds the text's id, or the free slot where it goes; the text a
    // view or a constant's text.
    template <class Text> std::size_t slot_of(const Text& text, std::uint32_t hash) const;
    // Whether the id's text is `text`; a repetition is compared unbuilt.
    bool holds(SymId id, std::string_view text) const;
    bool holds(SymId id, const ConstText& text) const;
    const ConstText* repeated_text(SymId id) const;
    // Adds a text known to be new.
    SymId add(std::string_view kept, std::uint32_t hash);
    // Puts the slot in the first free slot from its hash's place.
    void place(Slot slot);
    void grow();

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::shared_ptr<const void>> owners_; // of the texts viewed in place
    std::size_t chunk_used_ = 0, chunk_size_ = 0;
    // By id; a repetition not built yet has a null view here until it is first viewed.
    mutable std::vector<std::string_view> texts_;
    std::vector<std::pair<SymId, const ConstText*>> repeated_; // by id; nearly always empty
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
