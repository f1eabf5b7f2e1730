/*
 * Compares each name of an import statement with the imports in the direct body of its frame and
 * of the module, and reports names imported again or hidden by an alias. Each body is indexed once
 * by the texts its imports can be matched by, so a lookup replaces a scan of the whole body. The
 * lookup yields the earliest candidate statement, and a second comparison with that statement's
 * names decides which message applies. Filing, lookup and comparison encode the same matching
 * rules, so a change to one must be carried to the others.
 */
#include "pycheckers/imports/reimport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/imports/frame_imports.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// A body to search and the level an ImportFrom in it must have to count. The module's entry
// carries no level when the statement sits in a deeper frame.
struct Context {
    NodeId owner;
    std::optional<std::uint32_t> level;
};

void add_holder(FrameImports& frame, ImportText text, std::uint32_t position) {
    std::vector<std::uint32_t>& holders = frame.holders[std::move(text)];
    // Positions arrive in ascending order and one statement is filed completely before the next,
    // so a duplicate can only be the last element. `import os, os` is thus held once under its
    // name.
    if (holders.empty() || holders.back() != position)
        holders.push_back(position);
}

// Files the statement under every text a later name can match it by (see `match_import`
// and `match_importfrom`).
void add_statement(FrameImports& frame, const Tree& tree, const Node& node,
                   std::uint32_t position) {
    using K = ImportTextKind;
    if (node.kind == NodeKind::Import) {
        for (const nodes::Alias& a : node.as<nodes::Import>().names) {
            const std::string name = atom_text(tree, a.name);
            add_holder(frame, {K::ImportedName, std::nullopt, name}, position);
            // An aliased name is filed only under its imported name: `import a as b` can be found
            // as a, but not as a binding called a that an alias could shadow.
            if (!a.asname)
                add_holder(frame, {K::UnaliasedName, std::nullopt, name}, position);
        }
        return;
    }
    const auto& from = node.as<nodes::ImportFrom>();
    const std::string modname = atom_text(tree, from.modname);
    for (const nodes::Alias& a : from.names) {
        const std::string imported = atom_text(tree, a.name);
        // `from a import b` is filed as a.b and, being unaliased, also as b. The second text lets
        // an import of b from another module find it.
        add_holder(frame, {K::QualifiedFromName, from.level, modname + "." + imported}, position);
        if (!a.asname)
            add_holder(frame, {K::UnaliasedFromName, from.level, imported}, position);
    }
}

// The Import and ImportFrom statements of the owner's own body, in order and by the
// texts they can match; other statements never match, so they are left out.
// Memoised per module walk.
const FrameImports& body_imports(ImportsState& state, const Tree& tree, NodeId owner) {
    // The key has no module in it, so the map must be emptied before another module is walked.
    // References to unordered_map elements survive later insertions, which keeps the returned
    // reference valid when further frames are added.
    auto [it, fresh] = state.frame_body_imports.try_emplace(owner);
    if (!fresh)
        return it->second;
    const Node& node = tree.node(owner);
    // An owner of any other kind leaves this null and gets an empty, memoised entry.
    const IdList* body = nullptr;
    if (node.kind == NodeKind::Module)
        body = &node.as<nodes::Module>().body;
    else if (node.kind == NodeKind::FunctionDef || node.kind == NodeKind::AsyncFunctionDef)
        body = &node.as<nodes::FunctionDef>().body;
    else if (node.kind == NodeKind::ClassDef)
        body = &node.as<nodes::ClassDef>().body;
    FrameImports& frame = it->second;
    if (body)
        for (NodeId s : *body) {
            // Only direct children are looked at: an import nested in an If or Try of this body is
            // not a candidate, though it can itself be compared with the candidates.
            const Node& statement = tree.node(s);
            if (statement.kind != NodeKind::Import && statement.kind != NodeKind::ImportFrom)
                continue;
            // The index the statement is about to get, so it must be read before the push below.
            // Positions therefore follow source order, which the search for the earliest holder
            // relies on.
            const auto position = static_cast<std::uint32_t>(frame.statements.size());
            add_statement(frame, tree, statement, position);
            frame.statements.push_back(s);
        }
    return frame;
}

