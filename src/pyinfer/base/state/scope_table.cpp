/*
 * Builds, searches and edits a scope table packed into one heap block, whose arrays refer to one
 * another by index. The builder gathers rows in vectors and `finish` packs them. A lookup then
 * goes from scope to row number in `row_of`, from row to `View` in `ModuleScopes::find`, and from
 * name to a run of defining nodes in `View::find`. The first `edit` of a built scope copies its
 * names into the block's `Edits` and marks its row, so later lookups read the copy while the
 * packed names stay unchanged. Scopes added later are numbered after the built rows, so one row
 * number tells which kind it is.
 */
#include "pyinfer/base/state/scope_table.h"

#include <algorithm>
#include <bit>

#include "pyast/tree.h"

namespace vexorin {

namespace {

// The hash indexes are open-addressed with linear probing, at most half full; a
// slot holds 1 + the index of its row, or 0 when free.
std::size_t slot_count(std::size_t keys) {
    // The result is a power of two, which the masks in `home_slot`, `probe` and `place` rely on: 9
    // keys ask for 18 and get 32 slots, 20 keys ask for 40 and get 64.
    return std::bit_ceil(2 * keys);
}

std::size_t home_slot(std::uint32_t key, std::size_t slots) {
    // The product is taken in 64 bits and its upper half is used, so neighbouring keys spread out
    // before the mask cuts the value down to the table size.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);
}

// The row whose key `is_key` accepts, probing from the key's home slot.
template <class IsKey>
std::optional<std::uint32_t> probe(const std::uint32_t* slots, std::size_t count, std::uint32_t key,
                                   IsKey is_key) {
    // There is no bound on the loop: it ends because a table at most half full always has a free
    // slot to stop at. A completely full table would make a search for an absent key spin forever.
    for (std::size_t i = home_slot(key, count);; i = (i + 1) & (count - 1)) {
        if (slots[i] == 0)
            return std::nullopt;
        if (is_key(slots[i] - 1))
            return slots[i] - 1;
    }
}

// Does not look for an equal key, so callers must place each key once; a second copy would land
// later in the chain, where `probe` never reaches it.
void place(std::uint32_t* slots, std::size_t count, std::uint32_t key, std::uint32_t row) {
    std::size_t i = home_slot(key, count);
    while (slots[i] != 0)
        i = (i + 1) & (count - 1);
    slots[i] = row + 1;
}

} // namespace

// The scopes an edit records after the table was built, and the editable copies
// of the scopes written since: a built table never grows in place.
struct ModuleScopes::Edits {
    struct Added {
        NodeId scope;
        std::uint32_t edited; // as in a row: 1 + the index in `edited`
    };
    std::vector<Added> added; // in the order they were recorded
    // The hash index of `added`, none while a scan serves.
    std::vector<std::uint32_t> added_slots;
    // Holds the copies of built scopes and the added scopes together. Nothing is removed, so the
    // 1-based indexes kept in the rows stay valid, but growth may move the elements, which
    // invalidates views and references to them.
    std::vector<ScopeNames> edited;
};

// The header of a single allocation: the arrays lie in the raw memory behind it and are located
// from the counts alone. The counts must therefore be set before any array accessor is used and
// must not change afterwards; scopes added later are counted in `edits` instead.
struct ModuleScopes::Block {
    std::unique_ptr<Edits> edits;
    std::uint32_t scope_count = 0, name_count = 0, def_count = 0;
    std::uint32_t name_slot_count = 0, scope_slot_count = 0;

    // The arrays follow the counts, each right after the one before.
    static std::size_t bytes(std::uint32_t scopes, std::uint32_t names, std::uint32_t defs,
                             std::uint32_t slots) {
        // Both the allocation and the sized delete use this formula, with `slots` being the name
        // slots and scope slots together. No padding is added between arrays, so each element type
        // must be able to start right where the previous array ends.
        return sizeof(Block) + scopes * sizeof(ScopeRow) + names * sizeof(NameRow) +
               defs * sizeof(GNode) + slots * sizeof(std::uint32_t);
    }
    template <class T> T* at(std::size_t offset) const {
        // `this + 1` is the first byte past the header; `offset` counts bytes from there, not
        // elements.
        return reinterpret_cast<T*>(
            const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this + 1)) + offset);
    }
    ScopeRow* scopes() const { return at<ScopeRow>(0); }
    NameRow* names() const { return at<NameRow>(scope_count * sizeof(ScopeRow)); }
    GNode* defs() const {
        return at<GNode>(scope_count * sizeof(ScopeRow) + name_count * sizeof(NameRow));
    }
    std::uint32_t* name_slots() const {
        return reinterpret_cast<std::uint32_t*>(defs() + def_count);
    }
    std::uint32_t* scope_slots() const { return name_slots() + name_slot_count; }
};

