/*
 * Turns import statements, dotted names and file paths into registered modules or into outcomes
 * that say why there is none. resolve_import_target makes a name absolute, import_module_by_name
 * asks the name index and then the finder, import_found acts on the kind found, and
 * load_module_by_name reads, parses and registers a file. A file's module is registered and
 * indexed before it is finished, so a circular import can meet it half done instead of building it
 * again. Searches, failures and modules the index does not lead to are remembered in `loading` for
 * the engine's life.
 */
#include "pyinfer/loading/loader.h"

#include <algorithm>

#include "platform/paths.h"
#include "pyast/build.h"
#include "pyast/source.h"
#include "pyast/source_file.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/cmodule.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/loading/finder.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {
namespace {

// Without a dot, find gives npos and the whole name comes back.
std::string_view first_component(std::string_view name) {
    return name.substr(0, name.find('.'));
}

} // namespace

namespace load_text {

std::string no_source_file(std::string_view path) {
    return "Unable to build an AST for " + std::string(path) + ".";
}

std::string unreadable(std::string_view path, std::string_view os_error) {
    return "Unable to load file " + std::string(path) + ":\n" + std::string(os_error);
}

std::string parse_failed(std::string_view message, std::string_view name, std::uint32_t line) {
    return "Parsing Python code failed:\n" + std::string(message) + " (" + std::string(name) +
           ", line " + std::to_string(line) + ")";
}

std::string import_failed(std::string_view name, std::string_view finder_error) {
    return "Failed to import module " + std::string(name) + " with error:\n" +
           std::string(finder_error) + ".";
}

std::string no_snapshot(std::string_view name) {
    return "Loading " + std::string(name) + " failed with:\nsnapshot unavailable";
}

std::string compiled_only(std::string_view name) {
    return "Unable to load compiled module " + std::string(name) + ".";
}

std::string no_file_for_module(std::string_view name) {
    return "Can't find a file for module " + std::string(name) + ".";
}

} // namespace load_text

// Undecodable bytes give a plain load failure. Other source errors count as syntax failures, which
// also carry the path and the module name.
LoadOutcome source_error_outcome(const SourceError& error, std::string_view abs_path,
                                 std::string_view name) {
    if (error.kind == SourceError::Kind::Undecodable)
        return LoadFailed{"Wrong or no encoding specified for " + std::string(abs_path) + "."};
    return LoadSyntaxFailed{"Python 3 encoding specification error or unknown encoding:\n" +
                                error.message,
                            std::string(abs_path), std::string(name)};
}

// The name "pkg.__init__" gives "pkg" as a package whatever the path is. Otherwise the file
// decides: "pkg" from /lib/pkg/__init__.py is a package, "pkg.m" from /lib/pkg/m.py is not.
BuildName build_name_for(std::string_view name, std::string_view abs_path) {
    constexpr std::string_view kInit = ".__init__";
    if (name.ends_with(kInit))
        return {std::string(name.substr(0, name.size() - kInit.size())), true};
    // For a path without a slash, npos + 1 wraps to 0 and the whole path is the base.
    std::string_view base = abs_path.substr(abs_path.rfind('/') + 1);
    std::string_view stem = base.substr(0, base.rfind('.'));
    return {std::string(name), stem == "__init__"};
}

// Sorted by path for the binary search in find. The stable sort keeps the given order among
// entries of one path, so the first match in that order wins.
ParsedTrees::ParsedTrees(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.path < b.path; });
}

SharedTree ParsedTrees::find(std::string_view abs_path, const BuildName& built) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), abs_path,
                               [](const Entry& e, std::string_view p) { return e.path < p; });
    // One file may have been parsed under several names; only the tree whose module
    // facts match is the tree the loader would build.
    for (; it != entries_.end() && it->path == abs_path; ++it) {
        const SharedTree& tree = *it->tree;
        // Tested before front(), which needs at least one node.
        if (!tree || tree->nodes.empty())
            continue;
        const auto* root = tree->nodes.front().try_as<nodes::Module>();
        if (root && root->name == built.name && root->file == abs_path &&
            root->package == built.package)
            return tree;
    }
    return nullptr;
}

