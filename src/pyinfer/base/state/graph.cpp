#include "pyinfer/base/state/graph.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/debug_switches.h"
#include "platform/env.h"
#include "platform/fatal.h"
#include "platform/paths.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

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

GraphModule::GraphModule(std::string name_, std::string path_, SharedTree tree_)
    : name(std::move(name_)), path(std::move(path_)), shared_tree(std::move(tree_)),
      tree(*shared_tree), scope_locals("module.scope_locals"),
      value_attributes("module.value_attributes") {}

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

// The canonical root as text: symbolic links resolved when the system can, the
// bytes made valid UTF-8.
std::string canonical_root(std::string_view root) {
    std::string given(root);
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (resolved) {
        given = resolved;
        std::free(resolved);
    }
    return utf8_lossy(given);
}

std::vector<std::string> boot_search_path(const std::string& root, const PythonEnv& probe) {
    std::vector<std::string> path{root};
    if (auto extra = utf8_env("VEXORIN_EXTRA_SYSPATH")) {
        std::string_view rest = *extra;
        for (;;) {
            auto colon = rest.find(':');
            std::string_view piece = rest.substr(0, colon);
            if (!piece.empty())
                path.emplace_back(piece);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    path.insert(path.end(), probe.sys_path.begin(), probe.sys_path.end());
    return path;
}

std::uint32_t boot_max_depth() {
    const std::optional<std::string>& v = debug_switches().value(DebugSwitch::MaxDepth);
    return max_depth_from_env_value(v ? std::optional<std::string_view>(*v) : std::nullopt);
}

constexpr std::string_view kSyntheticClasses[] = {
    "NoneType", "NotImplementedType",         "Ellipsis", "UnionType",
    "function", "builtin_function_or_method", "method",   "module"};
constexpr NodeId kUnionTypeNode = 4;

// UnionType's members in order; "" marks a method.
struct Member {
    std::string_view name;
    NodeKind kind; // FunctionDef: a method (its Arguments node comes first)
};

constexpr Member kUnionTypeMembers[] = {
    {"__module__", NodeKind::Const},        {"__qualname__", NodeKind::Const},
    {"__annotations__", NodeKind::Unknown}, {"__args__", NodeKind::ClassDef},
    {"__delattr__", NodeKind::FunctionDef}, {"__dir__", NodeKind::FunctionDef},
    {"__eq__", NodeKind::FunctionDef},      {"__format__", NodeKind::FunctionDef},
    {"__ge__", NodeKind::FunctionDef},      {"__getattribute__", NodeKind::FunctionDef},
    {"__getitem__", NodeKind::FunctionDef}, {"__getstate__", NodeKind::FunctionDef},
    {"__gt__", NodeKind::FunctionDef},      {"__hash__", NodeKind::FunctionDef},
    {"__init__", NodeKind::FunctionDef},    {"__init_subclass__", NodeKind::EmptyNode},
    {"__le__", NodeKind::FunctionDef},      {"__lt__", NodeKind::FunctionDef},
    {"__ne__", NodeKind::FunctionDef},      {"__new__", NodeKind::FunctionDef},
    {"__or__", NodeKind::FunctionDef},      {"__parameters__", NodeKind::ClassDef},
    {"__reduce__", NodeKind::FunctionDef},  {"__reduce_ex__", NodeKind::FunctionDef},
    {"__repr__", NodeKind::FunctionDef},    {"__ror__", NodeKind::FunctionDef},
    {"__setattr__", NodeKind::FunctionDef}, {"__sizeof__", NodeKind::FunctionDef},
    {"__str__", NodeKind::FunctionDef},     {"__subclasshook__", NodeKind::FunctionDef},
};

NodeId push_node(Tree& tree, Node node) {
    return tree.nodes.append(std::move(node), kSyntheticPosition);
}

NodeId push_str_const(Tree& tree, NodeId parent, std::string text) {
    Node c = synthetic_node(NodeKind::Const, parent);
    c.as<nodes::Const>().value = ConstValue::str(std::move(text));
    return push_node(tree, std::move(c));
}

// The in-memory module that holds the builtin classes no snapshot has.
Tree synthetic_builtins_tree() {
    Tree tree;
    Node root = synthetic_node(NodeKind::Module, 0);
    auto& mod = root.as<nodes::Module>();
    mod.name = "builtins";
    mod.file = "<synthetic>";
    push_node(tree, std::move(root));
    for (std::string_view name : kSyntheticClasses) {
        Node cls = synthetic_node(NodeKind::ClassDef, 0);
        cls.as<nodes::ClassDef>().name = intern_atom(tree.atoms, name);
        tree.nodes[0].as<nodes::Module>().body.push_back(push_node(tree, std::move(cls)));
    }
    NodeId doc = push_str_const(tree, kUnionTypeNode,
                                "Represent a PEP 604 union type\n\nE.g. for int | str");
    tree.nodes[kUnionTypeNode].as<nodes::ClassDef>().doc_node = doc;
    ScopeMaps scopes;
    ScopeMap& scope = scopes[kUnionTypeNode];
    for (const Member& m : kUnionTypeMembers) {
        const Atom atom = intern_atom(tree.atoms, m.name);
        NodeId id = 0;
        switch (m.kind) {
        case NodeKind::Const:
            id = push_str_const(tree, kUnionTypeNode,
                                m.name == "__module__" ? "builtins" : "builtins.UnionType");
            break;
        case NodeKind::ClassDef: {
            Node cls = synthetic_node(NodeKind::ClassDef, kUnionTypeNode);
            cls.as<nodes::ClassDef>().name = atom;
            id = push_node(tree, std::move(cls));
            break;
        }
        case NodeKind::FunctionDef: {
            // The Arguments node comes first, so its id is one below its parent's.
            const auto args = static_cast<NodeId>(tree.nodes.size());
            push_node(tree, synthetic_node(NodeKind::Arguments, args + 1));
            Node fn = synthetic_node(NodeKind::FunctionDef, kUnionTypeNode);
            fn.as<nodes::FunctionDef>().name = atom;
            fn.as<nodes::FunctionDef>().args = args;
            id = push_node(tree, std::move(fn));
            break;
        }
        default:
            id = push_node(tree, synthetic_node(m.kind, kUnionTypeNode));
            break;
        }
        scope[atom] = NodeList{id};
    }
    tree.scope_locals = ScopeLocals(scopes);
    return tree;
}

} // namespace

std::vector<SymId> intern_tree_atoms(ModuleGraph& graph, const SharedTree& tree) {
    std::vector<SymId> syms;
    syms.reserve(tree->atoms.size());
    auto in = graph.interner.write();
    for (Atom a = 0; a < tree->atoms.size(); ++a) {
        const ConstText* repeated = tree->atoms.repeated_text(a);
        syms.push_back(repeated ? in->intern_constant(*repeated, tree)
                                : in->intern(tree->atoms.text(a), tree));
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

ModId push_module(ModuleGraph& graph, Rc<GraphModule> module) {
    auto mods = graph.modules.write();
    const auto id = static_cast<ModId>(mods->size());
    module->mod_id = id;
    graph.node_arrays.emplace_back(module->tree.nodes);
    graph.module_trees.push_back(&module->tree);
    graph.atom_sym_arrays.emplace_back(module->atom_syms);
    mods->push_back(std::move(module));
    return id;
}

ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                           SharedTree shared, bool package, bool pure_python) {
    trace_module_build(name);
    const auto id = static_cast<ModId>(module_count(graph));
    const Tree& tree = *shared;
    std::vector<SymId> syms = intern_tree_atoms(graph, shared);
    ModuleScopes scopes = ModuleScopes::of_tree(tree, syms, id);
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
    if (!id || module_by_id(graph, *id)->path != path)
        return std::nullopt;
    return id;
}

std::optional<ScopeEntries> scope_entries(const ModuleGraph& graph, GNode scope) {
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
    std::vector<SymId> out;
    auto in = graph.interner.read();
    for (SymId s : keys)
        if (!in->view(s).starts_with('_'))
            out.push_back(s);
    return out;
}

GNode module_global_first_def(ModuleGraph& graph, ModId m, std::string_view name) {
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

std::unique_ptr<ModuleGraph> new_module_graph(std::string_view root) {
    auto graph = std::make_unique<ModuleGraph>();
    ModuleGraph& g = *graph;
    g.env.probe = probe_python_env();
    g.env.probe_builtin.insert(g.env.probe.builtin.begin(), g.env.probe.builtin.end());
    g.env.probe_stdlib.insert(g.env.probe.stdlib.begin(), g.env.probe.stdlib.end());
    g.env.search_path = boot_search_path(canonical_root(root), g.env.probe);
    g.infer.lookup_cap = lookup_cap();
    *g.infer.lookup_cache.write() = LookupCache(g.infer.lookup_cap);
    g.class_model.meta_cap = meta_cap();
    *g.class_model.meta_cache.write() = MetaCache(g.class_model.meta_cap);
    g.env.max_depth = boot_max_depth();
    if (auto dir = utf8_env("VEXORIN_SNAPSHOT_DIR"))
        g.env.snapshot_dir = std::move(*dir);

    auto builtins = load_c_module(g, "builtins");
    if (!builtins)
        internal_error("builtins snapshot must exist");
    g.builtins_mod = *builtins;
    g.name_index.write()->insert_or_assign("builtins", *builtins);

    const ModId synthetic =
        register_module_tree(g, "builtins", "<synthetic>", synthetic_builtins_tree(), false, false);
    GNode type_def = module_global_first_def(g, g.builtins_mod, "type");
    if (type_def != GNode{g.builtins_mod, 0}) {
        const SymId class_sym = intern_name(g, "__class__");
        Rc<GraphModule> s = module_by_id(g, synthetic);
        s->scope_locals.write()->edit(kUnionTypeNode)[class_sym] = {type_def};
    }

    WellKnownBuiltins well_known;
    for (std::size_t i = 0; i < kWellKnownCount; ++i) {
        const auto w = static_cast<WellKnown>(i);
        if (w >= WellKnown::Function && w <= WellKnown::UnionType) {
            // The synthetic module's classes: nodes 1 to 4 are NoneType to UnionType,
            // 5 to 8 function to module.
            const auto k = static_cast<NodeId>(i - static_cast<std::size_t>(WellKnown::Function));
            well_known.classes[i] = GNode{synthetic, k < 4 ? k + 5 : k - 3};
        } else {
            well_known.classes[i] = module_global_first_def(g, g.builtins_mod, kWellKnownNames[i]);
        }
    }
    *g.well_known.write() = make_rc<const WellKnownBuiltins>(well_known);
    return graph;
}

} // namespace vexorin
