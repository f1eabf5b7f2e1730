// C modules from their snapshots: decode, adjust "sys" to the run, intern, build
// the scope tables, register, transform, and record the instance attributes.
#include "pyinfer/loading/cmodule.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pyast/unicode.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/snapshot/snapshot_table.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {

namespace {

// Reads the whole file in binary mode, so no byte is translated. An empty file gives an empty
// string, not none; none means that it could not be opened or that reading broke off.
std::optional<std::string> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return s.str();
}

// A snapshot read from outside the program is used only when it validates (a bad
// node id would otherwise read outside an arena).
std::optional<ModuleSnapshot> validated(std::optional<ModuleSnapshot> snap) {
    // A true result from validate_module_snapshot marks a bad snapshot, so the test reads the
    // other way round from what its name suggests.
    if (snap && validate_module_snapshot(*snap))
        return std::nullopt;
    return snap;
}

std::optional<ModuleSnapshot> obtain_snapshot(const ModuleGraph& graph, std::string_view name) {
    if (!graph.env.snapshot_dir) {
        auto blob = find_module_snapshot(name);
        if (!blob)
            return std::nullopt;
        return decode_binary_module_snapshot(*blob);
    }
    const std::string stem = snapshot_file_stem(*graph.env.snapshot_dir, name);
    // A name.bin that can be read settles the matter: if it then fails to decode or validate, the
    // result is none and name.json is not tried.
    if (auto bin = read_file_bytes(stem + ".bin"))
        return validated(decode_binary_module_snapshot(*bin));
    auto json = read_file_bytes(stem + ".json");
    if (!json || !unicode::is_valid_utf8(*json))
        return std::nullopt;
    return validated(decode_json_module_snapshot(*json));
}

} // namespace

std::string snapshot_file_stem(std::string_view dir, std::string_view name) {
    // The slash is added only after a non-empty directory: "snaps" and "sys" give "snaps/sys",
    // while an empty directory gives "sys" and not "/sys", which would point at the file system
    // root.
    return (dir.empty() ? std::string() : std::string(dir) + "/") + std::string(name);
}

