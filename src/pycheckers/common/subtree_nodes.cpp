/*
 * Gathers the nodes of a chosen kind group from a subtree through one shared walk, which the
 * public functions call with their own kind sets. Results pair the given module with the node ids
 * found.
 */
#include "pycheckers/common/subtree_nodes.h"

#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

using K = NodeKind;

std::vector<GNode> collect_kinds(const ModuleGraph& graph, GNode root, KindSet wanted) {
    const Tree& tree = module_tree(graph, root.m);
    std::vector<GNode> out;
    walk_subtree(tree, root.n, [&](NodeId n) {
        if (wanted.has(tree.node(n).kind))
            out.push_back({root.m, n});
        // Descending below a match keeps nested matches: for a[0][1] the outer subscript is listed
        // first, then the inner one.
        return WalkStep::Descend;
    });
    return out;
}

} // namespace

std::vector<GNode> collect_subtree_subscripts(const ModuleGraph& graph, ModId m, NodeId n) {
    return collect_kinds(graph, {m, n}, kinds({K::Subscript}));
}
std::vector<GNode> collect_subtree_assigns(const ModuleGraph& graph, ModId m, NodeId n) {
    return collect_kinds(graph, {m, n}, kinds({K::Assign}));
}
std::vector<GNode> collect_subtree_loops(const ModuleGraph& graph, ModId m, NodeId n) {
    // The for clauses of comprehensions are Comprehension nodes, so they are not listed.
    return collect_kinds(graph, {m, n}, kinds({K::For, K::AsyncFor, K::While}));
}
std::vector<GNode> collect_subtree_names(const ModuleGraph& graph, ModId m, NodeId n) {
    return collect_kinds(graph, {m, n}, kinds({K::Name}));
}
std::vector<GNode> collect_subtree_augassigns(const ModuleGraph& graph, ModId m, NodeId n) {
    return collect_kinds(graph, {m, n}, kinds({K::AugAssign}));
}

} // namespace vexorin