// The texts by which one name of an import finds the statements it may repeat or
// shadow; an ImportFrom counts only at `level`.
std::vector<ImportText> compared_texts(const std::string& fullname, std::string_view name,
                                       const std::optional<std::string>& alias,
                                       std::optional<std::uint32_t> level) {
    using K = ImportTextKind;
    // For `import a as b` the texts are a as an imported or qualified name, and b as an unaliased
    // name of either statement kind. For `from a import b` they are a.b in both full-name kinds
    // and b as an unaliased from-name.
    std::vector<ImportText> texts{{K::ImportedName, std::nullopt, fullname},
                                  {K::QualifiedFromName, level, fullname}};
    if (alias) {
        texts.push_back({K::UnaliasedName, std::nullopt, *alias});
        texts.push_back({K::UnaliasedFromName, level, *alias});
    } else if (name != "*") {
        texts.push_back({K::UnaliasedFromName, level, std::string(name)});
    }
    return texts;
}

// What an import statement is compared against: not itself, and not a statement of
// its own scope on a later line.
struct Comparer {
    ModId m;
    NodeId self;
    std::uint32_t line;
    GNode own_scope;
};

// The first holder the statement may be compared with.  The holders share one body,
// so they share a scope and come in line order: past the first one below the
// statement, none can count.
std::optional<std::uint32_t> first_comparable(const ModuleGraph& graph, const FrameImports& frame,
                                              const std::vector<std::uint32_t>& holders,
                                              const Comparer& who) {
    for (std::uint32_t position : holders) {
        const NodeId f = frame.statements[position];
        if (f == who.self)
            continue;
        const GNode first{who.m, f};
        // A later line rules a holder out only within the same scope, so an import inside a
        // function is also compared with module imports written below that function.
        if (node_scope(graph, first) == who.own_scope && node_lineno(graph, first) > who.line)
            return std::nullopt;
        return position;
    }
    return std::nullopt;
}

// The earliest statement of the frame that any of the texts finds.
std::optional<NodeId> earliest_holder(const ModuleGraph& graph, const FrameImports& frame,
                                      const std::vector<ImportText>& texts, const Comparer& who) {
    std::optional<std::uint32_t> best;
    for (const ImportText& text : texts) {
        const auto holders = frame.holders.find(text);
        if (holders == frame.holders.end())
            continue;
        const std::optional<std::uint32_t> position =
            first_comparable(graph, frame, holders->second, who);
        // Each text gives its own first holder; the lowest position wins. If one text finds
        // position 2 and another position 0, the statement at 0 is compared.
        if (position && (!best || *position < *best))
            best = position;
    }
    if (!best)
        return std::nullopt;
    return frame.statements[*best];
}

enum class Match { None, Reimported, Shadowed };

// The imported names are all tried before the alias, so a repeat outranks a shadowing: after
// `import a, b`, `import b as a` is Reimported.
Match match_import(const Tree& tree, const Node& first, std::string_view fullname,
                   const std::optional<std::string>& alias) {
    const auto& names = first.as<nodes::Import>().names;
    for (const nodes::Alias& a : names)
        if (atom_view(tree, a.name) == fullname)
            return Match::Reimported;
    if (alias)
        for (const nodes::Alias& a : names)
            if (!a.asname && atom_view(tree, a.name) == *alias)
                return Match::Shadowed;
    return Match::None;
}