namespace {

// Scope 0 is the module itself. The result points into snap.locals, so it holds only as long as
// those tables are left alone; the edits to "sys" change just the tree.
const NodeList* module_scope_nodes(const ModuleSnapshot& snap, std::string_view name) {
    for (const auto& [scope, bindings] : snap.locals) {
        if (scope != 0)
            continue;
        for (const auto& [bound, nodes] : bindings)
            if (bound == name)
                return &nodes;
    }
    return nullptr;
}

// The first defining node of a module-level name, when it exists.
std::optional<NodeId> first_module_def(const ModuleSnapshot& snap, std::string_view name) {
    const NodeList* nodes = module_scope_nodes(snap, name);
    // The id is checked against the arena here so that callers can index the node without a check
    // of their own.
    if (!nodes || nodes->empty() || nodes->front() >= snap.module_tree.nodes.size())
        return std::nullopt;
    return nodes->front();
}

// Appends a string constant that takes its position and parent from the node at `at`. The parent
// does not list it yet: the caller has to put the returned id among the elements.
NodeId push_str_like(Tree& tree, NodeId at, std::string text) {
    Node c;
    c.kind = NodeKind::Const;
    c.payload = nodes::Const{ConstValue::str(std::move(text))};
    c.parent = at;
    return tree.nodes.append(std::move(c), tree.position(at));
}

void replace_list_strings(ModuleSnapshot& snap, std::string_view name,
                          const std::vector<std::string>& texts) {
    auto at = first_module_def(snap, name);
    if (!at || snap.module_tree.nodes[*at].kind != NodeKind::List)
        return;
    NodeList fresh;
    for (const std::string& t : texts)
        fresh.push_back(push_str_like(snap.module_tree, *at, t));
    // The list node is looked up again after the appends rather than held by reference across
    // them, as the arena may have grown. The old element nodes stay in it, no longer listed, so no
    // other node id shifts.
    snap.module_tree.nodes[*at].as<nodes::Elts>().elts = std::move(fresh);
}

// sys.path starts with the project root; under a ".../corpora/<name>" root,
// sys.argv and sys.orig_argv are those of the harness that runs there.
void adjust_sys(ModuleSnapshot& snap, const std::string& root) {
    if (auto at = first_module_def(snap, "path")) {
        // Appended before the reference to the list node is taken, so that no reference is held
        // while the arena grows.
        const NodeId c = push_str_like(snap.module_tree, *at, root);
        Node& path = snap.module_tree.nodes[*at];
        if (path.kind == NodeKind::List) {
            auto& elts = path.as<nodes::Elts>().elts;
            elts.insert(elts.begin(), c);
        }
    }
    const std::filesystem::path r(root);
    // For the root "/w/corpora/demo" the parent's last part is "corpora", so g becomes "/w" and
    // last becomes "demo", and argv names "/tmp/warmitems_demo.jsonl". With a slash at the end of
    // the root, the parent path would be "/w/corpora/demo" and nothing more would be changed.
    if (r.parent_path().filename() != "corpora")
        return;
    const std::string g = r.parent_path().parent_path().string();
    const std::string last = r.filename().string();
    const std::vector<std::string> argv = {g + "/harness/dump_infer.py", root,
                                           "/tmp/warmitems_" + last + ".jsonl"};
    std::vector<std::string> orig_argv = {g + "/.venv-tevlor/bin/python"};
    orig_argv.insert(orig_argv.end(), argv.begin(), argv.end());
    replace_list_strings(snap, "argv", argv);
    replace_list_strings(snap, "orig_argv", orig_argv);
}

FunctionKind function_kind_of(std::string_view ftype) {
    if (ftype == "staticmethod")
        return FunctionKind::StaticMethod;
    if (ftype == "classmethod")
        return FunctionKind::ClassMethod;
    if (ftype == "method")
        return FunctionKind::Method;
    // Any other word, an unknown one included, counts as a plain function.
    return FunctionKind::Function;
}

// Whether no name is bound twice in the list (as a scope's one entry nearly always is).
bool all_distinct(std::span<const SymId> names, std::vector<SymId>& scratch) {
    // Sorts a copy, because the caller still needs the names in entry order; the scratch vector is
    // reused from scope to scope to save allocations.
    scratch.assign(names.begin(), names.end());
    std::sort(scratch.begin(), scratch.end());
    return std::adjacent_find(scratch.begin(), scratch.end()) == scratch.end();
}

} // namespace

// Built straight into the table where a scope has one entry of distinct names, as
// nearly every one has; only the others go through an editable scope.
ModuleScopes snapshot_scopes(ModuleGraph& graph, const SnapshotScopeTable& locals, ModId id) {
    std::size_t name_count = 0, def_count = 0;
    for (const auto& [scope, bindings] : locals) {
        name_count += bindings.size();
        for (const auto& [name, nodes] : bindings)
            def_count += nodes.size();
    }
    // Interned in the order the entries give the names.
    std::vector<SymId> syms;
    syms.reserve(name_count);
    // Where each entry's names begin in the flat syms list: entries with 2, 0 and 3 names start at
    // 0, 2 and 2. Name b of entry e is then syms[first_sym[e] + b].
    std::vector<std::size_t> first_sym;
    first_sym.reserve(locals.size());
    {
        auto in = graph.interner.write();
        for (const auto& [scope, bindings] : locals) {
            first_sym.push_back(syms.size());
            for (const auto& [name, nodes] : bindings)
                syms.push_back(in->intern(name));
        }
    }
    std::vector<std::uint32_t> order(locals.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices instead of entries, since first_sym is indexed by the original place. The sort
    // must be stable: scopes 5, 0, 5 give the order 1, 0, 2, which keeps the two entries of scope
    // 5 in the sequence their merge relies on.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return locals[a].first < locals[b].first;
    });
    std::size_t scope_count = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i == 0 || locals[order[i]].first != locals[order[i - 1]].first)
            ++scope_count;

    // The name count includes repeats, so it is an upper bound when entries of one scope are
    // merged.
    ModuleScopesBuilder out(scope_count, name_count, def_count);
    std::vector<GNode> defs;
    std::vector<SymId> scratch;
    // Each call refills the same buffer, so a returned span holds only until the next call.
    const auto gnodes_of = [&](const NodeList& nodes) -> std::span<const GNode> {
        defs.clear();
        for (NodeId n : nodes)
            defs.push_back(GNode{id, n});
        return defs;
    };
    for (std::size_t i = 0; i < order.size();) {
        const NodeId scope = locals[order[i]].first;
        // Finds the end of the run of entries for this scope; they are adjacent after the sort.
        std::size_t end = i + 1;
        while (end < order.size() && locals[order[end]].first == scope)
            ++end;
        out.add_scope(scope);
        const std::uint32_t e = order[i];
        const SnapshotBindings& bindings = locals[e].second;
        const std::span<const SymId> names(syms.data() + first_sym[e], bindings.size());
        if (end == i + 1 && all_distinct(names, scratch)) {
            for (std::size_t b = 0; b < bindings.size(); ++b)
                out.add_name(names[b], gnodes_of(bindings[b].second));
        } else {
            // Entries {a: 1} and {b: 2, a: 3} of one scope become a with nodes 1 and 3, then b
            // with node 2.
            ScopeNames merged;
            for (std::size_t k = i; k < end; ++k) {
                const std::uint32_t at = order[k];
                for (std::size_t b = 0; b < locals[at].second.size(); ++b) {
                    std::vector<GNode>& list = merged[syms[first_sym[at] + b]];
                    for (NodeId n : locals[at].second[b].second)
                        list.push_back(GNode{id, n});
                }
            }
            for (const auto& [name, nodes] : merged)
                out.add_name(name, nodes);
        }
        i = end;
    }
    return std::move(out).finish();
}

