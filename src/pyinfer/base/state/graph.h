// The module graph: one inference engine's whole state.  Each phase-2 worker (and
// each dump mode) boots one and keeps it on its own thread; every inference
// operation, transform, tip and checker hook takes it first.
//
// Tables are borrow-guarded cells: take a guard for one lookup or insertion, never
// across a call that can infer, import or build a module.  Modules, nodes and
// interned names are never removed and ids never reused; a registered tree never
// changes except through the tree transforms, so a query may read a node in place
// through its module's `Rc`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/brain_state.h"
#include "pyinfer/base/state/class_model_state.h"
#include "pyinfer/base/state/environment.h"
#include "pyinfer/base/state/infer_state.h"
#include "pyinfer/base/state/kept_state.h"
#include "pyinfer/base/state/loading_state.h"
#include "pyinfer/base/state/object_state.h"
#include "pyinfer/base/state/overlay_state.h"
#include "pyinfer/base/state/protocol_memos.h"
#include "pyinfer/base/state/scope_table.h"
#include "pyinfer/base/state/transform_tables.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/compact_ordered_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"
#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {

// The names an extender binds in a module, with their values.  Few modules are
// extended, and most modules are the small synthetic ones inference makes, so the
// table and its borrow cell are made on the first write: an empty one would cost
// every module record a hundred bytes.  Read and written as a borrow cell is, except
// that a read of a table not made yet borrows nothing (it sees an empty table, which a
// write that makes the table leaves as it is).
class ExtenderNames {
  public:
    using Map = CompactOrderedMap<SymId, std::vector<ValueEntry>>;

    class ReadGuard {
      public:
        explicit ReadGuard(const BorrowCell<Map>* cell) : map_(cell ? nullptr : &empty_map()) {
            if (!cell)
                return;
            (void)cell->read(); // ends the program on a table being written, as a read does
            guard_.emplace(*cell);
        }
        const Map& operator*() const { return guard_ ? **guard_ : *map_; }
        const Map* operator->() const { return &**this; }

      private:
        static const Map& empty_map();
        std::optional<BorrowCell<Map>::ReadGuard> guard_;
        const Map* map_;
    };

    ReadGuard read() const { return ReadGuard(cell_.get()); }
    BorrowCell<Map>::WriteGuard write() {
        if (!cell_)
            cell_ = std::make_unique<BorrowCell<Map>>("module.value_attributes");
        return cell_->write();
    }

  private:
    std::unique_ptr<BorrowCell<Map>> cell_;
};

// The engine-wide name id of each atom of a module's tree, in atom order.  One heap
// block holds the count and the ids, none for a tree with no atoms (as most of the
// small synthetic modules have), so that a module record keeps one pointer.
class AtomSyms {
  public:
    AtomSyms() = default;
    // Room for `count` ids, each 0 until set.
    explicit AtomSyms(std::size_t count);

    std::size_t size() const { return block_ ? block_[0] : 0; }
    bool empty() const { return size() == 0; }
    const SymId* data() const { return block_ ? block_.get() + 1 : nullptr; }
    SymId* data() { return block_ ? block_.get() + 1 : nullptr; }
    const SymId* begin() const { return data(); }
    const SymId* end() const { return data() + size(); }
    SymId operator[](std::size_t i) const { return data()[i]; }
    // The id of atom `i`; an atom outside the tree throws std::out_of_range.
    SymId at(std::size_t i) const;
    operator std::span<const SymId>() const { return {data(), size()}; }

  private:
    std::unique_ptr<std::uint32_t[]> block_; // the count, then the ids
};

struct GraphModule {
    explicit GraphModule(std::string name, std::string path, SharedTree tree);
    GraphModule(const GraphModule&) = delete;
    GraphModule& operator=(const GraphModule&) = delete;