void ModuleScopes::BlockDeleter::operator()(Block* block) const {
    // The size has to be worked out before the destructor runs, since the counts live in the block
    // being destroyed. The destructor frees the edits; the array elements are not destroyed one by
    // one.
    const std::size_t size = Block::bytes(block->scope_count, block->name_count, block->def_count,
                                          block->name_slot_count + block->scope_slot_count);
    block->~Block();
    ::operator delete(static_cast<void*>(block), size);
}

ModuleScopes::~ModuleScopes() = default;

// `names_` starts at the scope's own first name, while `defs_` is the start of the whole table's
// nodes, because `first_def` counts from there. The limit tested here must be the one `finish`
// used, or the view would search slots that were never made.
ModuleScopes::View::View(const Block& table, const ScopeRow& row)
    : names_(table.names() + row.first_name), defs_(table.defs()),
      slots_(row.name_count > kScanLimit ? table.name_slots() + row.first_slot : nullptr),
      count_(row.name_count) {}

ModuleScopes::View::iterator ModuleScopes::View::begin() const {
    if (edited_)
        return iterator(edited_->values_container().data());
    return {names_, defs_};
}

ModuleScopes::View::iterator ModuleScopes::View::end() const {
    if (edited_)
        return iterator(edited_->values_container().data() + edited_->size());
    return {names_ + count_, defs_};
}

std::optional<std::span<const GNode>> ModuleScopes::View::find(SymId name) const {
    if (edited_) {
        auto it = edited_->find(name);
        if (it == edited_->end())
            return std::nullopt;
        // A name bound to no node gives an empty span, which callers can tell from the null result
        // of an unbound name.
        return std::span<const GNode>(it->second);
    }
    const NameRow* row = nullptr;
    if (slots_) {
        // The slot count is not stored with the scope but computed again from its name count, so
        // it has to match what `finish` reserved. The rows found are relative to the scope's first
        // name, as `names_` is.
        const std::optional<std::uint32_t> at =
            probe(slots_, slot_count(count_), name,
                  [&](std::uint32_t i) { return names_[i].name == name; });
        if (at)
            row = names_ + *at;
    } else {
        row =
            std::find_if(names_, names_ + count_, [&](const NameRow& r) { return r.name == name; });
        if (row == names_ + count_)
            row = nullptr;
    }
    if (!row)
        return std::nullopt;
    return std::span<const GNode>(defs_ + row->first_def, row->def_count);
}

std::optional<GNode> ModuleScopes::View::first(SymId name) const {
    const std::optional<std::span<const GNode>> defs = find(name);
    if (!defs || defs->empty())
        return std::nullopt;
    return defs->front();
}

ScopeEntries ModuleScopes::View::entries() const {
    ScopeEntries out;
    out.reserve(size());
    // Works for both forms, since the iterator yields the same entries either way. The nodes are
    // copied out of their spans, so the result stays valid after the table is written.
    for (const auto& [name, defs] : *this)
        out.emplace_back(name, std::vector<GNode>(defs.begin(), defs.end()));
    return out;
}

ScopeNames ModuleScopes::View::copy() const {
    if (edited_)
        return *edited_;
    ScopeNames out;
    out.reserve(count_);
    for (const auto& [name, defs] : *this)
        out.emplace(name, std::vector<GNode>(defs.begin(), defs.end()));
    return out;
}

ModuleScopesBuilder::ModuleScopesBuilder(std::size_t scopes, std::size_t names, std::size_t defs) {
    scopes_.reserve(scopes);
    names_.reserve(names);
    defs_.reserve(defs);
}

void ModuleScopesBuilder::add_scope(NodeId scope) {
    // The scope's names will begin where the name rows now end, so all of them must be added
    // before the next scope. The three zeros are its name count, its first slot (set in `finish`)
    // and its edited mark.
    scopes_.push_back({scope, static_cast<std::uint32_t>(names_.size()), 0, 0, 0});
}

void ModuleScopesBuilder::add_name(SymId name, std::span<const GNode> defs) {
    names_.push_back(
        {name, static_cast<std::uint32_t>(defs_.size()), static_cast<std::uint32_t>(defs.size())});
    defs_.insert(defs_.end(), defs.begin(), defs.end());
    // Counts the name on the last scope, so `add_scope` must have been called before.
    ++scopes_.back().name_count;
}

