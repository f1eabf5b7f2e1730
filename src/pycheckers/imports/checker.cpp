/*
 * Runs the checks of import statements as the walk reaches them. Both hooks copy the imported
 * names out of the tree and resolve the target through resolve_import, which reports failures and
 * returns the module found. Statements in module scope are then filed in the state's import
 * records, and found modules become edges of the import graph. The style checks and the edges are
 * left out when not_errors_only is false. The records belong to one module, so
 * imports_enter_module must run before the module's first statement.
 */
#include "pycheckers/imports/checker.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "pyast/pyrepr.h"
#include "pycheckers/common/deprecations.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/imports/graph.h"
#include "pycheckers/imports/position.h"
#include "pycheckers/imports/reimport.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

// One (name, asname) pair of an import statement, copied out of the tree: the
// checks below import and infer, which may add modules and nodes.
struct ImportedName {
    std::string name;
    std::optional<std::string> asname;
};

std::vector<ImportedName> imported_names(const Tree& tree,
                                         const std::vector<nodes::Alias>& aliases) {
    std::vector<ImportedName> out;
    out.reserve(aliases.size());
    for (const nodes::Alias& a : aliases)
        out.push_back(
            {atom_text(tree, a.name),
             a.asname ? std::optional<std::string>(atom_text(tree, *a.asname)) : std::nullopt});
    return out;
}

// Empty for a node that is neither kind of import, so callers can loop over the result without
// testing the kind first.
std::vector<ImportedName> statement_names(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(n);
    if (const auto* imp = node.try_as<nodes::Import>(); imp && node.kind == NodeKind::Import)
        return imported_names(tree, imp->names);
    if (const auto* from = node.try_as<nodes::ImportFrom>();
        from && node.kind == NodeKind::ImportFrom)
        return imported_names(tree, from->names);
    return {};
}

// The module text of an ImportFrom as the tree holds it, and its level. An empty level means the
// name is already absolute; import_dotted_name then leaves it unchanged.
struct FromParts {
    std::string modname;
    std::optional<std::uint32_t> level;
};

FromParts from_parts(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    const auto& from = tree.node(n).as<nodes::ImportFrom>();
    return {atom_text(tree, from.modname), from.level};
}

bool not_errors_only(const CheckerCtx& ctx) {
    return ctx.not_errors_only != 0;
}

std::uint32_t statement_line(const CheckerCtx& ctx, ModId m, NodeId n) {
    return node_lineno(ctx.graph, {m, n});
}

bool parent_is_module(const ModuleGraph& graph, GNode g) {
    std::optional<GNode> parent = node_parent(graph, g);
    return parent && node_is_module(graph, *parent);
}

// Wider than parent_is_module: an import inside a top-level if or try has the module as its scope,
// but not as its parent.
bool scope_is_module(const ModuleGraph& graph, GNode g) {
    return node_is_module(graph, node_scope(graph, g));
}

std::string module_name_of(const ModuleGraph& graph, ModId m) {
    return module_by_id(graph, m)->name;
}

// The exemptions of E0401 and E0402, in their order.
bool import_failure_exempt(CheckerCtx& ctx, GNode stmt) {
    if (under_type_checking_test(ctx.graph, ctx.cache, stmt))
        return true;
    // Only the direct parent counts here: an import nested one block deeper inside the version
    // check is not exempted by this test.
    if (std::optional<GNode> parent = node_parent(ctx.graph, stmt);
        parent && node_is_if(ctx.graph, *parent) && is_python_version_check(ctx.graph, *parent))
        return true;
    return is_exception_handled(ctx.graph, ctx.cache, stmt, "ImportError");
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += ", ";
        out += p;
    }
    return out;
}

// The first imported name up to its first ".", or the empty text.
std::string first_name_head(const std::vector<ImportedName>& names) {
    if (names.empty())
        return {};
    const std::string& first = names.front().name;
    return first.substr(0, first.find('.'));
}

// W0404 for every name an ImportFrom lists twice or more, in order of first
// appearance.
void check_same_line_duplicates(CheckerCtx& ctx, ModId m, NodeId n,
                                const std::vector<ImportedName>& names) {
    // Counts in the order of first appearance, found by name: a statement may import
    // thousands of names.
    std::vector<std::pair<std::string_view, int>> counts;
    // The keys are views into names, which outlives this map. Each value is the name's index in
    // counts.
    std::unordered_map<std::string_view, std::size_t> slot;
    for (const ImportedName& in : names) {
        // counts.size() is the index that the entry appended below will get. For a, b, a the
        // counts end as a 2, b 1, so a is reported once.
        auto [it, fresh] = slot.try_emplace(in.name, counts.size());
        if (fresh)
            counts.emplace_back(in.name, 1);
        else
            ++counts[it->second].second;
    }
    // Both imports of the name stand in this one statement, so its own line is given as the place
    // of the earlier import.
    const std::string line = std::to_string(statement_line(ctx, m, n));
    for (const auto& [name, count] : counts)
        if (count >= 2)
            report(ctx, msg::reimported, {m, n}, Where::Stored, {name, line});
}