    std::string name; // dotted name as registered ("" is possible)
    // The source path, or "<snapshot>", "<synthetic>", "<?>", or "" for a
    // namespace package.
    std::string path;
    // The tree never changes once registered; it may be shared with the parse phase.
    SharedTree shared_tree;
    const Tree& tree;
    AtomSyms atom_syms;
    // What a snapshot records beyond its tree.
    struct SnapshotFacts {
        std::unordered_map<NodeId, FunctionKind> function_kinds;
        std::unordered_map<NodeId, std::vector<SnapshotValue>> einf;
        std::unordered_map<NodeId, SnapshotInstanceRef> ek;
        std::unordered_map<NodeId, bool> args_unknown;
        std::unordered_map<NodeId, std::string> qn;
    };
    // None for every module but a snapshot's.
    const SnapshotFacts* snapshot() const { return rare_ ? rare_->snapshot.get() : nullptr; }
    void set_snapshot(std::unique_ptr<const SnapshotFacts> facts);

    BorrowCell<ModuleScopes> scope_locals;

    // The names an extender binds in the module, borrowed as a cell is.
    ExtenderNames::ReadGuard read_value_attributes() const {
        return rare_ ? rare_->value_attributes.read() : ExtenderNames::ReadGuard(nullptr);
    }
    BorrowCell<ExtenderNames::Map>::WriteGuard write_value_attributes();

    ModId mod_id = 0;
    bool package = false;
    bool pure_python = true;
    bool finished = false;

  private:
    // What few modules have, made on the first write of either: most modules are the
    // small synthetic ones inference makes.
    struct RareParts {
        std::unique_ptr<const SnapshotFacts> snapshot;
        ExtenderNames value_attributes;
    };
    RareParts& rare();
    std::unique_ptr<RareParts> rare_;
};

// The builtin classes every engine names, in this order.
enum class WellKnown : std::uint8_t {
    Object,
    Type,
    Int,
    Float,
    Complex,
    Str,
    Bytes,
    Bool,
    List,
    Tuple,
    Dict,
    Set,
    Frozenset,
    Slice,
    Super,
    Generator,
    AsyncGenerator,
    Function,
    BuiltinFunctionOrMethod,
    Method,
    Module,
    NoneType,
    NotImplementedType,
    Ellipsis,
    UnionType,
    Traceback,
};
inline constexpr std::size_t kWellKnownCount = 26;
extern const std::array<std::string_view, kWellKnownCount> kWellKnownNames;

struct WellKnownBuiltins {
    std::array<GNode, kWellKnownCount> classes{};
    GNode operator[](WellKnown w) const { return classes[static_cast<std::size_t>(w)]; }
};

// Each registered module's node array, atom ids and tree, by module id, so that the
// engine's most frequent lookups (a node by its address, an atom's name id) read no
// module record.  Held in chunks of a fixed size that never move: a run registers
// tens of thousands of modules, and a doubling array would keep up to half its room
// unused.  A registered module's entry never changes.
class ModuleArrays {
  public:
    struct Entry {
        const Node* nodes;
        const SymId* syms;
        const Tree* tree;
        std::uint32_t node_count, atom_count;
    };

    std::size_t size() const { return size_; }
    const Entry& operator[](ModId m) const { return chunks_[m >> kChunkBits][m & kChunkMask]; }
    void push_back(const Entry& entry);

  private:
    static constexpr unsigned kChunkBits = 10;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kChunkMask = kChunkSize - 1;
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::size_t size_ = 0;
};

class ModuleGraph {
  public:
    ModuleGraph() = default;
    ModuleGraph(const ModuleGraph&) = delete;
    ModuleGraph& operator=(const ModuleGraph&) = delete;

    // Environment: written by the boot, read-only afterwards.
    EngineEnvironment env;

    // The blocks of this engine's inference contexts and their counts, reused as
    // contexts go.
    ContextPools context_pools = new_context_pools();

    // Names and modules.
    BorrowCell<Interner> interner{"interner"};
    BorrowCell<std::vector<Rc<GraphModule>>> modules{"modules"};
    // Each registered module's nodes, atom ids and tree, read in place: a registered
    // tree never changes, and a module's ids are set before it is registered.
    ModuleArrays module_arrays;
    BorrowCell<std::unordered_map<std::string, ModId>> name_index{"name_index"};
    ModId builtins_mod = 0;
    BorrowCell<Rc<const WellKnownBuiltins>> well_known{"well_known"};