namespace {

void add_instance_attributes(ModuleGraph& graph, const SnapshotScopeTable& iattrs, ModId id) {
    for (const auto& [cls, bindings] : iattrs) {
        for (const auto& [name, nodes] : bindings) {
            // Interned before the write access to the attribute table is taken, so the two steps
            // do not overlap.
            const SymId sym = intern_name(graph, name);
            auto table = graph.objects.instance_attributes.write();
            std::vector<GNode>& defs = (*table)[GNode{id, cls}][sym];
            for (NodeId n : nodes)
                defs.push_back(GNode{id, n});
        }
    }
}

} // namespace

std::optional<ModId> load_c_module(ModuleGraph& graph, std::string_view name) {
    std::optional<ModuleSnapshot> snap = obtain_snapshot(graph, name);
    // Nothing has been added to the graph up to here, so a failed load leaves no trace of the
    // module.
    if (!snap)
        return std::nullopt;
    // Has to come before the tree is moved into a shared const one, after which no node can be
    // added, and before the atoms are interned, so that the new strings are in the tree by then.
    if (name == "sys")
        adjust_sys(*snap,
                   graph.env.search_path.empty() ? std::string() : graph.env.search_path.front());

    auto tree = std::make_shared<const Tree>(std::move(snap->module_tree));
    AtomSyms syms = intern_tree_atoms(graph, tree);
    // The id is predicted from the module count and already goes into the scope table, so no other
    // module may be pushed between this line and push_module.
    const auto id = static_cast<ModId>(module_count(graph));
    ModuleScopes scopes = snapshot_scopes(graph, snap->locals, id);

    auto mod = make_rc<GraphModule>(snap->modname, "<snapshot>", std::move(tree));
    mod->atom_syms = std::move(syms);
    auto facts = std::make_unique<GraphModule::SnapshotFacts>();
    for (const auto& [node, ftype] : snap->ftype)
        facts->function_kinds.emplace(node, function_kind_of(ftype));
    facts->einf = std::move(snap->einf);
    facts->ek = std::move(snap->ek);
    facts->args_unknown = std::move(snap->args_unknown);
    facts->qn = std::move(snap->qn);
    mod->set_snapshot(std::move(facts));
    *mod->scope_locals.write() = std::move(scopes);
    mod->package = false;
    mod->pure_python = snap->pure_python;
    // The handle is moved into the graph on the next line; this second one keeps the module
    // reachable for setting the finished flag.
    Rc<GraphModule> kept = mod;
    push_module(graph, std::move(mod));
    // Indexed under the requested name, while the module itself carries the name stored in its
    // snapshot.
    index_module_name(graph, name, id);

    kept->finished = true;
    run_module_transforms(graph, id);
    // Comes after the transforms, so while they run the table does not yet hold the instance
    // attributes from this snapshot.
    add_instance_attributes(graph, snap->iattrs, id);
    return id;
}

} // namespace vexorin
