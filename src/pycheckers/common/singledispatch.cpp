/*
 * Recognises functions registered through `@target.register`: the syntax test finds the object
 * before `.register`, then inference tells whether that object is a function decorated with
 * singledispatch.
 */
#include "pycheckers/common/singledispatch.h"

#include "pycheckers/common/builtin_names.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

using K = NodeKind;

std::optional<GNode> singledispatch_register_target(const ModuleGraph& graph, GNode decorator) {
    const Node* node = &graph_node(graph, decorator);
    GNode at = decorator;
    // Both `@f.register` and `@f.register(int)` are accepted; for the call form the callee is
    // examined instead.
    if (node->kind == K::Call) {
        at = {decorator.m, node->as<nodes::Call>().func};
        node = &graph_node(graph, at);
    }
    if (node->kind != K::Attribute ||
        atom_view(module_tree(graph, at.m), node->as<nodes::Attribute>().attrname) != "register")
        return std::nullopt;
    return GNode{at.m, node->as<nodes::Attribute>().value};
}

bool is_singledispatch_registration(ModuleGraph& graph, ModId m, NodeId n) {
    if (!is_functiondef(graph, {m, n}))
        return false;
    for (GNode d : decorator_nodes(graph, {m, n})) {
        std::optional<GNode> target = singledispatch_register_target(graph, d);
        if (!target)
            continue;
        std::optional<Value> first;
        infer_node(graph, target->m, target->n, new_inference_context(graph),
                   KeepFirstValue{first});
        // The first target that infers to a function settles the answer, yes or no. A target whose
        // first value is something else lets the loop try the next decorator.
        if (first && first->kind() == ValueKind::NodeRef && is_functiondef(graph, first->node()))
            return is_decorated_with(graph, first->node(),
                                     {"functools.singledispatch", "singledispatch.singledispatch"});
    }
    return false;
}

} // namespace vexorin
