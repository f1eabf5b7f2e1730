// Tree terms the variables checker's units share: the statement and the frame of
// a node, list membership, and kind tests over GNodes.
#pragma once

#include <algorithm>
#include <optional>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin::vars {

inline NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return graph_node(graph, g).kind;
}
inline bool kind_is(const ModuleGraph& graph, std::optional<GNode> g, NodeKind k) {
    return g && kind_of(graph, *g) == k;
}
inline bool is_function_kind(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}
inline bool is_function(const ModuleGraph& graph, std::optional<GNode> g) {
    return g && is_function_kind(kind_of(graph, *g));
}
inline bool is_loop_kind(NodeKind k) {
    return k == NodeKind::For || k == NodeKind::AsyncFor || k == NodeKind::While;
}
inline bool holds(std::span<const NodeId> list, NodeId n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// The node itself when it is a statement (or except handler), else its nearest
// such ancestor, else the root the climb reached.
inline GNode statement_of_node(const ModuleGraph& graph, GNode g) {
    for (GNode at = g;;) {
        if (node_is_statement(graph, at))
            return at;
        std::optional<GNode> up = node_parent(graph, at);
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
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            return std::nullopt;
        if (pred(kind_of(graph, *up)))
            return std::pair{*up, at};
        at = *up;
    }
}

// The node's SymId for an atom of its module's tree.
inline SymId atom_sym(const ModuleGraph& graph, ModId m, Atom atom) {
    return module_by_id(graph, m)->atom_syms.at(atom);
}

// Whether the node is one of the list's statements or lies inside one.
inline bool in_statements(const ModuleGraph& graph, std::span<const NodeId> list, ModId list_module,
                          GNode node) {
    for (GNode at = node;;) {
        if (at.m == list_module && holds(list, at.n))
            return true;
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            return false;
        at = *up;
    }
}

// The aliases of an `import` or `from` statement; null for any other node.
inline const std::vector<nodes::Alias>* import_aliases(const Node& n) {
    if (n.kind == NodeKind::Import)
        return &n.as<nodes::Import>().names;
    if (n.kind == NodeKind::ImportFrom)
        return &n.as<nodes::ImportFrom>().names;
    return nullptr;
}

// The name an alias binds: its `as` name, else the name as written.
inline Atom alias_bound_atom(const nodes::Alias& a) {
    return a.asname ? *a.asname : a.name;
}

// An `import` or `from` statement one of whose aliases binds the name.
inline bool import_alias_binds(const ModuleGraph& graph, GNode node, SymId name) {
    if (const std::vector<nodes::Alias>* aliases = import_aliases(graph_node(graph, node)))
        for (const nodes::Alias& a : *aliases)
            if (atom_sym(graph, node.m, alias_bound_atom(a)) == name)
                return true;
    return false;
}

} // namespace vexorin::vars
