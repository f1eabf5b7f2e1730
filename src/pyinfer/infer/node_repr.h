// The angle-bracketed text inference prints for a tree node inside value reprs:
// the node's class name, optionally a dot and a name, its line, and an address.
// The address is one fixed text, so reports stay the same from run to run.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The address every node repr shows.
inline constexpr std::string_view kNodeReprAddress = "0x102345678";

// "<Name.x l.3 at 0x102345678>", "<Call l.12 at 0x102345678>" ...
std::string node_repr(const ModuleGraph& graph, ModId m, NodeId n);

std::vector<std::string> node_reprs(const ModuleGraph& graph, ModId m, std::span<const NodeId> ids);

// The reprs of each (key node, value node) pair of a dict display.
std::vector<std::pair<std::string, std::string>>
node_pair_reprs(const ModuleGraph& graph, ModId m,
                std::span<const std::pair<NodeId, NodeId>> pairs);

} // namespace vexorin
