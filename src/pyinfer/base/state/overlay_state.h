// The node overlays: what the engine binds to nodes without changing their trees
// (values standing for nodes, replaced parents, the shared placeholder, the nodes
// container payloads came from).  Entries only grow; no cache wipe touches them.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>

#include "pyinfer/base/state/node_overlay.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// What a node or a module attribute stands for: a value, or another node (the
// value-bound tables' node entry).
using ValueEntry = std::variant<Value, GNode>;

struct NodeOverlays {
    BorrowCell<NodeOverlayMap<ValueEntry>> bound_values{"bound_values"};
    BorrowCell<NodeOverlaySet> bound_value_marks{"bound_value_marks"};
    BorrowCell<NodeOverlayMap<GNode>> parent_overrides{"parent_overrides"};
    BorrowCell<std::optional<GNode>> shared_placeholder{"shared_placeholder"};
    // The node a sequence or frozen-set payload came from, by payload serial.
    BorrowCell<std::unordered_map<std::uint64_t, GNode, FxHash>> container_nodes{"container_nodes"};
};

} // namespace vexorin
