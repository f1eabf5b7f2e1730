#include "pycheckers/imports/reimport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

struct Context {
    NodeId owner;
    std::optional<std::uint32_t> level;
};

// The Import and ImportFrom statements of the owner's own body, in order; other
// statements never match, so they are left out.  Memoised per module walk.
const std::vector<NodeId>& body_imports(ImportsState& state, const Tree& tree, NodeId owner) {
    auto [it, fresh] = state.frame_body_imports.try_emplace(owner);
    if (!fresh)
        return it->second;
    const Node& node = tree.node(owner);
    const IdList* body = nullptr;
    if (node.kind == NodeKind::Module)
        body = &node.as<nodes::Module>().body;
    else if (node.kind == NodeKind::FunctionDef || node.kind == NodeKind::AsyncFunctionDef)
        body = &node.as<nodes::FunctionDef>().body;
    else if (node.kind == NodeKind::ClassDef)
        body = &node.as<nodes::ClassDef>().body;
    if (body)
        for (NodeId s : *body) {
            NodeKind k = tree.node(s).kind;
            if (k == NodeKind::Import || k == NodeKind::ImportFrom)
                it->second.push_back(s);
        }
    return it->second;
}

enum class Match { None, Reimported, Shadowed };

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

Match match_importfrom(const Tree& tree, const Node& first, std::string_view fullname,
                       std::string_view name, const std::optional<std::string>& alias) {
    const auto& from = first.as<nodes::ImportFrom>();
    const std::string& modname = atom_view(tree, from.modname);
    for (const nodes::Alias& a : from.names) {
        const std::string& imported = atom_view(tree, a.name);
        if (modname + "." + imported == fullname)
            return Match::Reimported;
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
    if (!ctx.callbacks.enabled("W0404") && !ctx.callbacks.enabled("W0416"))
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
    if (frame.m != m || frame.n != 0)
        contexts.push_back({0, std::nullopt});
    const std::uint32_t line = node_lineno(ctx.graph, stmt);
    const GNode own_scope = node_scope(ctx.graph, stmt);
    const std::int64_t column = std::max<std::int32_t>(node_col_offset(ctx.graph, m, n), 0);
    for (const Context& c : contexts) {
        const std::vector<NodeId> candidates = body_imports(state, tree, c.owner);
        for (const auto& [name, alias] : names) {
            const std::string fullname =
                base && !base->empty() ? std::string(*base) + "." + name : name;
            Match found = Match::None;
            NodeId first_id = 0;
            for (NodeId f : candidates) {
                if (f == n)
                    continue;
                const GNode first{m, f};
                if (node_scope(ctx.graph, first) == own_scope &&
                    node_lineno(ctx.graph, first) > line)
                    continue;
                const Node& fnode = tree.node(f);
                if (fnode.kind == NodeKind::Import)
                    found = match_import(tree, fnode, fullname, alias);
                else if (fnode.as<nodes::ImportFrom>().level == c.level)
                    found = match_importfrom(tree, fnode, fullname, name, alias);
                if (found != Match::None) {
                    first_id = f;
                    break;
                }
            }
            if (found == Match::None || are_exclusive_branches(ctx.graph, {m, first_id}, stmt))
                continue;
            const std::string first_line = std::to_string(node_lineno(ctx.graph, {m, first_id}));
            if (found == Match::Reimported)
                add_message(
                    ctx, "W0404", line, column,
                    format_message_text("Reimport %r (imported line %s)", {name, first_line}));
            else
                add_message(
                    ctx, "W0416", line, column,
                    format_message_text("Shadowed %r (imported line %s)", {*alias, first_line}));
        }
    }
}

} // namespace vexorin
