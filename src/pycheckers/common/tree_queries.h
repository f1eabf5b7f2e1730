// Tree-shape queries shared by the checkers: ancestors and descendants, the nearest
// enclosing node of a kind, statement blocks and sibling statements, assignment
// target owners and leaves, class bases, and one-kind tests.  None changes a tree,
// infers or emits.  Upward climbs follow the engine's parents (which may lead into
// another module); downward scans stay in the node's module.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/small_vec.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/subtree_walk.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/base/value.h"

namespace vexorin {

// Strict ancestors, nearest first, ending with a module root.
std::vector<GNode> node_ancestors(const ModuleGraph& graph, GNode node);
// The node itself, then its descendants in pre-order (children in field order).
std::vector<GNode> node_descendants(const ModuleGraph& graph, GNode node);
// A node's children in field order, copied out (in place for the usual counts) for a
// caller that may infer while it goes through them.
using ChildIds = SmallVec<NodeId, 16>;
ChildIds node_child_ids(const Tree& tree, NodeId n);
// The first node in `node_descendants` order that `pred` accepts; the scan stops
// there.  Read in place, as `walk_subtree` reads.
template <class P>
std::optional<GNode> find_descendant(const ModuleGraph& graph, GNode node, P&& pred) {
    std::optional<GNode> found;
    walk_subtree(module_tree(graph, node.m), node.n, [&](NodeId n) {
        if (!pred(GNode{node.m, n}))
            return WalkStep::Descend;
        found = GNode{node.m, n};
        return WalkStep::Stop;
    });
    return found;
}
// Whether `node` is `root` or one of the nodes under it (in `root`'s module).
bool subtree_holds(const ModuleGraph& graph, GNode root, GNode node);
// Calls `visit` on the nodes `node_descendants` lists, in its order, without
// gathering them first (read in place as `find_descendant` reads).
template <class F> void for_each_descendant(const ModuleGraph& graph, GNode node, F&& visit) {
    find_descendant(graph, node, [&](GNode d) {
        visit(d);
        return false;
    });
}

// The nearest strict ancestor of the member's kinds.
std::optional<GNode> enclosing_named_expr(const ModuleGraph& graph, GNode node);
std::optional<GNode> enclosing_function(const ModuleGraph& graph, GNode node); // not Lambda
std::optional<GNode> enclosing_loop(const ModuleGraph& graph, GNode node);
std::optional<GNode> enclosing_comprehension(const ModuleGraph& graph, GNode node);
std::optional<GNode> enclosing_comprehension_expr(const ModuleGraph& graph, GNode node);

// A statement for the sibling queries: FunctionDef to Continue, or an ExceptHandler.
bool is_statement_node(NodeKind kind);

// The statement lists of a node, every one of its kind present even when empty; they
// view the node's record.
// A node has four blocks at most.
using StatementBlocks = SmallVec<std::span<const NodeId>, 4>;
StatementBlocks statement_blocks(const Node& node);
// The statement after the node's statement in its block.
std::optional<GNode> next_sibling_statement(const ModuleGraph& graph, GNode node);
// The element before the node in its parent's block (no climb to a statement).
std::optional<GNode> previous_sibling_statement(const ModuleGraph& graph, GNode node);
// The length of the parent's first block that holds the child; 0 when none does.
std::size_t containing_block_len(const Tree& tree, NodeId parent, NodeId child);

// The first node from this one up that is not an AssignName, List or Tuple.
GNode assignment_target_owner(const ModuleGraph& graph, GNode node);
// The leaves of a nested List/Tuple target (a Starred element is a leaf).
std::vector<GNode> flatten_sequence_elements(const ModuleGraph& graph, GNode node);
// Whether the target is a Name inside one of the class's base expressions.
bool is_in_class_bases(const ModuleGraph& graph, GNode cls, GNode target);

bool node_is_module(const ModuleGraph& graph, GNode node);
bool node_is_if(const ModuleGraph& graph, GNode node);
bool node_is_try(const ModuleGraph& graph, GNode node); // not TryStar
bool node_is_lambda(const ModuleGraph& graph, GNode node);
bool node_is_except_handler(const ModuleGraph& graph, GNode node);

// The engine-wide id of the identifier of a Name, AssignName or DelName node.
std::optional<SymId> node_name_id(const ModuleGraph& graph, GNode node);

// Cached inference for the checkers.  The cache's tables are never borrowed while
// inference runs, so a query asked from within inference finds them free.

// Answers whether two node values make a single-value question ambiguous.
using NodeComparator = FunctionRef<bool(GNode, GNode)>;

// The node's one value: the first value, unless a later one has another type name,
// is a function with another signature, or is a node the comparator sets apart from
// the first; none then, and none when the inference raised.  Stops at the first
// sign of ambiguity.
std::optional<Value> infer_single_value(ModuleGraph& graph, const ContextRef& ctx, GNode node,
                                        std::optional<NodeComparator> differ = std::nullopt);
// The same under a fresh context, answered from the single-value table when it can.
std::optional<Value> infer_single_value_cached(ModuleGraph& graph, CheckerCache& cache, GNode node);
// Every value, in order, shared with the all-values table; empty with the error flag
// set when the inference raised.
AllValues infer_all_values_cached(ModuleGraph& graph, CheckerCache& cache, GNode node);

// Two Const nodes whose constants differ by kind or payload (1, 1.0 and True all
// differ; a NaN differs from itself); false when either is not a Const node.
bool const_values_differ(const ModuleGraph& graph, GNode a, GNode b);

} // namespace vexorin