    // The state of each subsystem, by owner.  A cache wipe empties the inference
    // record's result cache and synthesised tables, then every kept answer (each
    // record's `clear_on_wipe`, in that order); the other records hold nothing a
    // wipe touches.
    ModuleLoading loading;
    NodeOverlays overlays;
    InferState infer;
    KeptAnswers kept;
    ClassModel class_model;
    ObjectModel objects;
    ProtocolMemos protocols;
    TransformTables transforms;
    BrainState brains;
};

// The id of a new Instance or ExceptionInstance (ids are never reused).
inline std::uint64_t new_instance_id(ModuleGraph& graph) {
    return graph.infer.instance_counter++;
}

// The well-known builtin classes of a booted engine.
Rc<const WellKnownBuiltins> well_known_builtins(const ModuleGraph& graph);

// The first module-level definition of `name` in module `m`, else the module node.
GNode module_global_first_def(ModuleGraph& graph, ModId m, std::string_view name);

// Ends the program for a module id that is not registered.
[[noreturn, gnu::cold]] void unregistered_module_fault(ModId m);

// The module of a registered id (an unregistered one ends the program).  Inline:
// it is asked for hundreds of thousands of times a run.
inline Rc<GraphModule> module_by_id(const ModuleGraph& graph, ModId m) {
    auto mods = graph.modules.read();
    if (m >= mods->size()) [[unlikely]]
        unregistered_module_fault(m);
    return (*mods)[m];
}
inline std::size_t module_count(const ModuleGraph& graph) {
    return graph.modules.read()->size();
}
// Ends the program for an atom that module `m`'s tree does not have.
[[noreturn, gnu::cold]] void unknown_atom_fault(ModId m, Atom atom);

// The engine-wide id of atom `atom` of module `m`'s tree, so that names of two
// modules compare; read in place with no handle taken.  An unregistered module or
// an atom outside its tree ends the program.
inline SymId atom_sym(const ModuleGraph& graph, ModId m, Atom atom) {
    if (m >= graph.module_arrays.size()) [[unlikely]]
        unregistered_module_fault(m);
    const ModuleArrays::Entry& entry = graph.module_arrays[m];
    if (atom >= entry.atom_count) [[unlikely]]
        unknown_atom_fault(m, atom);
    return entry.syms[atom];
}
// The tree of a registered module, read in place with no handle taken: the module
// table keeps every module, and so its tree, for the engine's life.
inline const Tree& registered_tree(const ModuleGraph& graph, ModId m) {
    if (m >= graph.module_arrays.size()) [[unlikely]]
        unregistered_module_fault(m);
    return *graph.module_arrays[m].tree;
}

// Registers a built tree under the next id (not in the name index).
ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                           SharedTree tree, bool package, bool pure_python);
inline ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                                  Tree tree, bool package, bool pure_python) {
    return register_module_tree(graph, name, path, std::make_shared<const Tree>(std::move(tree)),
                                package, pure_python);
}

// The SymId of every atom of the tree, in atom order.
AtomSyms intern_tree_atoms(ModuleGraph& graph, const SharedTree& tree);

// Appends a module built elsewhere (snapshot modules); gives its id.
ModId push_module(ModuleGraph& graph, Rc<GraphModule> module);

// Enters name -> id unless the name is indexed already (the first one stays).
void index_module_name(ModuleGraph& graph, std::string_view name, ModId id);

// The indexed module of that name when its path is `path`.
std::optional<ModId> find_loaded_module(const ModuleGraph& graph, std::string_view name,
                                        std::string_view path);

// A copy of the scope's names with their defining nodes, when the scope is recorded.
std::optional<ScopeEntries> scope_entries(const ModuleGraph& graph, GNode scope);

// The names bound at module level that do not begin with "_", in binding order.
std::vector<SymId> module_public_names(const ModuleGraph& graph, ModId id);

} // namespace vexorin
