/*
 * Finds the first module-level statement that counts as something other than an import, so that
 * imports after it can be reported. Two hooks offer nodes as the walk meets them; the first one
 * accepted stays in the state and later offers return early. The report reads that stored node, so
 * the hooks must have seen the preceding statements before an import is handed over.
 */
#include "pycheckers/imports/position.h"

#include <vector>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

bool subtree_holds_import(const Tree& tree, NodeId root) {
    return !walk_subtree(tree, root, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        return k == NodeKind::Import || k == NodeKind::ImportFrom ? WalkStep::Stop
                                                                  : WalkStep::Descend;
    });
}

// Whether a module-level If/Try statement holds an import anywhere below it; asked
// for every definition under the statement, so remembered for the module.
bool root_holds_import(ImportsState& state, const ModuleGraph& graph, GNode root) {
    const NodeKey key{root.m, root.n};
    if (auto it = state.root_holds_import.find(key); it != state.root_holds_import.end())
        return it->second;
    bool holds = subtree_holds_import(module_tree(graph, root.m), root.n);
    state.root_holds_import.emplace(key, holds);
    return holds;
}

bool is_try_kind(NodeKind k) {
    return k == NodeKind::Try || k == NodeKind::TryStar;
}

} // namespace

// An empty target list passes. In `__all__ = x = 1` the first target passes and x fails, so the
// assignment counts as a non-import statement; an attribute or tuple target fails by its kind.
bool assign_targets_all_dunder(const Tree& tree, std::span<const NodeId> targets) {
    for (NodeId t : targets) {
        const Node& node = tree.node(t);
        if (node.kind != NodeKind::AssignName)
            return false;
        const std::string_view name = atom_view(tree, node.as<nodes::Name>().name);
        if (name.size() < 2 || !name.starts_with("__") || !name.ends_with("__"))
            return false;
    }
    return true;
}

void note_first_non_import_definition(ImportsState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (state.first_non_import)
        return;
    // Tests the scope of the parent, not the parent itself, so a definition nested in a
    // module-level If or Try counts too.
    std::optional<GNode> parent = node_parent(ctx.graph, node);
    if (!parent || !node_is_module(ctx.graph, node_scope(ctx.graph, *parent)))
        return;
    GNode root = node;
    // Climbs to the statement directly below the module. A definition already there is its own
    // root, so the exemption for If and Try cannot apply to it.
    while (std::optional<GNode> up = node_parent(ctx.graph, root)) {
        if (node_is_module(ctx.graph, *up))
            break;
        root = *up;
    }
    NodeKind rk = node_kind(ctx.graph, root);
    if ((rk == NodeKind::If || is_try_kind(rk)) && root_holds_import(state, ctx.graph, root))
        return;
    state.first_non_import = node;
}

void note_first_non_import_statement(ImportsState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (state.first_non_import)
        return;
    std::optional<GNode> parent = node_parent(ctx.graph, node);
    if (!parent || !node_is_module(ctx.graph, *parent))
        return;
    const Node& record = graph_node(ctx.graph, node);
    // Only a Try is exempt for holding an import here; a module-level If is recorded even when it
    // holds one.
    if (is_try_kind(record.kind) && root_holds_import(state, ctx.graph, node))
        return;
    if (record.kind == NodeKind::Assign &&
        assign_targets_all_dunder(module_tree(ctx.graph, m), record.as<nodes::Assign>().targets))
        return;
    state.first_non_import = node;
}

void report_wrong_import_position(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    if (!state.first_non_import)
        return;
    const std::uint32_t first_line = node_lineno(ctx.graph, *state.first_non_import);
    const std::uint32_t line = node_lineno(ctx.graph, {m, n});
    if (!ctx.callbacks.enabled_at_line(msg::wrong_import_position, first_line)) {
        ctx.callbacks.note_ignored(msg::wrong_import_position, line);
        return;
    }
    report(ctx, msg::wrong_import_position, {m, n}, Where::Stored,
           {node_source_text(ctx.graph, {m, n})});
}

} // namespace vexorin
