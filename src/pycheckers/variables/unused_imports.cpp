// Imports of a module that no use consumed: one W0611 per imported name, then one
// W0614 per wildcard import with names left over.
#include <algorithm>
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/loader.h"

namespace vexorin {
namespace {

using namespace vars;

struct ImportPair {
    std::string name;
    std::optional<std::string> alias;
};

struct ImportStatement {
    std::vector<ImportPair> pairs;
    bool is_from = false;
    std::string modname;
};

ImportStatement read_import(const ModuleGraph& graph, GNode stmt) {
    const Node& node = graph_node(graph, stmt);
    const Tree& tree = module_tree(graph, stmt.m);
    ImportStatement out;
    const std::vector<nodes::Alias>* aliases = nullptr;
    if (node.kind == NodeKind::Import) {
        aliases = &node.as<nodes::Import>().names;
    } else {
        const auto& from = node.as<nodes::ImportFrom>();
        aliases = &from.names;
        out.is_from = true;
        out.modname = atom_text(tree, from.modname);
    }
    for (const nodes::Alias& a : *aliases)
        out.pairs.push_back({atom_text(tree, a.name),
                             a.asname ? std::optional(atom_text(tree, *a.asname)) : std::nullopt});
    return out;
}

bool is_import_statement(const ModuleGraph& graph, GNode g) {
    const NodeKind k = kind_of(graph, g);
    return k == NodeKind::Import || k == NodeKind::ImportFrom;
}

bool bound_by_augmented_assignment(const ModuleGraph& graph, const std::vector<GNode>& defs) {
    return std::any_of(defs.begin(), defs.end(), [&](GNode d) {
        if (kind_of(graph, d) != NodeKind::AssignName)
            return false;
        std::optional<GNode> up = node_parent(graph, d);
        while (up &&
               (kind_of(graph, *up) == NodeKind::List || kind_of(graph, *up) == NodeKind::Tuple ||
                kind_of(graph, *up) == NodeKind::AssignName))
            up = node_parent(graph, *up);
        return up && kind_of(graph, *up) == NodeKind::AugAssign;
    });
}

std::optional<std::string> candidate_key(std::string_view pending, const ImportPair& pair) {
    if (pair.name == "*")
        return std::string(pending);
    if (pending == pair.name || (pair.alias && pending == *pair.alias) ||
        (pair.name.starts_with(pending) && pair.name.find('.') != std::string::npos))
        return pair.name;
    return std::nullopt;
}

// The imported module itself binds the name by a `__future__` import.
bool reexports_future_import(ModuleGraph& graph, GNode stmt, std::string_view modname,
                             std::string_view key) {
    const LoadOutcome outcome = resolve_import_target(graph, stmt.m, stmt.n, modname);
    const Loaded* loaded = std::get_if<Loaded>(&outcome);
    if (!loaded)
        return false;
    const SymId name = intern_name(graph, key);
    const GNode root{loaded->id, 0};
    if (!scope_has_local(graph, root, name))
        return false;
    for (GNode d : scope_locals_lookup(graph, root, name)) {
        const Node& node = graph_node(graph, d);
        if (node.kind == NodeKind::ImportFrom &&
            atom_view(module_tree(graph, d.m), node.as<nodes::ImportFrom>().modname) ==
                "__future__")
            return true;
    }
    return false;
}

bool contains_text(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

bool is_lowercase_dunder_name(std::string_view name) {
    if (name.size() <= 4 || !name.starts_with("__") || !name.ends_with("__"))
        return false;
    return std::all_of(name.begin() + 2, name.end() - 2,
                       [](char c) { return c >= 'a' && c <= 'z'; });
}

void report_unused_imports(const std::vector<std::string>& annotation_names, CheckerCtx& ctx,
                           ScopeNameMap pending) {
    ModuleGraph& graph = ctx.graph;
    std::vector<std::pair<std::string, GNode>> candidates;
    std::unordered_set<std::string> keys;
    for (const auto& [name, defs] : pending) {
        if (bound_by_augmented_assignment(graph, defs))
            continue;
        const std::string text = name_text(graph, name);
        for (GNode d : defs) {
            if (!is_import_statement(graph, d))
                continue;
            for (const ImportPair& pair : read_import(graph, d).pairs)
                if (std::optional<std::string> key = candidate_key(text, pair);
                    key && keys.insert(*key).second)
                    candidates.emplace_back(std::move(*key), d);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        return node_lineno(graph, a.second) < node_lineno(graph, b.second);
    });

    std::unordered_set<std::string> handled;
    std::vector<std::pair<std::pair<std::string, GNode>, std::vector<std::string>>> wildcards;
    for (const auto& [key, stmt] : candidates) {
        const ImportStatement import = read_import(graph, stmt);
        for (const ImportPair& pair : import.pairs) {
            const std::string effective = pair.name == "*" ? key : pair.name;
            if (handled.contains(effective))
                continue;
            if (key != effective && !(pair.alias && key == *pair.alias))
                continue;
            handled.insert(effective);
            const bool annotation = contains_text(annotation_names, pair.name) ||
                                    (pair.alias && contains_text(annotation_names, *pair.alias));
            bool dummy = pair.alias && is_dummy_variable_name(*pair.alias);
            if (!import.is_from || import.modname.empty()) {
                if (import.is_from && is_lowercase_dunder_name(pair.name))
                    dummy = true;
                if (annotation || dummy)
                    continue;
                const std::string text =
                    pair.alias ? pair.name + " imported as " + *pair.alias : "import " + pair.name;
                if (!under_type_checking_test(graph, ctx.cache, stmt))
                    report_in_node_module(ctx, msg::W0611, stmt, node_lineno(ctx.graph, stmt),
                                          plain_column(ctx.graph, stmt), {text});
                continue;
            }
            if (import.modname == "__future__" || is_lowercase_dunder_name(pair.name) ||
                reexports_future_import(graph, stmt, import.modname, key) || annotation || dummy)
                continue;
            if (pair.name == "*") {
                auto group = std::find_if(wildcards.begin(), wildcards.end(), [&](const auto& w) {
                    return w.first.first == import.modname && w.first.second == stmt;
                });
                if (group == wildcards.end())
                    group = wildcards.insert(wildcards.end(), {{import.modname, stmt}, {}});
                group->second.push_back(key);
                continue;
            }
            std::string text = pair.name + " imported from " + import.modname;
            if (pair.alias)
                text += " as " + *pair.alias;
            if (!under_type_checking_test(graph, ctx.cache, stmt))
                report_in_node_module(ctx, msg::W0611, stmt, node_lineno(ctx.graph, stmt),
                                      plain_column(ctx.graph, stmt), {text});
        }
    }
    for (const auto& [group, names] : wildcards) {
        std::string list = names.back();
        if (names.size() > 1) {
            list.clear();
            for (std::size_t i = 0; i + 1 < names.size(); ++i)
                list += (i ? ", " : "") + names[i];
            list += " and " + names.back();
        }
        report_in_node_module(ctx, msg::W0614, group.second, node_lineno(ctx.graph, group.second),
                              plain_column(ctx.graph, group.second), {list, group.first});
    }
}

} // namespace vexorin
