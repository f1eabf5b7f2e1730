// The nodes of one kind group in a subtree, for the checkers that look at every
// subscript, assignment, loop or name under a statement.  Pure reads of the tree.
#pragma once

#include <vector>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

class ModuleGraph;

// The nodes of one kind group in the node's subtree, the node itself included, in
// pre-order (children in field order, nested scopes searched too).
std::vector<GNode> collect_subtree_subscripts(const ModuleGraph& graph, ModId m, NodeId n);
std::vector<GNode> collect_subtree_assigns(const ModuleGraph& graph, ModId m, NodeId n);
std::vector<GNode> collect_subtree_loops(const ModuleGraph& graph, ModId m, NodeId n);
std::vector<GNode> collect_subtree_names(const ModuleGraph& graph, ModId m, NodeId n);
std::vector<GNode> collect_subtree_augassigns(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
