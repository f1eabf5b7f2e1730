// The inference trace (VEXORIN_TRACE_INFER): lines on standard error around each
// node inferred, each value it yields and each cache decision.  Traces read the
// engine but never infer, and change no result.
#pragma once

#include <cstdint>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// Runs the uncached half of `infer_node` for `node` between its entry line and,
// when nothing was yielded, its empty-end line, tracing every value.
InferOutcome traced_infer_node(ModuleGraph& graph, GNode node, const ContextRef& ctx,
                               ValueConsumer consumer);

void trace_truncation(std::uint64_t per_node_count, std::uint32_t counter, Flow answer);
void trace_cache_write(const ModuleGraph& graph, GNode node, std::size_t stored);
void trace_consumer_stop();

// The short code of a value in trace lines: "U", "Node", "Inst", "ExcInst", "BM",
// "UM" or "other".
const char* value_trace_code(const Value& v);

} // namespace vexorin
