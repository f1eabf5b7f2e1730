// Imports of a module that no use consumed: one W0611 per imported name, then one
// W0614 per wildcard import with names left over.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

using namespace vars;

// One imported name as the statement writes it. The texts serve comparisons and messages, the
// atoms only the index. For `import numpy as np` the name is `numpy` and the alias `np`.
struct ImportPair {
    std::string name;
    std::optional<std::string> alias;
    Atom name_atom = 0;             // the tree's one atom of the name's text
    std::optional<Atom> alias_atom; // and of the alias's
};

struct ImportStatement {
    std::vector<ImportPair> pairs;
    bool is_from = false;
    std::string modname;
};

// An atom table may hold a text under more than one atom (a table restored from
// its list of texts); the one that a look-up of the text finds stands for all.
Atom canonical_atom(const Tree& tree, Atom atom) {
    return find_atom(tree.atoms, atom_view(tree, atom)).value_or(atom);
}

// The statement must be an Import or an ImportFrom, since any other kind would be read as an
// ImportFrom. report_unused_imports filters with is_import_statement before it gets here.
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
    for (const nodes::Alias& a : *aliases) {
        ImportPair pair{atom_text(tree, a.name), std::nullopt, canonical_atom(tree, a.name),
                        std::nullopt};
        if (a.asname) {
            pair.alias = atom_text(tree, *a.asname);
            pair.alias_atom = canonical_atom(tree, *a.asname);
        }
        out.pairs.push_back(std::move(pair));
    }
    return out;
}

using AtomPositions = std::vector<std::pair<Atom, std::uint32_t>>; // sorted

// An import statement read once, with its pairs' positions by the atoms of their
// names and aliases and, for dotted names, in name order: the pairs that concern
// one name are found without a scan of a statement that may import thousands.
struct IndexedImport {
    ImportStatement import;
    AtomPositions by_atom;
    std::vector<std::uint32_t> stars;
    std::vector<std::uint32_t> dotted; // positions of dotted names, sorted by name
};

IndexedImport index_import(const ModuleGraph& graph, GNode stmt) {
    IndexedImport out{read_import(graph, stmt), {}, {}, {}};
    const std::vector<ImportPair>& pairs = out.import.pairs;
    // A pair with an alias enters by_atom twice under the same position. `import a, b as c` gives
    // (a,0), (b,1) and (c,1), so a look-up of either b or c leads to pair 1.
    for (std::uint32_t i = 0; i < pairs.size(); ++i) {
        out.by_atom.emplace_back(pairs[i].name_atom, i);
        if (pairs[i].alias_atom)
            out.by_atom.emplace_back(*pairs[i].alias_atom, i);
        if (pairs[i].name == "*")
            out.stars.push_back(i);
        if (pairs[i].name.find('.') != std::string::npos)
            out.dotted.push_back(i);
    }
    // Entries of one atom end up side by side in rising position; the binary search in
    // positions_for relies on this order.
    std::sort(out.by_atom.begin(), out.by_atom.end());
    std::sort(out.dotted.begin(), out.dotted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return pairs[a].name < pairs[b].name; });
    return out;
}

enum class DottedPrefix : bool { Skip, Include };

// The positions, in statement order, of the pairs that may concern `text`: the
// wildcards, the pairs whose name or alias is the text and, when asked, those whose
// dotted name starts with it.  A superset of the pairs that the checks below keep.
std::vector<std::uint32_t> positions_for(const ModuleGraph& graph, GNode stmt,
                                         const IndexedImport& import, std::string_view text,
                                         DottedPrefix dotted) {
    std::vector<std::uint32_t> out = import.stars;
    // A text without an atom in this tree cannot be the name or alias of a pair here, so only
    // wildcards and dotted names are left to match.
    if (const OptAtom atom = find_atom(module_tree(graph, stmt.m).atoms, text)) {
        const AtomPositions& list = import.by_atom;
        // Position 0 is the lowest, so the search lands on the first entry of the atom. With
        // entries (5,2), (7,0), (7,3), (9,1) and atom 7 it starts at (7,0), and the loop takes 0
        // and 3 and stops at atom 9.
        auto it = std::lower_bound(list.begin(), list.end(), std::pair{*atom, std::uint32_t{0}});
        for (; it != list.end() && it->first == *atom; ++it)
            out.push_back(it->second);
    }
    if (dotted == DottedPrefix::Include) {
        const std::vector<ImportPair>& pairs = import.import.pairs;
        // Names with a common prefix are neighbours in name order. For `os` among `json.decoder`,
        // `os.path` and `xml.dom`, the search stops at `os.path` and the loop ends at `xml.dom`.
        auto it = std::lower_bound(
            import.dotted.begin(), import.dotted.end(), text,
            [&](std::uint32_t i, std::string_view t) { return pairs[i].name < t; });
        for (; it != import.dotted.end() && pairs[*it].name.starts_with(text); ++it)
            out.push_back(*it);
    }
    // One pair can come in by its name, its alias and its dotted name. Sorting restores statement
    // order and puts repeats next to each other, which std::unique needs.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Each import statement of the module indexed once, on first demand.
class ImportIndex {
  public:
    // The reference points into a vector that grows: a call for a statement not seen before may
    // move the entries and end earlier references. report_unused_imports finishes with one before
    // it asks for the next, and its second pass meets only statements already indexed.
    const IndexedImport& of(const ModuleGraph& graph, GNode stmt) {
        auto [it, fresh] = slots_.try_emplace(stmt, imports_.size());
        if (fresh)
            imports_.push_back(index_import(graph, stmt));
        return imports_[it->second];
    }

  private:
    std::unordered_map<GNode, std::size_t> slots_;
    std::vector<IndexedImport> imports_;
};

bool is_import_statement(const ModuleGraph& graph, GNode g) {
    const NodeKind k = kind_of(graph, g);
    return k == NodeKind::Import || k == NodeKind::ImportFrom;
}

// One definition of this sort is enough to drop the name altogether. The climb passes through
// list, tuple and name nodes, so a target nested in them is still traced to its statement.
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

// The key is the name under which the pair is taken up later. Pending `np` against `numpy as np`
// gives `numpy`, pending `os` against `os.path` gives `os.path`, and a wildcard gives the pending
// name itself; no match gives nothing.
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
    // A target that does not load counts as no re-export, so the import stays open to a message.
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
    // At least one character must stand between the underscores. `__all__` passes, `____` fails by
    // its length and `__init_subclass__` by the underscore inside.
    if (name.size() <= 4 || !name.starts_with("__") || !name.ends_with("__"))
        return false;
    return std::all_of(name.begin() + 2, name.end() - 2,
                       [](char c) { return c >= 'a' && c <= 'z'; });
}

