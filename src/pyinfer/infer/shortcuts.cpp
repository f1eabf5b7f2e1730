/*
 * Thin entry points over infer_node: one captures a first value or an error byte, the others send
 * a value or definition either into node inference or straight to the consumer. The Definition
 * overload ends in infer_node or in the Value overload, so both treat a given value alike.
 */
#include "pyinfer/infer/shortcuts.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

NodeFirstValue first_value_of_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx) {
    NodeFirstValue out;
    InferOutcome o = infer_node(graph, m, n, ctx ? ctx : new_inference_context(graph),
                                KeepFirstValue{out.value});
    // A value wins over an error: the outcome becomes the byte only when no value arrived.
    if (!out.value && is_raised(o))
        out.error = static_cast<std::uint8_t>(o);
    return out;
}

InferOutcome infer_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx,
                         ValueConsumer consumer) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return infer_node(graph, v.node().m, v.node().n, ctx, consumer);
    case ValueKind::EvaluatedObject: {
        // The wrapped value goes out first; a consumer that stops here also skips the step below,
        // which takes the wrapper v and not its inner value.
        if (consumer(*v.inner()) == Flow::Stop)
            return InferOutcome::Stopped;
        enter_synthesised_value(graph, v, ctx ? *ctx : *new_inference_context(graph));
        return InferOutcome::Done;
    }
    default:
        return outcome_of(consumer(v));
    }
}

InferOutcome infer_value(ModuleGraph& graph, const Definition& d, const ContextRef& ctx,
                         ValueConsumer consumer) {
    if (const GNode* g = d.as_node())
        return infer_node(graph, g->m, g->n, ctx, consumer);
    return infer_value(graph, *d.as_value(), ctx, consumer);
}

Rc<GraphModule> module_handle(const ModuleGraph& graph, ModId m) {
    return module_by_id(graph, m);
}

} // namespace vexorin