// Packs the rows into one block with no spare room (a run keeps every module's
// table), and gives each large scope its index of names and a table of many scopes
// its index of scopes.
ModuleScopes ModuleScopesBuilder::finish() && {
    ModuleScopes out;
    if (scopes_.empty())
        return out;
    std::uint32_t name_slots = 0;
    // Hands each large scope its own stretch of the shared name slots. With scopes of 3, 9 and 20
    // names, the first gets none, the second gets 32 slots from 0, the third 64 slots from 32, and
    // the total is 96.
    for (ModuleScopes::ScopeRow& row : scopes_) {
        if (row.name_count <= ModuleScopes::kScanLimit)
            continue;
        row.first_slot = name_slots;
        name_slots += static_cast<std::uint32_t>(slot_count(row.name_count));
    }
    const auto scope_count = static_cast<std::uint32_t>(scopes_.size());
    const auto scope_slots = static_cast<std::uint32_t>(
        scope_count > ModuleScopes::kScanLimit ? slot_count(scope_count) : 0);
    using Block = ModuleScopes::Block;
    const std::size_t bytes =
        Block::bytes(scope_count, static_cast<std::uint32_t>(names_.size()),
                     static_cast<std::uint32_t>(defs_.size()), name_slots + scope_slots);
    auto* block = ::new (::operator new(bytes)) Block;
    out.block_.reset(block);
    // The counts come before the copies because `scopes()`, `names()` and `defs()` compute their
    // addresses from them.
    block->scope_count = scope_count;
    block->name_count = static_cast<std::uint32_t>(names_.size());
    block->def_count = static_cast<std::uint32_t>(defs_.size());
    block->name_slot_count = name_slots;
    block->scope_slot_count = scope_slots;
    std::copy(scopes_.begin(), scopes_.end(), block->scopes());
    std::copy(names_.begin(), names_.end(), block->names());
    std::copy(defs_.begin(), defs_.end(), block->defs());
    // The allocated memory is not zeroed, and 0 is what marks a slot free. One fill covers both
    // indexes, as the scope slots directly follow the name slots.
    std::fill_n(block->name_slots(), name_slots + scope_slots, 0u);
    for (const ModuleScopes::ScopeRow& row : scopes_) {
        if (row.name_count <= ModuleScopes::kScanLimit)
            continue;
        const std::size_t count = slot_count(row.name_count);
        // Stores `i`, the position within the scope, rather than the position in `names_`, because
        // a view's name pointer already starts at `first_name`.
        for (std::uint32_t i = 0; i < row.name_count; ++i)
            place(block->name_slots() + row.first_slot, count, names_[row.first_name + i].name, i);
    }
    if (scope_slots != 0)
        for (std::uint32_t i = 0; i < scope_count; ++i)
            place(block->scope_slots(), scope_slots, scopes_[i].scope, i);
    return out;
}

ModuleScopes ModuleScopes::of_tree(const Tree& tree, std::span<const SymId> atom_syms, ModId id) {
    // The tree's counts bound the table's: its ImportFrom bindings are left out.
    std::size_t names = 0, defs = 0;
    for (const auto& [scope, bindings] : tree.scope_locals) {
        names += bindings.size();
        for (const auto& [atom, nodes] : bindings)
            defs += nodes.size();
    }
    ModuleScopesBuilder out(tree.scope_locals.size(), names, defs);
    std::vector<GNode> kept;
    for (const auto& [scope, names] : tree.scope_locals) {
        // Recorded before its names are filtered, so a scope keeps its row even if none of its
        // names survives.
        out.add_scope(scope);
        for (const auto& [atom, defs] : names) {
            kept.clear();
            for (NodeId n : defs)
                if (tree.nodes.at(n).kind != NodeKind::ImportFrom)
                    kept.push_back(GNode{id, n});
            if (!kept.empty())
                out.add_name(atom_syms[atom], kept);
        }
    }
    return std::move(out).finish();
}

ModuleScopes ModuleScopes::of_scopes(const std::map<NodeId, ScopeNames>& scopes) {
    std::size_t names = 0, defs = 0;
    for (const auto& [scope, bindings] : scopes) {
        names += bindings.size();
        for (const auto& [name, nodes] : bindings)
            defs += nodes.size();
    }
    ModuleScopesBuilder out(scopes.size(), names, defs);
    for (const auto& [scope, bindings] : scopes) {
        out.add_scope(scope);
        // Unlike in `of_tree`, a name with no nodes is kept, so it still counts as bound.
        for (const auto& [name, nodes] : bindings)
            out.add_name(name, nodes);
    }
    return std::move(out).finish();
}

