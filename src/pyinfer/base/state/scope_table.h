// `ModuleScopes`: one module's scope table, the names each scope binds with their
// defining nodes.  A module's table is built once, flat and read-only, when it is
// registered; the few scopes that are written afterwards (transforms, brains,
// extenders, recorded attributes) are copied into an editable form on their first
// write and read from there on.  Readers see one view whatever form a scope is in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pyinfer/base/intern.h"
#include "pyinfer/core/compact_ordered_map.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

struct Tree;

// A scope's names in first-binding order, each with its defining nodes: the
// editable form of a scope.
using ScopeNames = CompactOrderedMap<SymId, std::vector<GNode>>;

// A copy of a scope's names with their defining nodes, in first-binding order.
using ScopeEntries = std::vector<std::pair<SymId, std::vector<GNode>>>;

// One name of a scope with its defining nodes (possibly none: a write may leave a
// name bound to no node).
struct ScopeEntry {
    SymId name;
    std::span<const GNode> defs;
};

class ModuleScopes {
    struct ScopeRow {
        NodeId scope;
        std::uint32_t first_name, name_count;
        // Where the slots of the scope's names begin in the name slots (a large scope only).
        std::uint32_t first_slot;
        // 1 + the scope's index in the edited scopes, or 0 while it is read from the rows.
        std::uint32_t edited;
    };
    struct NameRow {
        SymId name;
        std::uint32_t first_def, def_count;
    };
    using EditedEntry = std::pair<SymId, std::vector<GNode>>;
    struct Edits;
    struct Block;
    struct BlockDeleter {
        void operator()(Block* block) const;
    };

  public:
    // A module with more scopes than this, or a scope with more names, is searched
    // through a hash index, the others by a scan: most scopes bind a handful of
    // names, but a module's may bind hundreds, and lookups go there most.
    static constexpr std::uint32_t kScanLimit = 8;

    // One scope's names, in first-binding order, whichever form the scope is in.  A
    // view reads the table in place: drop it before the table is written.
    class View {
      public:
        class iterator {
          public:
            using value_type = ScopeEntry;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const NameRow* row, const GNode* defs) : row_(row), defs_(defs) {}
            explicit iterator(const EditedEntry* entry) : entry_(entry) {}
            ScopeEntry operator*() const {
                if (entry_)
                    return {entry_->first, entry_->second};
                return {row_->name, {defs_ + row_->first_def, row_->def_count}};
            }
            iterator& operator++() {
                if (entry_)
                    ++entry_;
                else
                    ++row_;
                return *this;
            }
            iterator operator++(int) {
                iterator was = *this;
                ++*this;
                return was;
            }
            bool operator==(const iterator& o) const {
                return row_ == o.row_ && entry_ == o.entry_;
            }

          private:
            const NameRow* row_ = nullptr;
            const GNode* defs_ = nullptr;
            const EditedEntry* entry_ = nullptr;
        };

        View(const Block& table, const ScopeRow& row);
        explicit View(const ScopeNames& edited) : edited_(&edited) {}

        iterator begin() const;
        iterator end() const;
        std::size_t size() const { return edited_ ? edited_->size() : count_; }
        bool empty() const { return size() == 0; }
        // The name's defining nodes, when the scope binds the name (even to none).
        std::optional<std::span<const GNode>> find(SymId name) const;
        bool contains(SymId name) const { return find(name).has_value(); }
        // The name's first defining node, none when the scope does not bind the name
        // or binds it to no node.
        std::optional<GNode> first(SymId name) const;
        // A copy, in the same order.
        ScopeEntries entries() const;
        // An editable copy, in the same order.
        ScopeNames copy() const;

      private:
        const NameRow* names_ = nullptr;
        const GNode* defs_ = nullptr;
        const std::uint32_t* slots_ = nullptr; // null for a scope that is scanned
        std::uint32_t count_ = 0;
        const ScopeNames* edited_ = nullptr;
    };

    ModuleScopes() = default;
    ModuleScopes(ModuleScopes&&) noexcept = default;
    ModuleScopes& operator=(ModuleScopes&&) noexcept = default;
    ~ModuleScopes();

    // The tree's scopes of module `id`, its atoms named by `atom_syms`.  An
    // ImportFrom binds nothing here: it is left out of every binding list, and a name
    // only ImportFroms bind is left out of its scope (the scope stays recorded).
    static ModuleScopes of_tree(const Tree& tree, std::span<const SymId> atom_syms, ModId id);
    // A table set whole, each scope as given.
    static ModuleScopes of_scopes(const std::map<NodeId, ScopeNames>& scopes);

    // The scope's names, when the scope is recorded (even with no names).
    std::optional<View> find(NodeId scope) const;
    bool contains(NodeId scope) const { return find(scope).has_value(); }
    // Whether no scope is recorded.
    bool empty() const;

    // The editable form of the scope, recorded empty when it was not recorded.
    // Editing another scope may move it: hold one edited scope at a time.
    ScopeNames& edit(NodeId scope);

  private:
    friend class ModuleScopesBuilder;

    Edits& edits();
    static void index_added(Edits& e);
    std::optional<std::uint32_t> row_of(NodeId scope) const;

    // The table as built, in one heap block: its counts, then the scope rows in the
    // order they were recorded, each scope's name rows in first-binding order, the
    // defining nodes, and the hash indexes (of each large scope's names by SymId, and
    // of all scopes by node id when a scan does not serve).  None for a table with no
    // scope: most modules are the small synthetic ones inference makes.
    std::unique_ptr<Block, BlockDeleter> block_;
};

// Builds a table scope by scope, in the order the scopes are added: each scope
// once, each of its names once, in first-binding order.
class ModuleScopesBuilder {
  public:
    // Room for this many scopes, names and defining nodes (the table itself is sized
    // to what is added).
    ModuleScopesBuilder(std::size_t scopes, std::size_t names, std::size_t defs);
    void add_scope(NodeId scope);
    // A name of the scope added last.
    void add_name(SymId name, std::span<const GNode> defs);
    ModuleScopes finish() &&;

  private:
    std::vector<ModuleScopes::ScopeRow> scopes_;
    std::vector<ModuleScopes::NameRow> names_;
    std::vector<GNode> defs_;
};

} // namespace vexorin
