// What checkers ask of a class's members: a member's definitions in the class and
// its ancestors, whether a function is used as a property, and the `Return` nodes of
// a subtree that the property test reads through decorators.
#pragma once

#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

class ModuleGraph;

// The class's own definitions of the name, else those of the first class after it
// in its resolution order (its ancestors when the order fails) that has any;
// deletions left out.  The implicit class attributes answer their own node.
std::vector<GNode> class_member_lookup(ModuleGraph& graph, GNode cls, std::string_view name);
bool is_property_like(ModuleGraph& graph, CheckerCache& cache, GNode function);
// The `Return` nodes of a subtree in pre-order, nested functions and lambdas not
// entered (the root is searched when it is skipped).
void collect_return_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                          std::vector<GNode>& out);
// As above, but lambdas are entered.
void collect_returns_outside_functions(const ModuleGraph& graph, GNode node, bool skip_root,
                                       std::vector<GNode>& out);

} // namespace vexorin