// Works in three steps: gather a key and a statement for pending names that an import bound, order
// them by line, then decide for each matching pair whether to report it, group it under its
// wildcard or drop it.
void report_unused_imports(const std::vector<std::string>& annotation_names, CheckerCtx& ctx,
                           ScopeNameMap pending) {
    ModuleGraph& graph = ctx.graph;
    std::vector<std::pair<std::string, GNode>> candidates;
    std::unordered_set<std::string> keys;
    ImportIndex index;
    for (const auto& [name, defs] : pending) {
        if (bound_by_augmented_assignment(graph, defs))
            continue;
        const std::string_view text = name_view(graph, name);
        // A statement that binds the name many times is listed as often; it yields
        // the same keys each time, and the keys are already taken after the first.
        std::unordered_set<GNode> read;
        for (GNode d : defs) {
            if (!is_import_statement(graph, d) || !read.insert(d).second)
                continue;
            const IndexedImport& import = index.of(graph, d);
            // A key is taken once for the whole call: the first statement that yields it becomes
            // its candidate. insert copies the text before the move.
            for (std::uint32_t i : positions_for(graph, d, import, text, DottedPrefix::Include))
                if (std::optional<std::string> key = candidate_key(text, import.import.pairs[i]);
                    key && keys.insert(*key).second)
                    candidates.emplace_back(std::move(*key), d);
        }
    }
    // Messages follow line order, and the stable sort keeps the order of gathering within one
    // line.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        return node_lineno(graph, a.second) < node_lineno(graph, b.second);
    });

    // Effective names already decided, across all statements. A name is entered before the
    // exemptions are tested, so one that an exemption silences is not taken up again by a later
    // statement.
    std::unordered_set<std::string> handled;
    std::vector<std::pair<std::pair<std::string, GNode>, std::vector<std::string>>> wildcards;
    for (const auto& [key, stmt] : candidates) {
        const IndexedImport& indexed = index.of(graph, stmt);
        const ImportStatement& import = indexed.import;
        // The keys are complete names by now, so a dotted name is found by its own atom and no
        // prefix search is needed.
        for (std::uint32_t i : positions_for(graph, stmt, indexed, key, DottedPrefix::Skip)) {
            const ImportPair& pair = import.pairs[i];
            // `*` is no name to report, so a wildcard pair stands for the key it was matched with.
            const std::string effective = pair.name == "*" ? key : pair.name;
            if (handled.contains(effective))
                continue;
            if (key != effective && !(pair.alias && key == *pair.alias))
                continue;
            handled.insert(effective);
            const bool annotation = contains_text(annotation_names, pair.name) ||
                                    (pair.alias && contains_text(annotation_names, *pair.alias));
            bool dummy = pair.alias && is_dummy_variable_name(*pair.alias);
            // Without a module name, as in `from . import x`, the message has no source to mention
            // and takes the form of a plain import.
            if (!import.is_from || import.modname.empty()) {
                if (import.is_from && is_lowercase_dunder_name(pair.name))
                    dummy = true;
                if (annotation || dummy)
                    continue;
                const std::string text =
                    pair.alias ? pair.name + " imported as " + *pair.alias : "import " + pair.name;
                if (!under_type_checking_test(graph, ctx.cache, stmt))
                    report_in_node_module(ctx, msg::unused_import, stmt,
                                          node_lineno(ctx.graph, stmt),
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
                report_in_node_module(ctx, msg::unused_import, stmt, node_lineno(ctx.graph, stmt),
                                      plain_column(ctx.graph, stmt), {text});
        }
    }
    // A group gets its first name right after it is created, so back() has an element. Names a, b
    // and c give `a, b and c`.
    for (const auto& [group, names] : wildcards) {
        std::string list = names.back();
        if (names.size() > 1) {
            list.clear();
            for (std::size_t i = 0; i + 1 < names.size(); ++i)
                list += (i ? ", " : "") + names[i];
            list += " and " + names.back();
        }
        report_in_node_module(ctx, msg::unused_wildcard_import, group.second,
                              node_lineno(ctx.graph, group.second),
                              plain_column(ctx.graph, group.second), {list, group.first});
    }
}

} // namespace vexorin
