/*
 * Answers questions about decorators, callees, dotted names and scope entries from the syntax
 * trees, and a few about dataclass and InitVar use from the first value that inference yields. The
 * larger queries are built from the smaller: the field-call query goes from the call to its
 * statement, the enclosing class, that class's decorators and at last the callee. A failed step
 * shows as none, an empty list or false.
 */
#include "pyinfer/transforms/class_queries.h"

#include <algorithm>

#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {
namespace {

bool is_dataclass_module(std::string_view name) {
    return std::find(std::begin(kDataclassModules), std::end(kDataclassModules), name) !=
           std::end(kDataclassModules);
}

// Whether the value is a function of that name defined in a dataclass module.
bool is_dataclass_module_function(const ModuleGraph& graph, const Value& v, std::string_view name) {
    if (v.kind() != ValueKind::NodeRef || !node_is_functiondef(graph, v.node()))
        return false;
    // Tests the module of the definition, so `from dataclasses import dataclass as dc` is still
    // recognised through the value.
    return node_name_string(graph, v.node()) == name &&
           is_dataclass_module(module_handle(graph, v.node().m)->name);
}

} // namespace

std::optional<std::vector<GNode>> locals_entry(SymId name, const ModuleScopes::View& scope) {
    const std::optional<std::span<const GNode>> defs = scope.find(name);
    if (!defs)
        return std::nullopt;
    // A name that is present with no nodes gives an empty list, distinct from none for an absent
    // name.
    return std::vector<GNode>(defs->begin(), defs->end());
}

std::vector<GNode> node_decorators(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    const Node& node = tree.node(n);
    OptNodeId decorators;
    if (const auto* f = node.try_as<nodes::FunctionDef>())
        decorators = f->decorators;
    else if (const auto* c = node.try_as<nodes::ClassDef>())
        decorators = c->decorators;
    std::vector<GNode> out;
    if (!decorators)
        return out;
    for (NodeId d : tree.node(*decorators).as<nodes::Decorators>().nodes)
        out.push_back(GNode{m, d});
    return out;
}

std::optional<std::string> dotted_name_of_node(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    std::vector<std::string_view> parts;
    NodeId at = n;
    // Walks from the outside in: `a.b.c` collects c, then b, and stops at the Name a, so the parts
    // are joined in reverse.
    while (tree.node(at).kind == NodeKind::Attribute) {
        const auto& a = tree.node(at).as<nodes::Attribute>();
        parts.push_back(atom_view(tree, a.attrname));
        at = a.value;
    }
    if (tree.node(at).kind != NodeKind::Name)
        return std::nullopt;
    std::string out(atom_view(tree, tree.node(at).as<nodes::Name>().name));
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        out += '.';
        out += *it;
    }
    return out;
}

std::optional<GNode> call_func_node(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = transform_tree(graph, m).node(n);
    if (node.kind != NodeKind::Call)
        return std::nullopt;
    return GNode{m, node.as<nodes::Call>().func};
}

bool is_dataclass_decorator(ModuleGraph& graph, ModId m, NodeId n) {
    // `@dataclass(frozen=True)` is judged by its callee and a bare `@dataclass` by itself.
    const GNode callee = call_func_node(graph, m, n).value_or(GNode{m, n});
    const NodeFirstValue first = first_value_of_node(graph, callee.m, callee.n, ContextRef());
    // Spelling counts only when there is no usable value, and then `x.y.dataclass` passes on its
    // last part. A callee that infers to something else is turned down below, whatever its name.
    if (!first.value || first.value->is_uninferable()) {
        const Tree& tree = transform_tree(graph, callee.m);
        const Node& e = tree.node(callee.n);
        if (e.kind == NodeKind::Name)
            return atom_view(tree, e.as<nodes::Name>().name) == "dataclass";
        if (e.kind == NodeKind::Attribute)
            return atom_view(tree, e.as<nodes::Attribute>().attrname) == "dataclass";
        return false;
    }
    return is_dataclass_module_function(graph, *first.value, "dataclass");
}

bool is_dataclass_field_call(ModuleGraph& graph, ModId m, NodeId n) {
    const std::optional<GNode> stmt = enclosing_statement(graph, GNode{m, n});
    if (!stmt || node_lookup::node_kind(graph, *stmt) != NodeKind::AnnAssign ||
        !node_lookup::graph_node(graph, *stmt).as<nodes::AnnAssign>().value)
        return false;
    // An annotated assignment inside a method has the function as its scope and is rejected here.
    const GNode scope = node_scope(graph, *stmt);
    if (!node_is_classdef(graph, scope))
        return false;
    const std::vector<GNode> decorators = node_decorators(graph, scope.m, scope.n);
    if (std::none_of(decorators.begin(), decorators.end(),
                     [&](GNode d) { return is_dataclass_decorator(graph, d.m, d.n); }))
        return false;
    const std::optional<GNode> callee = call_func_node(graph, m, n);
    if (!callee)
        return false;
    const NodeFirstValue first = first_value_of_node(graph, callee->m, callee->n, ContextRef());
    // No fallback on spelling, unlike the decorator query: a callee without a value is no field
    // call.
    return first.value && is_dataclass_module_function(graph, *first.value, "field");
}

bool is_initvar_annotation(ModuleGraph& graph, ModId m, NodeId n) {
    const NodeFirstValue first = first_value_of_node(graph, m, n, ContextRef());
    if (!first.value || first.value->is_uninferable())
        return false;
    // A reference to a node is compared by that node's own name, another value by the name of its
    // class; the module is not checked.
    if (first.value->kind() == ValueKind::NodeRef)
        return node_name_string(graph, first.value->node()) == "InitVar";
    const std::optional<GNode> cls = class_of_value(graph, *first.value);
    return cls && node_name_string(graph, *cls) == "InitVar";
}

} // namespace vexorin
