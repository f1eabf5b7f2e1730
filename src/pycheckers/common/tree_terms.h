// Tree terms several checkers share: a node's kind, whether a kind is a function
// or a loop, the SymId of an atom of a module's tree, and the names that `import`
// and `from` statements bind.  Pure reads of the tree.
#pragma once

#include <optional>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin::tree_terms {

inline NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_kind(graph, g);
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
    if (const std::vector<nodes::Alias>* aliases =
            import_aliases(node_lookup::graph_node(graph, node)))
        for (const nodes::Alias& a : *aliases)
            if (atom_sym(graph, node.m, alias_bound_atom(a)) == name)
                return true;
    return false;
}

} // namespace vexorin::tree_terms