// Drops up to `count` trailing parts but keeps the first: "a.b.c" gives "a" for 2 and also for 3.
// Callers that must notice going too far have to count the dots themselves.
std::string_view dotted_prefix(std::string_view text, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        auto dot = text.rfind('.');
        if (dot == std::string_view::npos)
            break;
        text = text.substr(0, dot);
    }
    return text;
}

// In the plain module "a.b.c", level 1 with "d" gives "a.b.d" and level 2 gives "a.d". In the
// package "a.b", level 1 gives "a.b.d", as a package is its own first level. No level means the
// name is already absolute, and no value comes back when the level climbs past the top.
std::optional<std::string> relative_import_base(const ImportingModule& from, std::string_view name,
                                                std::optional<std::uint32_t> level) {
    if (!level)
        return std::string(name);
    std::string_view package;
    std::uint32_t remaining = 0;
    // Level 0 is the implicit relative attempt: "x" becomes "a.x" in the module "a.b" and "a.b.x"
    // in the package "a.b". No climb is checked for it.
    if (*level == 0) {
        package = from.package ? from.name : dotted_prefix(from.name, 1);
    } else if (from.package) {
        package = dotted_prefix(from.name, *level - 1);
        remaining = *level - 1;
    } else if (!from.path.empty() && from.path != "<?>" && [&] {
                   // A module beside sibling directories but outside any package
                   // imports them by their own names.  The file system is asked
                   // directly, not through the finder's cache: the test must see
                   // what is there now.
                   auto slash = from.path.rfind('/');
                   std::string_view dir = slash == std::string_view::npos
                                              ? std::string_view()
                                              : from.path.substr(0, slash);
                   // Both probes share one buffer: the directory, then each entry.
                   constexpr std::string_view init = "__init__.py";
                   // For "util.io" the entry asked for is "util", with no file suffix, so a lone
                   // util.py beside the module does not satisfy the test.
                   std::string_view sibling = first_component(name);
                   std::string probe;
                   probe.reserve(dir.size() + 1 + std::max(init.size(), sibling.size()));
                   probe.append(dir).append(1, '/');
                   const std::size_t entry_at = probe.size();
                   if (path_exists(probe.append(init)))
                       return false;
                   probe.resize(entry_at);
                   return path_exists(probe.append(sibling));
               }()) {
        // `package` stays empty, so the result is the bare name: ".util" in such a module becomes
        // "util". Levels beyond the first still have to fit the module's name.
        remaining = *level - 1;
    } else {
        package = dotted_prefix(from.name, *level);
        remaining = *level;
    }
    // The dots count the parts that can be dropped. "a.b.c" has two, so a climb of 3 fails here
    // although dotted_prefix stopped at "a".
    if (remaining != 0 &&
        static_cast<std::size_t>(std::count(from.name.begin(), from.name.end(), '.')) < remaining)
        return std::nullopt;
    if (package.empty())
        return std::string(name);
    std::string out(package);
    // "from . import x" has no module name, and the package itself is the answer.
    if (!name.empty()) {
        out += '.';
        out += name;
    }
    return out;
}

