// The developer dump of a tree: one line per node, indented by depth, with the kind,
// the positions and the kind's identifying fields, children in child order.
#pragma once

#include <string>
#include <vector>

#include "pyast/tree.h"

namespace vexorin {

// Appends the lines of the subtree rooted at `id`, the root at `depth`.
void dump_tree(const Tree& tree, NodeId id, int depth, std::string& out);
// The field part of one node's line (possibly empty).
std::string node_dump_line(const Tree& tree, NodeId id);
// "[('os', None), ('a', 'b')]".
std::string format_import_names(const AtomTable& atoms, const std::vector<nodes::Alias>& names);
// The constant's text in the dump ("int:3", "str:5:'hello'", ...).
std::string tree_const_text(const ConstValue& value);

} // namespace vexorin
