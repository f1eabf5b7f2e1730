// Generates data/star_imports.txt: for every key of data/gen/star_import_keys.txt, the
// names `from <key> import *` binds, as the engine sees the module.
// - A module built into the interpreter (one with a module snapshot compiled into the
//   program) gets the public names of its snapshot's module scope, in stored order.
// - A module written in Python gets the public names its module scope binds, in the
//   order our own builder records them. Its star imports, absolute and relative, are
//   expanded through the names of whatever module they reach (key or not); the rows are
//   rebuilt until none changes.
// - The engine extends some modules with a stub once they are built: the stub's new
//   module-level names follow the module's own, in the stub's order (a name both bind
//   keeps its place). STUBDIR (data/stubs) holds those stubs, one file <module>.py
//   each, as the engine embeds them; "multiprocessing" also takes the public class
//   attributes of its default context classes.
// A row whose count differs from the key file's is still written (platform rows follow
// this machine); each such row is listed on stderr.
//
// Usage (from the worktree, after a build):
//   lib=$("$(tools/find-python312)" -c 'import os; print(os.path.dirname(os.__file__))')
//   build/gen_star_imports "$lib" data/gen/star_import_keys.txt data/stubs
//   >data/star_imports.txt
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "pyast/build.h"
#include "pyinfer/snapshot/snapshot.h"
#include "pyinfer/snapshot/snapshot_table.h"

namespace fs = std::filesystem;

namespace {

struct Key {
    std::string name;
    std::size_t expected;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool is_public(std::string_view name) {
    return !name.empty() && name[0] != '_';
}

std::vector<Key> read_keys(const char* path) {
    std::vector<Key> keys;
    std::ifstream kf(path);
    std::string line;
    while (std::getline(kf, line)) {
        std::istringstream words(line);
        Key k;
        if (line.empty() || line[0] == '#' || !(words >> k.name >> k.expected))
            continue;
        keys.push_back(std::move(k));
    }
    return keys;
}

struct Source {
    std::string text;
    bool is_package = false;
};

// Modules that exist only under another module's name: os puts its path module there.
constexpr std::pair<std::string_view, std::string_view> kModuleAliases[] = {
    {"os.path", "posixpath"},
};

// The module's source file under LIBDIR (a package's __init__.py), or nothing.
std::optional<Source> module_source(const fs::path& lib, std::string_view dotted) {
    for (const auto& [alias, target] : kModuleAliases)
        if (dotted == alias)
            dotted = target;
    fs::path base = lib;
    std::string rest(dotted);
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1))
        base /= rest.substr(0, dot);
    if (fs::exists(base / (rest + ".py")))
        return Source{read(base / (rest + ".py")), false};
    if (fs::exists(base / rest / "__init__.py"))
        return Source{read(base / rest / "__init__.py"), true};
    return std::nullopt;
}

// The public names of the module scope of the built-in module's snapshot, or nothing.
std::optional<std::vector<std::string>> snapshot_row(std::string_view module) {
    auto blob = vexorin::find_module_snapshot(module);
    if (!blob)
        return std::nullopt;
    auto snapshot = vexorin::decode_binary_module_snapshot(*blob);
    if (!snapshot)
        return std::nullopt;
    std::vector<std::string> row;
    for (const auto& [scope, bindings] : snapshot->locals)
        if (scope == 0)
            for (const auto& [name, nodes] : bindings)
                if (is_public(name))
                    row.push_back(name);
    return row;
}

struct PythonRow {
    std::vector<std::string> names;
    std::vector<std::string> star_sources; // the modules its star imports name
};

// Builds `text` as the module `facts` names and reads its module scope.
PythonRow python_row(std::string_view text, vexorin::ModuleFacts facts,
                     const vexorin::StarImportTable& table) {
    facts.star_imports = &table;
    facts.star_imports_relative = true;
    auto built = vexorin::parse_and_build(text, facts);
    PythonRow row;
    if (!built.tree) {
        std::cerr << "gen_star_imports: " << facts.path << ":" << built.error_line << ": "
                  << built.error_message << " (its row is left empty)\n";
        return row;
    }
    const auto& tree = *built.tree;
    const vexorin::ScopeLocals::Names module_names = tree.scope_locals.find(0).value();
    for (const auto& [atom, defs] : module_names) {
        const std::string n(tree.atoms.text(atom));
        if (is_public(n))
            row.names.push_back(n);
    }
    for (const auto& node : tree.nodes) {
        const auto* f = node.kind == vexorin::NodeKind::ImportFrom
                            ? &node.as<vexorin::nodes::ImportFrom>()
                            : nullptr;
        if (!f || f->names.empty() || tree.atoms.text(f->names[0].name) != "*")
            continue;
        const std::string modname(tree.atoms.text(f->modname));
        auto absolute =
            f->level ? vexorin::relative_star_source(facts, *f->level, modname) : modname;
        if (absolute)
            row.star_sources.push_back(*absolute);
    }
    return row;
}

