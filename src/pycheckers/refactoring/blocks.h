// The block queries of the refactoring checker: the group of nested blocks open in a
// function, whether an If stands for an elif, and the superfluous else branches after
// a statement that leaves the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// (line, column) of each elif keyword and of the token after it, in the order of the
// tokens they were read from: ascending, so a position is found by binary search.
using ElifPositions = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Groups of more nested blocks than this are reported.
inline constexpr std::size_t kMaxNestedBlocks = 5;

// Updates the open group for a For, While, Try or If and reports the group it closes.
void nested_block_depth(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n);
// R1702 at the group's outermost block when it is too deep.
void report_too_many_nested_blocks(CheckerCtx& ctx, std::span<const GNode> group);
// Whether the node is the only statement of an If's else part and starts at a
// recorded elif keyword.  The recorded columns count characters, the node's bytes;
// the numbers are compared as they are.
bool is_elif_node(const ElifPositions& elifs, const ModuleGraph& graph, ModId m, NodeId n);
// The no-else check of one row: 0 return, 1 raise, 2 break, 3 continue.
void report_superfluous_else(const ElifPositions& elifs, CheckerCtx& ctx, ModId m, NodeId n,
                             std::size_t row);

} // namespace vexorin
