#include "pyinfer/base/state/scope_table.h"

#include <algorithm>
#include <bit>

#include "pyast/tree.h"

namespace vexorin {

namespace {

// The hash indexes are open-addressed with linear probing, at most half full; a
// slot holds 1 + the index of its row, or 0 when free.
std::size_t slot_count(std::size_t keys) {
    return std::bit_ceil(2 * keys);
}

std::size_t home_slot(std::uint32_t key, std::size_t slots) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);
}

// The row whose key `is_key` accepts, probing from the key's home slot.
template <class IsKey>
std::optional<std::uint32_t> probe(const std::uint32_t* slots, std::size_t count, std::uint32_t key,
                                   IsKey is_key) {
    for (std::size_t i = home_slot(key, count);; i = (i + 1) & (count - 1)) {
        if (slots[i] == 0)
            return std::nullopt;
        if (is_key(slots[i] - 1))
            return slots[i] - 1;
    }
}

void place(std::uint32_t* slots, std::size_t count, std::uint32_t key, std::uint32_t row) {
    std::size_t i = home_slot(key, count);
    while (slots[i] != 0)
        i = (i + 1) & (count - 1);
    slots[i] = row + 1;
}

} // namespace

ModuleScopes::View::View(const ModuleScopes& table, const ScopeRow& row)
    : names_(table.names_.data() + row.first_name), defs_(table.defs_.data()),
      slots_(row.name_count > kScanLimit ? table.name_slots_.data() + row.first_slot : nullptr),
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
        return std::span<const GNode>(it->second);
    }
    const NameRow* row = nullptr;
    if (slots_) {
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

void ModuleScopes::push_scope(NodeId scope) {
    scopes_.push_back({scope, static_cast<std::uint32_t>(names_.size()), 0, 0, 0});
}

void ModuleScopes::push_name(SymId name, std::span<const GNode> defs) {
    names_.push_back(
        {name, static_cast<std::uint32_t>(defs_.size()), static_cast<std::uint32_t>(defs.size())});
    defs_.insert(defs_.end(), defs.begin(), defs.end());
    ++scopes_.back().name_count;
}

// Gives a large scope its index of names, and enters the scope in the scopes' index.
void ModuleScopes::finish_scope() {
    ScopeRow& row = scopes_.back();
    if (row.name_count > kScanLimit) {
        row.first_slot = static_cast<std::uint32_t>(name_slots_.size());
        const std::size_t count = slot_count(row.name_count);
        name_slots_.resize(name_slots_.size() + count);
        for (std::uint32_t i = 0; i < row.name_count; ++i)
            place(name_slots_.data() + row.first_slot, count, names_[row.first_name + i].name, i);
    }
    index_scope(static_cast<std::uint32_t>(scopes_.size() - 1));
}

// Enters a new scope row in the scopes' index, which is rebuilt whole when it
// would be more than half full.
void ModuleScopes::index_scope(std::uint32_t row) {
    if (scopes_.size() <= kScanLimit)
        return;
    if (2 * scopes_.size() <= scope_slots_.size()) {
        place(scope_slots_.data(), scope_slots_.size(), scopes_[row].scope, row);
        return;
    }
    scope_slots_.assign(slot_count(scopes_.size()), 0);
    for (std::uint32_t i = 0; i < scopes_.size(); ++i)
        place(scope_slots_.data(), scope_slots_.size(), scopes_[i].scope, i);
}

// Sizes the rows for a table being built, so that they hold no spare room (a run
// keeps every module's table).
void ModuleScopes::reserve(std::size_t scopes, std::size_t names, std::size_t defs) {
    scopes_.reserve(scopes);
    names_.reserve(names);
    defs_.reserve(defs);
}

ModuleScopesBuilder::ModuleScopesBuilder(std::size_t scopes, std::size_t names, std::size_t defs) {
    out_.reserve(scopes, names, defs);
}

void ModuleScopesBuilder::add_scope(NodeId scope) {
    if (!out_.scopes_.empty())
        out_.finish_scope();
    out_.push_scope(scope);
}

void ModuleScopesBuilder::add_name(SymId name, std::span<const GNode> defs) {
    out_.push_name(name, defs);
}

ModuleScopes ModuleScopesBuilder::finish() && {
    if (!out_.scopes_.empty())
        out_.finish_scope();
    out_.name_slots_.shrink_to_fit();
    return std::move(out_);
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
        for (const auto& [name, nodes] : bindings)
            out.add_name(name, nodes);
    }
    return std::move(out).finish();
}

std::optional<std::uint32_t> ModuleScopes::row_of(NodeId scope) const {
    if (!scope_slots_.empty())
        return probe(scope_slots_.data(), scope_slots_.size(), scope,
                     [&](std::uint32_t i) { return scopes_[i].scope == scope; });
    for (std::uint32_t i = 0; i < scopes_.size(); ++i)
        if (scopes_[i].scope == scope)
            return i;
    return std::nullopt;
}

std::optional<ModuleScopes::View> ModuleScopes::find(NodeId scope) const {
    const std::optional<std::uint32_t> at = row_of(scope);
    if (!at)
        return std::nullopt;
    const ScopeRow& row = scopes_[*at];
    if (row.edited != 0)
        return View(edited_[row.edited - 1]);
    return View(*this, row);
}

ScopeNames& ModuleScopes::edit(NodeId scope) {
    std::optional<std::uint32_t> at = row_of(scope);
    if (!at) {
        push_scope(scope);
        finish_scope();
        at = static_cast<std::uint32_t>(scopes_.size() - 1);
    } else if (scopes_[*at].edited != 0) {
        return edited_[scopes_[*at].edited - 1];
    }
    edited_.push_back(View(*this, scopes_[*at]).copy());
    scopes_[*at].edited = static_cast<std::uint32_t>(edited_.size());
    return edited_.back();
}

} // namespace vexorin
