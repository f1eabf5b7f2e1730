/*
 * Decides whether a computed class answer can be replayed later. A caller takes a
 * `StoredResultsOnly` before computing and asks `held` afterwards; it stores `tip_table_writes`
 * with the answer and compares it before each replay.
 */
#include "pyinfer/getattr/kept_answers.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/trace.h"

namespace vexorin {

bool class_answer_may_be_kept(const ModuleGraph& graph, const ContextRef& ctx) {
    if (inference_depth(graph) != 0 || per_node_traces_on())
        return false;
    if (!ctx)
        return true;
    // One field in use is enough to refuse, even at depth zero.
    return !ctx->fresh_counter && !ctx->lookup_name && !*ctx->call_context.read() &&
           !ctx->bound_value.read()->has_value() && !*ctx->node_contexts.read();
}

std::uint64_t tip_table_writes(const ModuleGraph& graph) {
    // One sum can stand for seven counters as long as each only grows: a write to one table then
    // cannot cancel out another's.
    return graph.overlays.bound_values.write_count() +
           graph.overlays.bound_value_marks.write_count() + graph.brains.answer_map.write_count() +
           graph.transforms.tip_placeholders.write_count() +
           graph.transforms.format_calls.write_count() +
           graph.transforms.dataclass_field_calls.write_count() +
           graph.transforms.pathlib_parents_subscripts.write_count();
}

StoredResultsOnly::StoredResultsOnly(const ModuleGraph& graph)
    : runs_(graph.infer.inference_runs), tips_(graph.infer.tip_consults),
      lookups_(graph.infer.lookup_clock), metas_(graph.class_model.meta_clock) {}

bool StoredResultsOnly::held(const ModuleGraph& graph) const {
    return graph.infer.inference_runs == runs_ && graph.infer.tip_consults == tips_ &&
           graph.infer.lookup_clock == lookups_ && graph.class_model.meta_clock == metas_;
}

} // namespace vexorin
