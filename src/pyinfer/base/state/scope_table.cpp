#include "pyinfer/base/state/scope_table.h"

#include <algorithm>

#include "pyast/tree.h"

namespace vexorin {

ModuleScopes::View::View(const ModuleScopes& table, const ScopeRow& row)
    : names_(table.names_.data() + row.first_name), defs_(table.defs_.data()),
      sorted_(row.name_count > kScanLimit ? table.by_name_.data() + row.first_sorted : nullptr),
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
    if (sorted_) {
        const std::uint32_t* at =
            std::lower_bound(sorted_, sorted_ + count_, name,
                             [&](std::uint32_t i, SymId n) { return names_[i].name < n; });
        if (at != sorted_ + count_ && names_[*at].name == name)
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

// Gives a large scope its index of names sorted by SymId.
void ModuleScopes::finish_scope() {
    ScopeRow& row = scopes_.back();
    if (row.name_count <= kScanLimit)
        return;
    row.first_sorted = static_cast<std::uint32_t>(by_name_.size());
    for (std::uint32_t i = 0; i < row.name_count; ++i)
        by_name_.push_back(i);
    const NameRow* names = names_.data() + row.first_name;
    std::sort(by_name_.begin() + row.first_sorted, by_name_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return names[a].name < names[b].name; });
}

ModuleScopes ModuleScopes::of_tree(const Tree& tree, std::span<const SymId> atom_syms, ModId id) {
    ModuleScopes out;
    out.scopes_.reserve(tree.scope_locals.size());
    std::vector<GNode> kept;
    for (const auto& [scope, names] : tree.scope_locals) {
        out.push_scope(scope);
        for (const auto& [atom, defs] : names) {
            kept.clear();
            for (NodeId n : defs)
                if (tree.nodes.at(n).kind != NodeKind::ImportFrom)
                    kept.push_back(GNode{id, n});
            if (!kept.empty())
                out.push_name(atom_syms[atom], kept);
        }
        out.finish_scope();
    }
    return out;
}

ModuleScopes ModuleScopes::of_scopes(const std::map<NodeId, ScopeNames>& scopes) {
    ModuleScopes out;
    out.scopes_.reserve(scopes.size());
    for (const auto& [scope, names] : scopes) {
        out.push_scope(scope);
        for (const auto& [name, defs] : names)
            out.push_name(name, defs);
        out.finish_scope();
    }
    return out;
}

std::vector<ModuleScopes::ScopeRow>::const_iterator ModuleScopes::row_of(NodeId scope) const {
    return std::lower_bound(scopes_.begin(), scopes_.end(), scope,
                            [](const ScopeRow& row, NodeId id) { return row.scope < id; });
}

std::optional<ModuleScopes::View> ModuleScopes::find(NodeId scope) const {
    auto row = row_of(scope);
    if (row == scopes_.end() || row->scope != scope)
        return std::nullopt;
    if (row->edited != 0)
        return View(edited_[row->edited - 1]);
    return View(*this, *row);
}

ScopeNames& ModuleScopes::edit(NodeId scope) {
    auto found = row_of(scope);
    const auto at = static_cast<std::size_t>(found - scopes_.begin());
    if (found == scopes_.end() || found->scope != scope) {
        scopes_.insert(found, {scope, static_cast<std::uint32_t>(names_.size()), 0, 0, 0});
    } else if (found->edited != 0) {
        return edited_[found->edited - 1];
    }
    edited_.push_back(View(*this, scopes_[at]).copy());
    scopes_[at].edited = static_cast<std::uint32_t>(edited_.size());
    return edited_.back();
}

} // namespace vexorin