void check_misplaced_future(CheckerCtx& ctx, ModId m, NodeId n) {
    std::optional<GNode> prev = previous_sibling_statement(ctx.graph, {m, n});
    if (!prev)
        return;
    // Only the statement directly before is looked at. A run of future imports passes as long as
    // its first one does, since each later one follows another.
    const Node& p = graph_node(ctx.graph, *prev);
    if (p.kind == NodeKind::ImportFrom &&
        atom_view(module_tree(ctx.graph, prev->m), p.as<nodes::ImportFrom>().modname) ==
            "__future__")
        return;
    report(ctx, msg::misplaced_future, {m, n}, Where::Stored);
}

} // namespace

// state.graph is left alone: a cycle spans several modules, so its edges must outlive each of
// them.
void imports_enter_module(ImportsState& state, CheckerCtx&, NodeId) {
    state.import_records.clear();
    state.first_non_import.reset();
    state.root_holds_import.clear();
    state.frame_body_imports.clear();
}

// Only the Loaded outcome yields true; the id returned with false is a filler that callers must
// not use.
std::pair<bool, ModId> resolve_import(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name) {
    LoadOutcome r = resolve_import_target(ctx.graph, m, n, name);
    const GNode stmt{m, n};
    if (const auto* loaded = std::get_if<Loaded>(&r))
        return {true, loaded->id};
    if (const auto* bad = std::get_if<LoadSyntaxFailed>(&r)) {
        std::optional<std::string> verdict = ctx.callbacks.oracle_verdict(bad->path, bad->name);
        // Without a verdict the syntax failure goes unreported, but the import still counts as not
        // found.
        if (verdict)
            report_as_file_item(ctx, msg::syntax_error, statement_line(ctx, m, n), 0,
                                {name, *verdict}, MsgText::CannotImport);
        return {false, 0};
    }
    if (std::holds_alternative<LoadTooManyLevels>(r)) {
        if (!import_failure_exempt(ctx, stmt))
            report(ctx, msg::relative_beyond_top_level, stmt, Where::Stored);
        return {false, 0};
    }
    if (std::holds_alternative<LoadFailed>(r)) {
        // With the message disabled the exemption tests, which serve only to decide on it, are
        // skipped.
        if (!ctx.callbacks.enabled(msg::import_error))
            return {false, 0};
        // The message names the absolute module, so a relative import is shown with its resolved
        // name where one can be worked out.
        if (!import_failure_exempt(ctx, stmt) && !is_import_error_guarded(ctx.graph, stmt))
            report(ctx, msg::import_error, stmt, Where::Stored,
                   {python_str_repr(import_dotted_name(ctx.graph, m, n, name))});
        return {false, 0};
    }
    return {false, 0};
}

void record_import(ImportsState& state, const ModuleGraph& graph, ModId m, NodeId n, bool found,
                   ModId target, bool is_from) {
    std::string name;
    std::optional<std::uint32_t> level;
    if (is_from) {
        FromParts parts = from_parts(graph, m, n);
        name = parts.modname;
        level = parts.level;
    } else if (found) {
        name = module_name_of(graph, target);
    }
    // Reached for a relative import without a module name and for a plain import that was not
    // found. An unresolved import of a.b is filed as a, a resolved one under the found module's
    // full name.
    if (name.empty())
        name = first_name_head(statement_names(graph, m, n));
    // One dot marks a relative import whatever its level: level 2 with module pkg gives .pkg, and
    // level 1 with no module and the name x gives .x.
    if (level)
        name.insert(name.begin(), '.');
    state.import_records.push_back({GNode{m, n}, std::move(name)});
}

void check_import_alias(CheckerCtx& ctx, ModId m, NodeId n) {
    for (const ImportedName& in : statement_names(ctx.graph, m, n)) {
        // A name without an alias ends the check for the whole statement, not just for itself: in
        // "import a, b as b" nothing is reported, in "import b as b, a" the first name is.
        if (!in.asname || in.name.empty() || in.asname->empty())
            return;
        std::size_t dot = in.name.rfind('.');
        std::string_view last = dot == std::string::npos
                                    ? std::string_view(in.name)
                                    : std::string_view(in.name).substr(dot + 1);
        // For "import a.b as b" the last part equals the alias and the message gets a and b.
        // "import b as b" has no dot and is a useless alias, while "import a.b as c" is passed
        // over.
        if (last != *in.asname)
            continue;
        if (dot != std::string::npos)
            report(ctx, msg::consider_using_from_import, {m, n}, Where::Stored,
                   {std::string_view(in.name).substr(0, dot), last});
        else
            report(ctx, msg::useless_import_alias, {m, n}, Where::Stored);
    }
}

