/*
 * Answers class questions from the graph's scopes, recorded function kinds and decorators.
 * Decorator names are found by inference, and the property test is built on them, while the kind
 * of a function is settled by spelling and position alone. The user-code test reuses the class
 * lookup and judges only its first definition, so it depends on the order in which that lookup
 * visits the classes. No function here keeps state of its own between calls.
 */
#include "pyinfer/getattr/classmodel_standin.h"

#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin::standin {

AttributeLookup class_getattr(ModuleGraph& graph, GNode cls, SymId name, const ContextRef& ctx,
                              bool) {
    // The class goes in first, so its own definitions come before inherited ones;
    // class_attribute_user_defined relies on this when it takes the front entry.
    std::vector<GNode> classes{cls};
    for (GNode a : collect_ancestors(graph, cls, true, ctx))
        classes.push_back(a);
    Definitions out;
    for (GNode k : classes)
        for (GNode d : scope_definitions(graph, k, name))
            out.push_back(Definition::node(d));
    // A miss is a failure, not an empty success, so a found answer holds at least one definition.
    if (out.empty())
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    return {std::move(out), std::nullopt};
}

// A recorded kind wins, then the decorators, then the place of the function and its name.
FunctionKind function_type(ModuleGraph& graph, GNode f) {
    Rc<GraphModule> mod = module_by_id(graph, f.m);
    if (auto it = mod->function_kinds.find(f.n); it != mod->function_kinds.end())
        return it->second;
    const Node& node = graph_node(graph, f);
    const auto* def = node.try_as<nodes::FunctionDef>();
    if (!def)
        return FunctionKind::Function;
    if (def->decorators) {
        for (NodeId d : graph_node(graph, {f.m, *def->decorators}).as<nodes::Decorators>().nodes) {
            std::optional<std::string> text = node_name_string(graph, {f.m, d});
            // Only a bare name counts, compared as spelled, and the first match in decorator order
            // decides.
            if (node_kind(graph, {f.m, d}) == NodeKind::Name && text == "classmethod")
                return FunctionKind::ClassMethod;
            if (node_kind(graph, {f.m, d}) == NodeKind::Name && text == "staticmethod")
                return FunctionKind::StaticMethod;
        }
    }
    std::optional<GNode> parent = node_parent(graph, f);
    // The frame is asked of the parent, since the one wanted is the one around the function.
    if (!parent || !node_is_classdef(graph, node_frame(graph, *parent)))
        return FunctionKind::Function;
    std::optional<std::string> name = node_name_string(graph, f);
    // These three receive the class as first argument without needing a decorator.
    if (name == "__new__" || name == "__init_subclass__" || name == "__class_getitem__")
        return FunctionKind::ClassMethod;
    return FunctionKind::Method;
}

std::vector<std::optional<std::string>> decorator_qualified_names(ModuleGraph& graph, GNode f,
                                                                  const ContextRef& ctx) {
    std::vector<std::optional<std::string>> out;
    const auto* def = graph_node(graph, f).try_as<nodes::FunctionDef>();
    if (!def || !def->decorators)
        return out;
    const NodeList decorators =
        graph_node(graph, {f.m, *def->decorators}).as<nodes::Decorators>().nodes;
    for (NodeId d : decorators) {
        InferredValues all = infer_all_values(graph, {f.m, d}, ctx ? ctx : new_inference_context());
        // There is one entry per inferred value, not per decorator: a decorator with two possible
        // values adds two entries, and one with no values adds none.
        for (const Value& v : all.values) {
            if (v.kind() == ValueKind::NodeRef || v.kind() == ValueKind::Instance ||
                v.kind() == ValueKind::BoundMethod || v.kind() == ValueKind::UnboundMethod ||
                v.kind() == ValueKind::Property)
                out.push_back(node_qualified_name(graph, v.node()));
            else
                out.push_back(std::nullopt);
        }
    }
    return out;
}

bool decorators_make_property(ModuleGraph& graph, GNode f, const ContextRef& ctx) {
    for (const std::optional<std::string>& n : decorator_qualified_names(graph, f, ctx)) {
        if (!n)
            continue;
        if (*n == "builtins.property" || *n == "functools.cached_property")
            return true;
    }
    return false;
}

std::optional<Value> class_metaclass(ModuleGraph&, GNode, const ContextRef&) {
    return std::nullopt;
}

std::vector<GNode> local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name) {
    return scope_definitions(graph, scope, name);
}

std::uint8_t class_attribute_user_defined(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                          std::string_view name) {
    AttributeLookup found = class_getattr(graph, cls, intern_name(graph, name), ctx, false);
    if (!found.found())
        return 2;
    const GNode* first = found.definitions.front().as_node();
    // A definition that is a value has no module to judge by and counts as builtin.
    if (!first)
        return 0;
    return module_by_id(graph, first->m)->name == "builtins" ? 0 : 1;
}

std::optional<std::pair<GNode, GNode>> object_method_stubs(ModuleGraph&) {
    return std::nullopt;
}

std::optional<ConstValue> doc_node_constant(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, {m, n});
    const auto* c = node.try_as<nodes::Const>();
    // Both the payload type and the node kind must say constant.
    if (!c || node.kind != NodeKind::Const)
        return std::nullopt;
    return c->value;
}

} // namespace vexorin::standin
