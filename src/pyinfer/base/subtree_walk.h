// A pre-order walk of one tree's subtree that the visitor steers node by node: the
// tree walks of the checkers and of inference that go below a node, pass over what a
// nested definition holds, or end at the first find.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/small_vec.h"
#include "pyast/children.h"
#include "pyast/tree.h"

namespace vexorin {

// What a subtree walk does after visiting a node.
enum class WalkStep : std::uint8_t {
    Descend, // on to the node's children
    Skip,    // past everything below the node
    Stop,    // the walk ends here
};
// Visits `root` and the nodes below it in pre-order (children in field order), as
// `visit(id)` answers for each; false when a visit stopped the walk.  The tree is read
// in place: `visit` may not infer, import or build a module.
template <class F> bool walk_subtree(const Tree& tree, NodeId root, F&& visit) {
    // The nodes still to visit, the next on top: a node's children are appended in
    // field order and then turned around in place.  A usual walk stays within the
    // inline room.
    SmallVec<NodeId, 64> stack;
    stack.push_back(root);
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        const WalkStep step = visit(at);
        if (step == WalkStep::Stop)
            return false;
        if (step == WalkStep::Skip)
            continue;
        const std::size_t from = stack.size();
        for_each_child(tree, at, [&](NodeId child) { stack.push_back(child); });
        std::reverse(stack.begin() + from, stack.end());
    }
    return true;
}

} // namespace vexorin
