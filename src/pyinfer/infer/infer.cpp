#include "pyinfer/infer/infer.h"

#include "pyinfer/graph/graph.h"

namespace vexorin {

// Until the per-kind rules stand, a node infers to nothing.
InferOutcome infer_node(ModuleGraph&, ModId, NodeId, const ContextRef&, ValueConsumer) {
    return InferOutcome::Done;
}

InferredValues infer_all_values(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, [&](Value v) {
        out.values.push_back(std::move(v));
        return Flow::Go;
    });
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

FirstValue infer_first_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    FirstValue out;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, [&](Value v) {
        out.value = std::move(v);
        return Flow::Stop;
    });
    if (is_raised(o) && !out.value)
        out.error = raised_kind(o);
    return out;
}

FirstValue first_value_fresh_context(ModuleGraph& graph, GNode node) {
    return infer_first_value(graph, node, new_inference_context());
}

std::optional<Value> infer_only_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    std::optional<Value> only;
    bool second = false;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, [&](Value v) {
        if (only) {
            second = true;
            return Flow::Stop;
        }
        only = std::move(v);
        return Flow::Go;
    });
    if (second || o != InferOutcome::Done)
        return std::nullopt;
    return only;
}

InferredValues uninferable_result() {
    return single_value_result(Value::uninferable());
}

InferredValues single_value_result(Value v) {
    InferredValues out;
    out.values.push_back(std::move(v));
    return out;
}

} // namespace vexorin