void check_import_outside_toplevel(CheckerCtx& ctx, ModId m, NodeId n) {
    if (scope_is_module(ctx.graph, {m, n}))
        return;
    const NodeKind kind = graph_node(ctx.graph, {m, n}).kind;
    if (kind != NodeKind::Import && kind != NodeKind::ImportFrom)
        return;
    std::vector<std::string> names;
    std::string prefix;
    if (kind == NodeKind::ImportFrom)
        prefix = from_parts(ctx.graph, m, n).modname + ".";
    // "from a import b, c" gives the text "a.b, a.c". The level is not part of it, so a relative
    // import without a module name gives ".b".
    for (const ImportedName& in : statement_names(ctx.graph, m, n))
        names.push_back(prefix + in.name);
    if (!names.empty())
        report(ctx, msg::import_outside_toplevel, {m, n}, Where::Stored, {joined(names)});
}

std::string import_dotted_name(const ModuleGraph& graph, ModId m, NodeId n, std::string_view name) {
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != NodeKind::ImportFrom || !node.as<nodes::ImportFrom>().level)
        return std::string(name);
    Rc<GraphModule> mod = module_by_id(graph, m);
    // No result means that the relative name could not be made absolute; the name is then returned
    // as it was given.
    std::optional<std::string> base =
        relative_import_base(ImportingModule{mod->name, mod->path, mod->package}, name,
                             node.as<nodes::ImportFrom>().level);
    return base ? *base : std::string(name);
}

std::string importfrom_module_name(const ModuleGraph& graph, ModId m, NodeId n) {
    // This test must come first, because from_parts reads the node as an ImportFrom without
    // checking its kind.
    if (graph_node(graph, {m, n}).kind != NodeKind::ImportFrom)
        return {};
    return import_dotted_name(graph, m, n, from_parts(graph, m, n).modname);
}

// One statement is handled name by name after the checks of the whole: "import a, b" is resolved
// twice and, in module scope, files two records.
void imports_check_import(ImportsState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const std::vector<ImportedName> names = statement_names(ctx.graph, m, n);
    const GNode stmt{m, n};
    if (not_errors_only(ctx)) {
        // The two empty values stand for the module name and level, which a plain import does not
        // have.
        check_reimport(state, ctx, m, n, std::nullopt, std::nullopt);
        check_import_alias(ctx, m, n);
        check_import_outside_toplevel(ctx, m, n);
        if (names.size() >= 2) {
            std::vector<std::string> texts;
            for (const ImportedName& in : names)
                texts.push_back(in.name);
            report(ctx, msg::multiple_imports, stmt, Where::Stored, {joined(texts)});
        }
    }
    for (const ImportedName& in : names) {
        report_deprecated_module(ctx, m, n, in.name);
        auto [found, target] = resolve_import(ctx, m, n, in.name);
        if (parent_is_module(ctx.graph, stmt))
            report_wrong_import_position(state, ctx, m, n);
        if (scope_is_module(ctx.graph, stmt))
            record_import(state, ctx.graph, m, n, found, target, false);
        // The edge carries the name of the module actually found, not the text in the statement.
        if (not_errors_only(ctx) && found)
            add_import_edge(state, ctx, m, n, module_name_of(ctx.graph, target));
    }
}

void imports_check_importfrom(ImportsState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const FromParts parts = from_parts(ctx.graph, m, n);
    const std::vector<ImportedName> names = statement_names(ctx.graph, m, n);
    const GNode stmt{m, n};
    // The module is resolved once for the whole statement, so a failure is reported once however
    // many names are imported.
    auto [found, target] = resolve_import(ctx, m, n, parts.modname);
    const std::string absolute = importfrom_module_name(ctx.graph, m, n);
    if (not_errors_only(ctx)) {
        check_import_alias(ctx, m, n);
        if (parts.modname == "__future__")
            check_misplaced_future(ctx, m, n);
    }
    report_deprecated_module(ctx, m, n, absolute);
    if (not_errors_only(ctx)) {
        // Node 0 is read as the tree's Module node. Wildcard imports are accepted in a package's
        // own module.
        const bool package = module_tree(ctx.graph, m).node(0).as<nodes::Module>().package;
        if (!package)
            for (const ImportedName& in : names)
                if (in.name == "*")
                    report(ctx, msg::wildcard_import, stmt, Where::Stored, {parts.modname});
        check_same_line_duplicates(ctx, m, n, names);
        check_reimport(state, ctx, m, n, std::string_view(parts.modname), parts.level);
        check_import_outside_toplevel(ctx, m, n);
    }
    if (parent_is_module(ctx.graph, stmt))
        report_wrong_import_position(state, ctx, m, n);
    if (scope_is_module(ctx.graph, stmt))
        record_import(state, ctx.graph, m, n, found, target, true);
    if (not_errors_only(ctx) && found) {
        const std::string module = module_name_of(ctx.graph, target);
        // An imported name may be a submodule or just a member, so the joined name is only a
        // candidate: add_import_edge cuts a.b back to a when a is findable and a.b is not.
        for (const ImportedName& in : names)
            add_import_edge(state, ctx, m, n, in.name == "*" ? module : module + "." + in.name);
    }
}

} // namespace vexorin