// Unlike match_import, this decides name by name: the first entry that matches in either way
// settles the result. The level is not tested here, because the lookup texts already filter on it.
Match match_importfrom(const Tree& tree, const Node& first, std::string_view fullname,
                       std::string_view name, const std::optional<std::string>& alias) {
    const auto& from = first.as<nodes::ImportFrom>();
    const std::string_view modname = atom_view(tree, from.modname);
    for (const nodes::Alias& a : from.names) {
        const std::string_view imported = atom_view(tree, a.name);
        // Compares with modname.imported without building the string. For os and path the size
        // must be 2 + 1 + 4 = 7, and this test coming first keeps the index of the dot in range.
        if (fullname.size() == modname.size() + 1 + imported.size() &&
            fullname.starts_with(modname) && fullname[modname.size()] == '.' &&
            fullname.ends_with(imported))
            return Match::Reimported;
        // The source module plays no part here: `from a import x` followed by `from b import x` is
        // a repeat.
        if (name != "*" && name == imported && !alias && !a.asname)
            return Match::Reimported;
        if (alias && !a.asname && imported == *alias)
            return Match::Shadowed;
    }
    return Match::None;
}

} // namespace

void check_reimport(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n,
                    std::optional<std::string_view> base, std::optional<std::uint32_t> level) {
    const Node& self = graph_node(ctx.graph, {m, n});
    if (self.kind != NodeKind::Import && self.kind != NodeKind::ImportFrom)
        return;
    if (!ctx.callbacks.enabled(msg::reimported) && !ctx.callbacks.enabled(msg::shadowed_import))
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    std::vector<std::pair<std::string, std::optional<std::string>>> names;
    for (const nodes::Alias& a : self.kind == NodeKind::Import ? self.as<nodes::Import>().names
                                                               : self.as<nodes::ImportFrom>().names)
        names.emplace_back(atom_text(tree, a.name),
                           a.asname ? std::optional<std::string>(atom_text(tree, *a.asname))
                                    : std::nullopt);
    const GNode stmt{m, n};
    const GNode frame = node_frame(ctx.graph, *node_parent(ctx.graph, stmt));
    std::vector<Context> contexts;
    // The frame may lie in another module through a parent override; only frames of
    // the statement's own tree have a body to scan here.
    if (frame.m == m)
        contexts.push_back({frame.n, level});
    // Node 0 is the module. It is added only when the frame is something else, so a module-level
    // import is not searched twice; an import in a function may be reported once for each body.
    if (frame.m != m || frame.n != 0)
        contexts.push_back({0, std::nullopt});
    const std::uint32_t line = node_lineno(ctx.graph, stmt);
    const GNode own_scope = node_scope(ctx.graph, stmt);
    // A negative column offset is reported as column 0.
    const std::int64_t column = std::max<std::int32_t>(node_col_offset(ctx.graph, m, n), 0);
    const Comparer who{m, n, line, own_scope};
    for (const Context& c : contexts) {
        const FrameImports& imports = body_imports(state, tree, c.owner);
        for (const auto& [name, alias] : names) {
            // With base os and name path this gives os.path. An empty base adds no dot, so the
            // name stands alone.
            const std::string fullname =
                base && !base->empty() ? std::string(*base) + "." + name : name;
            const std::optional<NodeId> first = earliest_holder(
                ctx.graph, imports, compared_texts(fullname, name, alias, c.level), who);
            Match found = Match::None;
            NodeId first_id = 0;
            if (first) {
                first_id = *first;
                const Node& fnode = tree.node(first_id);
                found = fnode.kind == NodeKind::Import
                            ? match_import(tree, fnode, fullname, alias)
                            : match_importfrom(tree, fnode, fullname, name, alias);
            }
            // Statements in branches that exclude each other do not repeat one another. The None
            // test must come first, since first_id is only a placeholder when nothing was found.
            if (found == Match::None || are_exclusive_branches(ctx.graph, {m, first_id}, stmt))
                continue;
            const std::string first_line = std::to_string(node_lineno(ctx.graph, {m, first_id}));
            if (found == Match::Reimported)
                report(ctx, msg::reimported, line, column, {name, first_line});
            else
                report(ctx, msg::shadowed_import, line, column, {*alias, first_line});
        }
    }
}

} // namespace vexorin
