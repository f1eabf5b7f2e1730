/*
 * Builds and fills the engine's module table and answers lookups over it. Registration runs in a
 * fixed order: the tree's atoms are interned into engine-wide ids, the scopes are built from those
 * ids, and push_module then appends the record to `modules` and its raw pointers to
 * `module_arrays` under one index. Lookups go the other way, from a module id to its record and
 * then to its scope table, holding each borrow guard for a short stretch.
 */
#include "pyinfer/base/state/graph.h"

#include <cstdio>
#include <stdexcept>

#include "platform/debug_switches.h"
#include "platform/fatal.h"
#include "pyinfer/base/trace_context.h"

namespace vexorin {

// Indexed by the value of `WellKnown`, so both lists must keep the same order: `WellKnown::Int` is
// 2 and finds "int". A name too few would still compile and leave an empty view at the end.
const std::array<std::string_view, kWellKnownCount> kWellKnownNames = {
    "object",
    "type",
    "int",
    "float",
    "complex",
    "str",
    "bytes",
    "bool",
    "list",
    "tuple",
    "dict",
    "set",
    "frozenset",
    "slice",
    "super",
    "generator",
    "async_generator",
    "function",
    "builtin_function_or_method",
    "method",
    "module",
    "NoneType",
    "NotImplementedType",
    "Ellipsis",
    "UnionType",
    "traceback",
};

// `tree` refers into what `shared_tree` owns, so `shared_tree` must stay declared before it:
// members are initialised in declaration order.
GraphModule::GraphModule(std::string name_, std::string path_, SharedTree tree_)
    : name(std::move(name_)), path(std::move(path_)), shared_tree(std::move(tree_)),
      tree(*shared_tree), scope_locals("module.scope_locals") {}

GraphModule::RareParts& GraphModule::rare() {
    if (!rare_)
        rare_ = std::make_unique<RareParts>();
    return *rare_;
}

void GraphModule::set_snapshot(std::unique_ptr<const SnapshotFacts> facts) {
    rare().snapshot = std::move(facts);
}

BorrowCell<ExtenderNames::Map>::WriteGuard GraphModule::write_value_attributes() {
    return rare().value_attributes.write();
}

const ExtenderNames::Map& ExtenderNames::ReadGuard::empty_map() {
    static const Map empty;
    return empty;
}

namespace {

// The MODBUILD trace of the modules the switch names.
void trace_module_build(std::string_view name) {
    if (name.empty())
        return;
    const std::optional<std::string>& wanted =
        debug_switches().value(DebugSwitch::TraceModuleBuild);
    if (!wanted)
        return;
    std::string_view rest = *wanted;
    // Entries must match whole and exactly, spaces included. For "a.b,c" and the name "c", the
    // first pass compares "a.b", drops four characters and compares "c"; with no comma left,
    // `substr` takes all the rest.
    for (;;) {
        auto comma = rest.find(',');
        if (rest.substr(0, comma) == name) {
            std::string line =
                "MODBUILD " + std::string(name) + " during lint_file=" + trace_context() + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            return;
        }
        if (comma == std::string_view::npos)
            return;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace

AtomSyms::AtomSyms(std::size_t count) {
    if (count == 0)
        return;
    // For three atoms this makes four zeroed words: the count 3, then the ids from index 1, where
    // `data()` points.
    block_ = std::make_unique<std::uint32_t[]>(count + 1);
    block_[0] = static_cast<std::uint32_t>(count);
}

SymId AtomSyms::at(std::size_t i) const {
    // The text a vector's bounds check gives, so that the fault reads as it always has.
    if (i >= size())
        throw std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(i) +
                                ") >= this->size() (which is " + std::to_string(size()) + ")");
    return data()[i];
}

AtomSyms intern_tree_atoms(ModuleGraph& graph, const SharedTree& tree) {
    AtomSyms syms(tree->atoms.size());
    SymId* out = syms.data();
    // One write borrow covers the whole loop, so nothing called inside it may borrow the interner
    // again. New names get their ids in atom order.
    auto in = graph.interner.write();
    for (Atom a = 0; a < tree->atoms.size(); ++a) {
        const ConstText* repeated = tree->atoms.repeated_text(a);
        out[a] =
            repeated ? in->intern_constant(*repeated, tree) : in->intern(tree->atoms.text(a), tree);
    }
    return syms;
}

void unregistered_module_fault(ModId m) {
    internal_error("module id " + std::to_string(m) + " is not registered");
}

void unknown_atom_fault(ModId m, Atom atom) {
    internal_error("atom " + std::to_string(atom) + " is not in the tree of module " +
                   std::to_string(m));
}

void ModuleArrays::push_back(const Entry& entry) {
    // True at sizes 0, 1024, 2048 and so on, when the last chunk is full or none exists. Entry
    // 1024 thus opens chunk 1 at place 0, where `operator[]` looks for it.
    if ((size_ & kChunkMask) == 0)
        chunks_.push_back(std::make_unique_for_overwrite<Entry[]>(kChunkSize));
    chunks_.back()[size_ & kChunkMask] = entry;
    ++size_;
}

ModId push_module(ModuleGraph& graph, Rc<GraphModule> module) {
    auto mods = graph.modules.write();
    const auto id = static_cast<ModId>(mods->size());
    module->mod_id = id;
    const std::span<const Node> nodes = module->tree.nodes;
    // The entry points into the record's tree and id block, so `atom_syms` must be filled before
    // this call. Moving the `Rc` below does not move the record, and `modules` keeps it alive.
    graph.module_arrays.push_back({nodes.data(), module->atom_syms.data(), &module->tree,
                                   static_cast<std::uint32_t>(nodes.size()),
                                   static_cast<std::uint32_t>(module->atom_syms.size())});
    mods->push_back(std::move(module));
    return id;
}

ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                           SharedTree shared, bool package, bool pure_python) {
    trace_module_build(name);
    // The scopes need the id before the module has one, so it is foretold from the count. No other
    // module may be registered before push_module below, or the two ids would differ.
    const auto id = static_cast<ModId>(module_count(graph));
    const Tree& tree = *shared;
    AtomSyms syms = intern_tree_atoms(graph, shared);
    ModuleScopes scopes = ModuleScopes::of_tree(tree, syms, id);
    // `shared` is given away here, but `tree` stays valid because the new record now owns the same
    // tree.
    auto mod = make_rc<GraphModule>(std::string(name), std::string(path), std::move(shared));
    mod->atom_syms = std::move(syms);
    *mod->scope_locals.write() = std::move(scopes);
    mod->package = package;
    mod->pure_python = pure_python;
    return push_module(graph, std::move(mod));
}

void index_module_name(ModuleGraph& graph, std::string_view name, ModId id) {
    graph.name_index.write()->try_emplace(std::string(name), id);
}

std::optional<ModId> find_loaded_module(const ModuleGraph& graph, std::string_view name,
                                        std::string_view path) {
    std::optional<ModId> id;
    {
        auto index = graph.name_index.read();
        if (auto it = index->find(std::string(name)); it != index->end())
            id = it->second;
    }
    // The index keeps the first id entered for a name, so a later module with the same name and
    // another path gives no result here.
    if (!id || module_by_id(graph, *id)->path != path)
        return std::nullopt;
    return id;
}

std::optional<ScopeEntries> scope_entries(const ModuleGraph& graph, GNode scope) {
    // Declared before the guard, so that the guard is released before this handle on the module
    // goes.
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto scopes = mod->scope_locals.read();
    auto names = scopes->find(scope.n);
    if (!names)
        return std::nullopt;
    return names->entries();
}

std::vector<SymId> module_public_names(const ModuleGraph& graph, ModId id) {
    Rc<GraphModule> mod = module_by_id(graph, id);
    std::vector<SymId> keys;
    {
        auto scopes = mod->scope_locals.read();
        auto top = scopes->find(0);
        if (!top)
            return {};
        for (const auto& [sym, defs] : *top)
            keys.push_back(sym);
    }
    // The ids were copied out so that the scope table's borrow has ended before the interner's
    // begins. Filtering keeps their order; "_x" and "__all__" both drop out.
    std::vector<SymId> out;
    auto in = graph.interner.read();
    for (SymId s : keys)
        if (!in->view(s).starts_with('_'))
            out.push_back(s);
    return out;
}

GNode module_global_first_def(ModuleGraph& graph, ModId m, std::string_view name) {
    // This interns `name` even when the module does not define it, so it needs the interner
    // unborrowed. A result with node 0 means that no definition was found.
    const SymId sym = intern_name(graph, name);
    Rc<GraphModule> mod = module_by_id(graph, m);
    auto scopes = mod->scope_locals.read();
    if (auto top = scopes->find(0))
        if (auto first = top->first(sym))
            return *first;
    return GNode{m, 0};
}

Rc<const WellKnownBuiltins> well_known_builtins(const ModuleGraph& graph) {
    Rc<const WellKnownBuiltins> w = *graph.well_known.read();
    if (!w)
        internal_error("the well-known builtins are asked for before the engine booted");
    return w;
}

} // namespace vexorin
