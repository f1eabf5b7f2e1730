/*
 * Works out what `with manager as target` binds. with_target_values infers the first value of the
 * manager expression and branches on its kind: instances go through a call of `__enter__`,
 * generators through the decorators of the function that made them. In the second case
 * first_yielded_value searches the function body for yields and infers the operand. Failures come
 * back as an InferenceErrorKind, which differs from an empty list of definitions.
 */
#include "pyinfer/protocols/with_items.h"

#include <algorithm>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/subtree_walk.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

constexpr std::string_view kContextManager = "contextlib.contextmanager";

// Node references become nodes still to infer and other values are moved in ready made, the two
// forms a Definition can take.
Definitions as_items(ValueList values) {
    Definitions out;
    out.reserve(values.size());
    for (Value& v : values) {
        if (v.kind() == ValueKind::NodeRef)
            out.push_back(Definition::node(v.node()));
        else
            out.push_back(Definition::value(std::move(v)));
    }
    return out;
}

AssignedValues entered_instance(ModuleGraph& graph, const Value& manager, const ContextRef& ctx) {
    const SymId enter = intern_name(graph, "__enter__");
    FirstValue method = first_attribute_value(graph, manager, enter, ctx);
    // An `__enter__` that does not come back as a bound method, such as a plain value set on the
    // instance, is an error and is not called.
    if (!method.value || method.value->kind() != ValueKind::BoundMethod)
        return InferenceErrorKind::Inference;
    ValueList results;
    // At the depth limit the call is skipped and `results` stays empty, which is returned as an
    // empty list, not as an error. The guard counts this call for the nested inference and lasts
    // until the block ends.
    if (!at_max_depth(graph)) {
        const DepthGuard deeper(graph);
        infer_call_of_value(graph, *method.value, std::nullopt, ctx, CollectValue{results});
    }
    return as_items(std::move(results));
}

std::vector<NodeId> decorator_nodes(const ModuleGraph& graph, ModId m, NodeId decorators) {
    const Node& node = graph_node(graph, {m, decorators});
    if (node.kind != NodeKind::Decorators)
        return {};
    return node.as<nodes::Decorators>().nodes;
}

AssignedValues entered_generator(ModuleGraph& graph, const Value& generator,
                                 const ContextRef& ctx) {
    const GNode function = generator.node();
    if (!node_is_functiondef(graph, function))
        return InferenceErrorKind::Inference;
    const OptNodeId decorators = graph_node(graph, function).as<nodes::FunctionDef>().decorators;
    if (!decorators)
        return InferenceErrorKind::Inference;
    for (NodeId d : decorator_nodes(graph, function.m, *decorators)) {
        // Decorators are inferred under the caller's context, and one that has no value or is of
        // another type is passed over. The first match decides: its yield result is returned even
        // when that is an error.
        FirstValue first = infer_first_value(graph, {function.m, d}, ctx);
        if (!first.value || value_type_name(graph, *first.value) != kContextManager)
            continue;
        // The body is inferred under the context the generator carries, not that of the `with`
        // statement; a fresh context serves when it carries none.
        const ContextRef& stored = generator.context();
        YieldedValue yielded =
            first_yielded_value(graph, function, stored ? stored : new_inference_context(graph));
        if (!yielded.value)
            return yielded.error;
        return Definitions{Definition::value(std::move(*yielded.value))};
    }
    return InferenceErrorKind::Inference;
}

std::vector<NodeId> yields_in_subtree(const Tree& tree, NodeId root) {
    std::vector<NodeId> found;
    walk_subtree(tree, root, [&](NodeId id) {
        const NodeKind k = tree.node(id).kind;
        if (k == NodeKind::Yield || k == NodeKind::YieldFrom)
            found.push_back(id);
        return WalkStep::Descend;
    });
    // Node ids in ascending order define which yield counts as the first, whatever order the walk
    // visits them in.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

AssignedValues with_target_values(ModuleGraph& graph, GNode manager, const ContextRef& ctx) {
    FirstValue first = infer_first_value(graph, manager, ctx);
    if (!first.value)
        return first.error.value_or(InferenceErrorKind::Inference);
    switch (first.value->kind()) {
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return entered_instance(graph, *first.value, ctx);
    case ValueKind::Generator:
        return entered_generator(graph, *first.value, ctx);
    default:
        return InferenceErrorKind::Inference;
    }
}

YieldedValue first_yielded_value(ModuleGraph& graph, GNode function, const ContextRef& ctx) {
    std::vector<NodeId> yields;
    {
        // The module is held just while its tree is walked. The ids outlive it, and each node is
        // looked up again below.
        Rc<GraphModule> module = module_by_id(graph, function.m);
        yields = yields_in_subtree(module->tree, function.n);
    }
    for (NodeId y : yields) {
        const Node& node = graph_node(graph, {function.m, y});
        NodeId operand = 0;
        if (node.kind == NodeKind::Yield) {
            const OptNodeId& value = node.as<nodes::OptValue>().value;
            if (!value)
                return {Value::constant(make_rc<ConstValue>(ConstValue::none()))};
            operand = *value;
        } else {
            // `yield from x` is treated like `yield x`: the value of x itself is the result, not
            // its first element.
            operand = node.as<nodes::Value>().value;
        }
        if (node_frame(graph, {function.m, y}) != function)
            continue;
        FirstValue first = infer_first_value(graph, {function.m, operand}, ctx);
        if (first.value)
            return {std::move(first.value)};
        // An error ends the search. A yield that gives neither a value nor an error lets the next
        // one be tried.
        if (first.error)
            return {std::nullopt, *first.error};
    }
    // No yield gave a result: there is no value, and the error keeps its default, Inference.
    return {};
}

} // namespace vexorin