namespace {

// The view is made of pointers into the graph, so building one for each call copies no tables or
// caches.
ModuleFinder engine_finder(ModuleGraph& g) {
    return {&g.env.probe,       &g.env.probe_builtin,     &g.env.probe_stdlib,
            &g.env.search_path, &g.loading.is_file_cache, &g.loading.is_dir_cache};
}

// What `read` makes of the finder's answer for a dotted name (failures as the import
// failure text), searched once per name and engine: the search reads only the
// probe, the search path and file tests that keep their first answer, so a second
// search would give the same answer.  `read` runs under the memo's guard.
template <class Read> auto read_find_entry(ModuleGraph& g, const std::string& name, Read read) {
    {
        auto memo = g.loading.find_memo.read();
        if (auto it = memo->find(name); it != memo->end())
            return read(it->second);
    }
    FindResult found = module_file_search(engine_finder(g), split_dotted_name(name));
    // The text is completed before it is stored, so a later hit reports the same words as the
    // first search.
    if (auto* text = std::get_if<std::string>(&found))
        found = load_text::import_failed(name, *text);
    // Read before `found` is moved into the memo.
    auto answer = read(found);
    g.loading.find_memo.write()->emplace(name, std::move(found));
    return answer;
}

Tree one_node_tree(std::string_view name, std::string_view file) {
    Tree tree;
    Node root;
    root.kind = NodeKind::Module;
    // The payload of the kind has to be in place before as<nodes::Module>() can fill it.
    root.payload = snapshot_payload_for(NodeKind::Module);
    root.parent = 0;
    auto& mod = root.as<nodes::Module>();
    mod.name = std::string(name);
    mod.file = std::string(file);
    tree.nodes.append(std::move(root));
    intern_atom(tree.atoms, "");
    return tree;
}

// The outcome is kept under the file and the name asked for, the pair load_module_by_name looks up
// before it reads anything. One file may therefore fail separately under two names.
LoadOutcome remember_failure(ModuleGraph& g, const std::string& abs, std::string_view name,
                             LoadOutcome outcome) {
    g.loading.build_failures.write()->insert_or_assign({abs, std::string(name)}, outcome);
    return outcome;
}

// Takes the place of a file path in lookups for modules that come from the snapshot.
constexpr std::string_view kSnapshotOrigin = "<snapshot>";

// The module built earlier from `origin` under `name`: the indexed one when it came
// from there, else one built while the name was indexed for another module.
std::optional<ModId> built_module(const ModuleGraph& g, const std::string& origin,
                                  std::string_view name) {
    if (auto id = find_loaded_module(g, name, origin))
        return id;
    auto memo = g.loading.unindexed_modules.read();
    if (auto it = memo->find({origin, std::string(name)}); it != memo->end())
        return it->second;
    return std::nullopt;
}

// Remembers a module that the name index does not lead to.
void note_if_unindexed(ModuleGraph& g, const std::string& origin, std::string_view name,
                       std::string_view built_name, ModId id) {
    {
        auto index = g.name_index.read();
        // A different id under the name means the index leads to another module, so this one has
        // to be noted to be found again.
        if (auto it = index->find(std::string(built_name)); it != index->end() && it->second == id)
            return;
    }
    // The key is the name asked for, which is what built_module searches with. The test above uses
    // the name the module was registered under, and the two may differ.
    g.loading.unindexed_modules.write()->insert_or_assign({origin, std::string(name)}, id);
}

// The parse phase's tree of the file, shared: no transform edits a registered tree, so
// the file's own check reads the very tree the engine infers over.
SharedTree parsed_tree(const ModuleGraph& g, std::string_view abs, const BuildName& built) {
    // Without trees from a parse phase the answer is null, and the caller reads and parses the
    // file itself.
    if (!g.loading.parsed_trees)
        return nullptr;
    return g.loading.parsed_trees->find(abs, built);
}

// The kind decides the route: built-ins and standard library extensions come from the snapshot,
// files go through load_module_by_name, and a namespace package gets a bare root node. An
// extension outside the standard library becomes an empty module, so importing it succeeds
// although nothing is known of its names.
LoadOutcome import_found(ModuleGraph& g, std::string_view name, const FoundModule& found) {
    auto c_module = [&]() -> LoadOutcome {
        const std::string origin(kSnapshotOrigin);
        // Asked before loading, so a snapshot module already built under this name is used again.
        if (auto id = built_module(g, origin, name))
            return Loaded{*id};
        if (auto id = load_c_module(g, name)) {
            index_module_name(g, name, *id);
            note_if_unindexed(g, origin, name, name, *id);
            return Loaded{*id};
        }
        return LoadFailed{load_text::no_snapshot(name)};
    };
    switch (found.kind) {
    case ModuleFileKind::CBuiltin:
        return c_module();
    case ModuleFileKind::CExtension:
        if (g.env.probe_stdlib.contains(std::string(name.substr(0, name.find('.')))))
            return c_module();
        return Loaded{new_empty_module(g, name)};
    case ModuleFileKind::Source:
    case ModuleFileKind::PackageDir:
        if (!found.location)
            return LoadFailed{load_text::no_file_for_module(name)};
        return load_module_by_name(g, *found.location, name, false);
    case ModuleFileKind::Compiled:
        return LoadFailed{load_text::compiled_only(name)};
    case ModuleFileKind::Namespace: {
        ModId id = register_module_tree(g, name, "", one_node_tree(name, ""), true, true);
        index_module_name(g, name, id);
        return Loaded{id};
    }
    // A frozen module with a known file is loaded from that file like ordinary source. Without one
    // it is left empty.
    case ModuleFileKind::Frozen:
        if (found.location)
            return load_module_by_name(g, *found.location, name, false);
        return Loaded{new_empty_module(g, name)};
    }
    return LoadFailed{load_text::no_file_for_module(name)};
}

} // namespace

