// Tree terms the variables checker's units share: the statement and the frame of
// a node, list membership and ancestor climbs, on top of the kind and import terms
// that other checkers share too.
#pragma once

#include <algorithm>
#include <optional>

#include "pycheckers/common/tree_terms.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin::vars {

using tree_terms::alias_bound_atom;
using tree_terms::import_alias_binds;
using tree_terms::import_aliases;
using tree_terms::is_function;
using tree_terms::is_function_kind;
using tree_terms::is_loop_kind;
using tree_terms::kind_of;

inline bool kind_is(const ModuleGraph& graph, std::optional<GNode> g, NodeKind k) {
    return g && kind_of(graph, *g) == k;
}
inline bool holds(std::span<const NodeId> list, NodeId n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// The node itself when it is a statement (or except handler), else its nearest
// such ancestor, else the root the climb reached.
inline GNode statement_of_node(const ModuleGraph& graph, GNode g) {
    for (GNode at = g;;) {
        if (node_lookup::node_in_group(graph, at, KindGroup::Statement))
            return at;
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        if (!up)
            return at;
        at = *up;
    }
}

// The node's own column for a message, a negative one given as 0.
inline std::int64_t plain_column(const ModuleGraph& graph, GNode g) {
    return std::max<std::int32_t>(0, node_col_offset(graph, g.m, g.n));
}

// The node itself when it is a frame, else its nearest frame ancestor.
inline GNode frame_of_node(const ModuleGraph& graph, GNode g) {
    return node_frame(graph, g);
}

// The nearest proper ancestor of the kinds, with the child of it on the path.
template <class Pred>
std::optional<std::pair<GNode, GNode>> nearest_ancestor(const ModuleGraph& graph, GNode g,
                                                        Pred pred) {
    for (GNode at = g;;) {
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        if (!up)
            return std::nullopt;
        if (pred(kind_of(graph, *up)))
            return std::pair{*up, at};
        at = *up;
    }
}

// Whether the node is one of the list's statements or lies inside one.
inline bool in_statements(const ModuleGraph& graph, std::span<const NodeId> list, ModId list_module,
                          GNode node) {
    for (GNode at = node;;) {
        if (at.m == list_module && holds(list, at.n))
            return true;
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        if (!up)
            return false;
        at = *up;
    }
}

} // namespace vexorin::vars