// Appends the names `row` lacks, in order.
void merge_names(std::vector<std::string>& row, const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (std::find(row.begin(), row.end(), n) == row.end())
            row.push_back(n);
}

// The stubs by module name. The multiprocessing context text lives beside them but
// extends nothing: the class attributes it reaches are read from the library below.
std::map<std::string, std::string> read_stubs(const fs::path& dir) {
    std::map<std::string, std::string> stubs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".py" && entry.path().stem() != "multiprocessing_context")
            stubs[entry.path().stem().string()] = read(entry.path());
    return stubs;
}

// The class attributes that "multiprocessing" takes from its default context: of
// DefaultContext and then BaseContext, each public name with a binding, in order.
std::vector<std::string> context_class_names(const fs::path& lib) {
    auto source = module_source(lib, "multiprocessing.context");
    std::vector<std::string> names;
    if (!source)
        return names;
    auto built = vexorin::parse_and_build(
        source->text, vexorin::ModuleFacts{"multiprocessing.context", "context.py", false});
    if (!built.tree)
        return names;
    const auto& tree = *built.tree;
    for (std::string_view cls : {"DefaultContext", "BaseContext"}) {
        for (vexorin::NodeId id = 0; id < tree.nodes.size(); ++id) {
            const auto* c = tree.nodes[id].kind == vexorin::NodeKind::ClassDef
                                ? &tree.nodes[id].as<vexorin::nodes::ClassDef>()
                                : nullptr;
            if (!c || tree.nodes[id].parent != 0 || tree.atoms.text(c->name) != cls)
                continue;
            const vexorin::ScopeLocals::Names class_names = tree.scope_locals.find(id).value();
            for (const auto& [atom, defs] : class_names) {
                const std::string n(tree.atoms.text(atom));
                if (!defs.empty() && (n.empty() || n[0] != '_'))
                    merge_names(names, {n});
            }
            break;
        }
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: gen_star_imports LIBDIR KEYFILE STUBDIR\n";
        return 2;
    }
    const fs::path lib = argv[1];
    if (!fs::exists(lib / "os.py")) {
        std::cerr << "gen_star_imports: " << lib << " is not CPython's Lib directory\n";
        return 2;
    }
    const auto keys = read_keys(argv[2]);
    if (keys.empty() || !fs::is_directory(argv[3])) {
        std::cerr << "gen_star_imports: no keys in " << argv[2] << " or no directory " << argv[3]
                  << "\n";
        return 2;
    }
    const auto stubs = read_stubs(argv[3]);
    const auto context_names = context_class_names(lib);

    // Every module a star import reaches takes part, key or not; built-in modules first.
    vexorin::StarImportTable table;
    std::map<std::string, Source> sources;
    auto add_module = [&](const std::string& name) {
        if (table.count(name) || sources.count(name))
            return;
        if (auto row = snapshot_row(name))
            table[name] = std::move(*row);
        else if (auto source = module_source(lib, name))
            sources[name] = std::move(*source);
        else
            table[name]; // neither: binds nothing, like a module the table lacks
    };
    for (const auto& k : keys)
        add_module(k.name);
    // A star import reaches through others, so rebuild until the table holds still. Rows
    // only grow as the table does, so this ends; the bound guards against a fault.
    bool changed = true;
    for (int round = 0; changed && round < 100; ++round) {
        changed = false;
        std::vector<std::string> reached;
        for (const auto& [name, source] : sources) {
            auto row = python_row(source.text, {name, name, source.is_package}, table);
            reached.insert(reached.end(), row.star_sources.begin(), row.star_sources.end());
            if (auto stub = stubs.find(name); stub != stubs.end()) {
                // Stubs are built under the empty name, never as part of a package.
                auto extension = python_row(stub->second, {"", stub->first + ".py", false}, table);
                reached.insert(reached.end(), extension.star_sources.begin(),
                               extension.star_sources.end());
                merge_names(row.names, extension.names);
            }
            if (name == "multiprocessing")
                merge_names(row.names, context_names);
            auto [it, fresh] = table.try_emplace(name);
            if (fresh || it->second != row.names) {
                it->second = std::move(row.names);
                changed = true;
            }
        }
        for (const auto& name : reached)
            if (!table.count(name) && !sources.count(name)) {
                add_module(name);
                changed = true;
            }
    }
    if (changed) {
        std::cerr << "gen_star_imports: the table does not settle\n";
        return 1;
    }
    for (const auto& k : keys) {
        const auto& row = table[k.name];
        if (row.size() != k.expected)
            std::cerr << "count differs: " << k.name << " " << row.size() << " (expected "
                      << k.expected << ")\n";
        std::cout << k.name;
        for (const auto& v : row)
            std::cout << ' ' << v;
        std::cout << '\n';
    }
    return 0;
}