// Each call registers another module, so callers look in the index first when they want an
// existing one. The path "<?>" also keeps relative_import_base from testing the disk beside it.
ModId new_empty_module(ModuleGraph& graph, std::string_view name) {
    ModId id = register_module_tree(graph, name, "<?>", one_node_tree(name, "<?>"), false, true);
    index_module_name(graph, name, id);
    return id;
}

// Goes from cheap to costly: the index, the skip list, remembered failures, modules outside the
// index, a tree from the parse phase, and last the file itself. `source` lets a path be read even
// when source_file_for_path finds nothing for it.
LoadOutcome load_module_by_name(ModuleGraph& g, std::string_view path_in, std::string_view name,
                                bool source) {
    std::string path(path_in);
    if (auto id = find_loaded_module(g, name, path))
        return Loaded{*id};
    if (auto resolved = source_file_for_path(engine_finder(g), path)) {
        path = std::move(*resolved);
        source = true;
    }
    // Asked again because the path may have changed: "/lib/m.pyi" becomes "/lib/m.py" when that
    // file exists.
    if (auto id = find_loaded_module(g, name, path))
        return Loaded{*id};
    if (!source)
        return LoadFailed{load_text::no_source_file(path_in)};
    std::string abs = absolute_module_path(path);
    // Nothing is built or remembered for a skipped path. The flag raised here stays up until
    // lower_message_suppression is called.
    if (g.loading.skip_paths.read()->contains(abs)) {
        g.loading.suppress_messages = true;
        return LoadSkipped{};
    }
    {
        // A file that failed once is not read again under that name, even if it has changed since.
        auto failures = g.loading.build_failures.read();
        if (auto it = failures->find({abs, std::string(name)}); it != failures->end())
            return it->second;
    }
    if (auto id = built_module(g, abs, name))
        return Loaded{*id};
    BuildName built = build_name_for(name, abs);
    SharedTree tree = parsed_tree(g, abs, built);
    if (!tree) {
        // Reading, decoding and parsing can each fail, and each failure is remembered under the
        // name asked for, though a parse failure reports the built name.
        auto bytes = read_source_file(abs);
        if (auto* err = std::get_if<FileReadError>(&bytes))
            return remember_failure(g, abs, name,
                                    LoadFailed{load_text::unreadable(path, err->description)});
        auto decoded = read_source(std::get<std::string>(bytes), abs);
        if (auto* err = std::get_if<SourceError>(&decoded))
            return remember_failure(g, abs, name, source_error_outcome(*err, abs, name));
        BuildOutcome parsed = parse_and_build(std::get<SourceText>(decoded).text,
                                              ModuleFacts{built.name, abs, built.package});
        if (!parsed.tree)
            return remember_failure(
                g, abs, name,
                LoadSyntaxFailed{
                    load_text::parse_failed(parsed.error_message, built.name, parsed.error_line),
                    abs, built.name});
        // Made const and shared, the same form in which the parse phase hands over its trees.
        tree = std::make_shared<const Tree>(std::move(*parsed.tree));
    }
    // Registering and indexing must come before finish_module, which may import modules that
    // import this one. Left until later, a circular import would find no entry and start a second
    // build.
    ModId id = register_module_tree(g, built.name, abs, std::move(tree), built.package, true);
    index_module_name(g, built.name, id);
    note_if_unindexed(g, abs, name, built.name, id);
    finish_module(g, id);
    // Runs after the post-build steps because they append to a name's list. A stub merged earlier
    // would get the real file's import bindings added to its own.
    apply_module_extender(g, id);
    return Loaded{id};
}

