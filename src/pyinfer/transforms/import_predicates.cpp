/*
 * Decides from import statements and spelling whether an expression refers to a library object.
 * For numpy it looks up the definitions of a name and examines those that are imports; for
 * `quantiles` it examines the call's spelling and, for a bare name, the body of the enclosing
 * frame. No expression is evaluated, so an object that reaches a name through an assignment is not
 * recognised.
 */
#include "pyinfer/transforms/import_predicates.h"

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {
namespace {

bool import_binds_numpy(const Tree& tree, const nodes::Import& imp, std::string_view name) {
    // The imported name must be exactly `numpy`: `import numpy as np` matches for `np`, while
    // `import numpy.linalg` doesn't match at all.
    for (const nodes::Alias& a : imp.names)
        if (atom_view(tree, a.name) == "numpy" && (!a.asname || atom_view(tree, *a.asname) == name))
            return true;
    return false;
}

// The statements of a frame's body; none for a lambda.
const IdList* frame_body(const Node& frame) {
    if (const auto* mod = frame.try_as<nodes::Module>())
        return &mod->body;
    if (const auto* f = frame.try_as<nodes::FunctionDef>())
        return &f->body;
    if (const auto* c = frame.try_as<nodes::ClassDef>())
        return &c->body;
    return nullptr;
}

// A frame with no recorded locals binds nothing, so the answer is false.
bool frame_binds(const ModuleGraph& graph, GNode frame, SymId name) {
    Rc<GraphModule> mod = module_by_id(graph, frame.m);
    auto scopes = mod->scope_locals.read();
    auto names = scopes->find(frame.n);
    return names && names->contains(name);
}

} // namespace

std::optional<std::string_view> name_id_text(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::Name)
        return std::nullopt;
    return std::string_view(atom_view(tree, node.as<nodes::Name>().name));
}

bool name_is_numpy_import(ModuleGraph& graph, ModId m, NodeId n) {
    const std::optional<std::string_view> name = name_id_text(graph, m, n);
    if (!name)
        return false;
    const LookupResultRef found = cached_name_lookup(graph, m, n, intern_name(graph, *name));
    // One fitting import among several definitions is enough, as when a `try` imports numpy and
    // its `except` branch assigns None.
    for (const Definition& d : found->definitions) {
        const GNode* def = d.as_node();
        if (!def || node_kind(graph, *def) != NodeKind::Import)
            continue;
        if (import_binds_numpy(transform_tree(graph, def->m),
                               graph_node(graph, *def).as<nodes::Import>(), *name))
            return true;
    }
    return false;
}

bool is_quantiles_call(ModuleGraph& graph, ModId m, NodeId n) {
    const std::optional<GNode> callee = call_func_node(graph, m, n);
    if (!callee)
        return false;
    const Tree& tree = transform_tree(graph, callee->m);
    const Node& f = tree.node(callee->n);
    if (f.kind == NodeKind::Attribute) {
        const auto& a = f.as<nodes::Attribute>();
        const Node& value = tree.node(a.value);
        return atom_view(tree, a.attrname) == "quantiles" && value.kind == NodeKind::Name &&
               atom_view(tree, value.as<nodes::Name>().name) == "statistics";
    }
    if (f.kind != NodeKind::Name || atom_view(tree, f.as<nodes::Name>().name) != "quantiles")
        return false;
    const GNode frame = node_frame(graph, GNode{m, n});
    // The name has to be local to the very frame of the call. A call inside a function is not
    // recognised by an import at module level, because the function's own locals lack `quantiles`.
    if (!frame_binds(graph, frame, intern_name(graph, "quantiles")))
        return false;
    const IdList* body = frame_body(graph_node(graph, frame));
    return body && imports_statistics_quantiles(graph, frame.m, *body);
}

bool imports_statistics_quantiles(const ModuleGraph& graph, ModId m,
                                  std::span<const NodeId> statements) {
    const Tree& tree = transform_tree(graph, m);
    for (NodeId s : statements) {
        const auto* from = tree.node(s).try_as<nodes::ImportFrom>();
        if (!from || tree.node(s).kind != NodeKind::ImportFrom ||
            atom_view(tree, from->modname) != "statistics")
            continue;
        // The original name is compared, so `import *` does not count.
        for (const nodes::Alias& a : from->names)
            if (atom_view(tree, a.name) == "quantiles")
                return true;
    }
    return false;
}

} // namespace vexorin
