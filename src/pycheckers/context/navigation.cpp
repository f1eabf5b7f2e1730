// The checkers' reads of the engine's modules.
#include "pycheckers/context/checker_ctx.h"

#include "pyinfer/base/state/graph.h"

namespace vexorin {

const Tree& module_tree(const ModuleGraph& graph, ModId m) {
    return registered_tree(graph, m);
}

bool scope_binds(ModuleGraph& graph, GNode scope, std::string_view name) {
    // The scope tables are keyed by SymId, so the text is interned before the lookup.
    const SymId sym = intern_name(graph, name);
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto scopes = mod->scope_locals.read();
    auto locals = scopes->find(scope.n);
    // A scope with no table of locals binds nothing and answers false.
    return locals && locals->contains(sym);
}

bool module_has_future_annotations(const ModuleGraph& graph, ModId m) {
    const Tree& tree = module_tree(graph, m);
    // Node 0 must be the Module root that holds the future imports; an empty tree or another root
    // answers false.
    if (tree.nodes.empty() || tree.nodes[0].kind != NodeKind::Module)
        return false;
    for (Atom a : tree.nodes[0].as<nodes::Module>().future_imports)
        if (atom_view(tree, a) == "annotations")
            return true;
    return false;
}

} // namespace vexorin