// Turning `use_cache` off passes over the name index alone. The finder's memo and the lookups by
// path in load_module_by_name still apply.
LoadOutcome import_module_by_name(ModuleGraph& g, std::string_view name, bool use_cache) {
    if (use_cache) {
        auto index = g.name_index.read();
        if (auto it = index->find(std::string(name)); it != index->end())
            return Loaded{it->second};
    }
    // These names are not searched for on disk. When the index does not answer, they get a new
    // empty module.
    if (name.empty() || name == "__main__")
        return Loaded{new_empty_module(g, name)};
    // The entry is copied out so that the memo's guard is gone before loading starts, since
    // loading may run further searches that write to the memo.
    FindResult entry = read_find_entry(g, std::string(name), [](const FindResult& r) { return r; });
    if (auto* text = std::get_if<std::string>(&entry))
        return LoadFailed{*text};
    return import_found(g, name, std::get<FoundModule>(entry));
}

// `name` replaces the statement's own module name when given. A node that is not a from-import has
// neither module name nor level, so for a plain import the caller passes the name and it is taken
// as absolute.
LoadOutcome resolve_import_target(ModuleGraph& g, ModId m, NodeId n,
                                  std::optional<std::string_view> name) {
    Rc<GraphModule> mod = module_by_id(g, m);
    std::string module_name;
    std::optional<std::uint32_t> level;
    if (const auto* from = mod->tree.node(n).try_as<nodes::ImportFrom>()) {
        module_name = atom_view(mod->tree, from->modname);
        level = from->level;
    }
    const std::string_view wanted = name ? *name : std::string_view(module_name);
    auto absolute =
        relative_import_base(ImportingModule{mod->name, mod->path, mod->package}, wanted, level);
    if (!absolute)
        return LoadTooManyLevels{};
    // When a module imports its own name, the index could answer with the importer itself, so the
    // finder is asked instead.
    const bool use_cache = *absolute != mod->name;
    // At level 0 in the module "a.b", "x" is tried as "a.x" and after a failure as "x". At level 1
    // the failure stands. With no level the name is unchanged, so there is no second attempt.
    LoadOutcome r = import_module_by_name(g, *absolute, use_cache);
    // Only an implicit relative attempt falls back to the name as written.
    if (!std::holds_alternative<Loaded>(r) && level.value_or(0) == 0 && wanted != *absolute)
        return import_module_by_name(g, wanted, use_cache);
    return r;
}

bool is_builtin_module_name(const ModuleGraph& graph, const std::string& top) {
    return graph.env.probe_builtin.contains(top);
}

bool is_stdlib_module_name(const ModuleGraph& graph, const std::string& top) {
    return graph.env.probe_stdlib.contains(top);
}

const std::vector<std::string>& extension_suffixes(const ModuleGraph& graph) {
    return graph.env.probe.ext_suffixes;
}

// The flag belongs to the whole engine and does not tell which skipped path raised it.
bool messages_suppressed(const ModuleGraph& graph) {
    return graph.loading.suppress_messages;
}

void lower_message_suppression(ModuleGraph& graph) {
    graph.loading.suppress_messages = false;
}

bool module_is_findable(ModuleGraph& graph, std::span<const std::string> parts, std::size_t count) {
    parts = parts.first(std::min(count, parts.size()));
    // The memo is keyed by the dotted name, which splits back into these parts only
    // when there are some and none holds a dot.
    const bool splits_back =
        !parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) {
            return p.find('.') != std::string::npos;
        });
    // The single part "a.b" would share the key "a.b" with the parts "a" and "b" although the
    // finder treats them differently, so such parts go to the finder without the memo.
    if (!splits_back)
        return module_is_findable(engine_finder(graph), parts);
    // Shares its memo with import_module_by_name, so asking here first spares a later import the
    // search.
    return read_find_entry(graph, join_parts(parts), [](const FindResult& r) {
        return std::holds_alternative<FoundModule>(r);
    });
}

} // namespace vexorin
