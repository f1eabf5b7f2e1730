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
    if (g.m >= graph.node_arrays.size()) [[unlikely]]
        unknown_gnode_fault(graph, g);
    const std::span<const Node> nodes = graph.node_arrays[g.m];
    if (g.n >= nodes.size()) [[unlikely]]
        unknown_gnode_fault(graph, g);
    return nodes[g.n];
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
    return graph.module_trees[g.m]->position(g.n);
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

} // namespace node_lookup

} // namespace vexorin
