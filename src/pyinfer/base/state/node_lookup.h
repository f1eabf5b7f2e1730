// The node lookups as inline bodies: a node's record, kind, kind group, position,
// line and parent, and a climb's step.  The walks of inference and of the checkers
// make them by the million, and a call costs about as much as the lookup.
//
// They need the engine record, which the base header treeutil.h may not see, so
// treeutil's lookups of the same names are out of line and forward here.  A file
// with a hot loop includes this header and calls these by their qualified names
// (unqualified, the same names would clash with treeutil's).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pyast/tree.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

// Ends the program for a GNode outside the engine, naming what is missing.  Out of
// line, so that the checks calling it stay small.
[[noreturn, gnu::noinline, gnu::cold]] void unknown_gnode_fault(const ModuleGraph& graph, GNode g);
// The override of a node whose bit is set, looked up in the table; out of line, as
// nearly no step needs it.
[[gnu::noinline]] std::optional<GNode> find_parent_override(const NodeOverlayMap<GNode>& overrides,
                                                            GNode g);

namespace node_lookup {

// The node record, read in place (registered arenas never change).  A GNode outside
// the engine ends the program.
[[gnu::always_inline]] inline const Node& graph_node(const ModuleGraph& graph, GNode g) {
    if (g.m >= graph.module_arrays.size()) [[unlikely]]
        unknown_gnode_fault(graph, g);
    const ModuleArrays::Entry& entry = graph.module_arrays[g.m];
    if (g.n >= entry.node_count) [[unlikely]]
        unknown_gnode_fault(graph, g);
    return entry.nodes[g.n];
}

[[gnu::always_inline]] inline NodeKind node_kind(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g).kind;
}

// Whether the node's kind is in the group (for StrConst: whether it is a str
// constant).
[[gnu::always_inline]] inline bool node_in_group(const ModuleGraph& graph, GNode g,
                                                 KindGroup group) {
    const Node& node = node_lookup::graph_node(graph, g);
    if (!kind_in_group(group, node.kind))
        return false;
    if (group != KindGroup::StrConst)
        return true;
    const auto* c = node.try_as<nodes::Const>();
    return c && c->value.tag() == ConstTag::Str;
}

[[gnu::always_inline]] inline NodePosition graph_position(const ModuleGraph& graph, GNode g) {
    node_lookup::graph_node(graph, g);
    return graph.module_arrays[g.m].tree->position(g.n);
}

[[gnu::always_inline]] inline std::uint32_t node_lineno(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_position(graph, g).lineno;
}

// A parent override wins; a module root has a parent only through one.
[[gnu::always_inline]] inline std::optional<GNode> node_parent(const ModuleGraph& graph, GNode g) {
    const Node& node = node_lookup::graph_node(graph, g);
    {
        // Nearly every node has no override: its bit answers without a probe.
        auto overrides = graph.overlays.parent_overrides.read();
        if (overrides->maybe_contains(g)) [[unlikely]]
            if (std::optional<GNode> over = find_parent_override(*overrides, g))
                return over;
    }
    if (g.n == 0)
        return std::nullopt;
    return GNode{g.m, node.parent};
}

// A climb's step, with the climb's own fields at hand.
struct ClimbStep {
    [[gnu::always_inline]] static std::optional<GNode> parent(ParentClimb& up, GNode at) {
        const std::optional<GNode> p = node_lookup::node_parent(*up.graph_, at);
        if (!p)
            return std::nullopt;
        // While every step so far went down in one module's ids and this one goes on
        // from the last node met, the parent is below every node met, so it is new.
        if (up.descending_ && at == up.last_ && p->m == at.m && p->n < at.n &&
            up.near_count_ < ParentClimb::kNear) [[likely]] {
            up.near_[up.near_count_++] = ParentClimb::key(*p);
            up.last_ = *p;
            return p;
        }
        return up.parent_beyond(at, *p);
    }
};

// What `up.parent(at)` answers.
[[gnu::always_inline]] inline std::optional<GNode> climb_parent(ParentClimb& up, GNode at) {
    return ClimbStep::parent(up, at);
}

// The nodes of module m when no parent override names a node of it (then every
// parent of its nodes is the tree's own); empty otherwise, or for an unknown module.
[[gnu::always_inline]] inline std::span<const Node> override_free_nodes(const ModuleGraph& graph,
                                                                        ModId m) {
    if (m >= graph.module_arrays.size() || !graph.overlays.parent_overrides.read()->module_clear(m))
        return {};
    const ModuleArrays::Entry& entry = graph.module_arrays[m];
    return {entry.nodes, entry.node_count};
}

// A ParentClimb for a caller that adds no parent override while it climbs, and that
// asks each step for the parent of the node reached last.  From a module no override
// touches, the climb follows the tree's own parent field while ids go down: such a
// climb stays in the module and cannot meet a node twice, so it keeps no record.  At
// the first parent whose id does not go down it becomes the general climb as that
// would stand after the same steps, and answers as that one does from then on.
class LocalClimb {
  public:
    [[gnu::always_inline]] LocalClimb(const ModuleGraph& graph, GNode start)
        : graph_(&graph), start_(start) {
        const std::span<const Node> nodes = override_free_nodes(graph, start.m);
        plain_ = start.n < nodes.size() ? nodes.data() : nullptr;
        if (!plain_)
            up_.emplace(graph, start);
    }
    LocalClimb(const LocalClimb&) = delete;
    LocalClimb& operator=(const LocalClimb&) = delete;

    // The record of `at`, the start or a node the climb reached.
    [[gnu::always_inline]] const Node& node(GNode at) const {
        return plain_ ? plain_[at.n] : node_lookup::graph_node(*graph_, at);
    }
    // Moves `at` (the start or the node reached last) to what ParentClimb::parent(at)
    // answers; where that is none, answers false and leaves `at` as it is.
    [[gnu::always_inline]] bool step_up(GNode& at) {
        if (plain_) [[likely]] {
            const NodeId p = plain_[at.n].parent;
            if (p < at.n) [[likely]] {
                at.n = p;
                return true;
            }
            if (at.n == 0) // the root, which no override hangs anywhere
                return false;
            leave_plain(at);
        }
        const std::optional<GNode> p = ClimbStep::parent(*up_, at);
        if (p)
            at = *p;
        return p.has_value();
    }

  private:
    // Takes the general climb through the steps from the start to `at`.
    [[gnu::noinline]] void leave_plain(GNode at) {
        plain_ = nullptr;
        up_.emplace(*graph_, start_);
        for (GNode c = start_; c != at; c = *ClimbStep::parent(*up_, c)) {
        }
    }

    const ModuleGraph* graph_;
    GNode start_;
    const Node* plain_;             // the start module's nodes while the climb follows them alone
    std::optional<ParentClimb> up_; // the general climb, once the climb is off them
};

} // namespace node_lookup

} // namespace vexorin