namespace {

// The row of `scope` among `count` rows, through `slots` when there are any.
template <class Row>
std::optional<std::uint32_t> find_row(const Row* rows, std::size_t count,
                                      const std::uint32_t* slots, std::size_t slot_total,
                                      NodeId scope) {
    // Serves built rows and added scopes alike, as both have a `scope` field; a slot total of 0
    // means no index was made and the rows are scanned.
    if (slot_total != 0)
        return probe(slots, slot_total, scope,
                     [&](std::uint32_t i) { return rows[i].scope == scope; });
    for (std::uint32_t i = 0; i < count; ++i)
        if (rows[i].scope == scope)
            return i;
    return std::nullopt;
}

} // namespace

bool ModuleScopes::empty() const {
    // A block alone does not mean a recorded scope: `edits` creates one with no rows for a table
    // that had none.
    return !block_ ||
           (block_->scope_count == 0 && (!block_->edits || block_->edits->added.empty()));
}

// A row past the built ones is an added scope's, in the order the scopes were added.
std::optional<std::uint32_t> ModuleScopes::row_of(NodeId scope) const {
    if (!block_)
        return std::nullopt;
    const Block& b = *block_;
    if (auto at = find_row(b.scopes(), b.scope_count, b.scope_slots(), b.scope_slot_count, scope))
        return at;
    if (!b.edits)
        return std::nullopt;
    const Edits& e = *b.edits;
    if (auto at = find_row(e.added.data(), e.added.size(), e.added_slots.data(),
                           e.added_slots.size(), scope))
        return b.scope_count + *at;
    return std::nullopt;
}

std::optional<ModuleScopes::View> ModuleScopes::find(NodeId scope) const {
    const std::optional<std::uint32_t> at = row_of(scope);
    if (!at)
        return std::nullopt;
    const Block& b = *block_;
    // With 3 built scopes, row 4 is `added[1]`. Its `edited` value is never 0, since `edit` gives
    // an added scope its editable form at once.
    if (*at >= b.scope_count)
        return View(b.edits->edited[b.edits->added[*at - b.scope_count].edited - 1]);
    const ScopeRow& row = b.scopes()[*at];
    if (row.edited != 0)
        return View(b.edits->edited[row.edited - 1]);
    return View(b, row);
}

// Enters the scope added last in the index of added scopes, which is rebuilt whole
// when it would be more than half full.
void ModuleScopes::index_added(Edits& e) {
    const std::size_t count = e.added.size();
    if (count <= kScanLimit)
        return;
    // The ninth added scope finds no slots yet, so all nine are indexed in 32. Scopes 10 to 16 are
    // placed singly, and the seventeenth, needing 34, causes a rebuild with 64.
    if (2 * count <= e.added_slots.size()) {
        place(e.added_slots.data(), e.added_slots.size(), e.added.back().scope,
              static_cast<std::uint32_t>(count - 1));
        return;
    }
    e.added_slots.assign(slot_count(count), 0);
    for (std::uint32_t i = 0; i < count; ++i)
        place(e.added_slots.data(), e.added_slots.size(), e.added[i].scope, i);
}

ModuleScopes::Edits& ModuleScopes::edits() {
    // The block made here has all counts at zero, so its size is just the header and the deleter
    // arrives at the same size.
    if (!block_)
        block_.reset(::new (::operator new(Block::bytes(0, 0, 0, 0))) Block);
    if (!block_->edits)
        block_->edits = std::make_unique<Edits>();
    return *block_->edits;
}

ScopeNames& ModuleScopes::edit(NodeId scope) {
    const std::optional<std::uint32_t> at = row_of(scope);
    Edits& e = edits();
    // Read only after `edits()`, which may just have created the block.
    const std::uint32_t built = block_->scope_count;
    if (at && *at >= built)
        return e.edited[e.added[*at - built].edited - 1];
    if (at) {
        ScopeRow& row = block_->scopes()[*at];
        if (row.edited == 0) {
            // The view reads the packed rows because `edited` is still 0. The mark is set after
            // the copy is stored, when the new size equals 1 + its index.
            e.edited.push_back(View(*block_, row).copy());
            row.edited = static_cast<std::uint32_t>(e.edited.size());
        }
        return e.edited[row.edited - 1];
    }
    e.edited.emplace_back();
    // Reached only when `row_of` found nothing, which keeps each scope either among the built rows
    // or among the added ones, never in both.
    e.added.push_back({scope, static_cast<std::uint32_t>(e.edited.size())});
    index_added(e);
    return e.edited.back();
}

} // namespace vexorin
