// The inference traces: lines on standard error around each node inferred, each
// value it yields and each cache decision (VEXORIN_TRACE_INFER), the traces of
// chosen nodes (VEXORIN_TRACE_NODE and its companions) and of subscript cache
// lookups (VEXORIN_TRACE_SUBPATH).  Traces read the engine but never infer, and
// change no result.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Writes one finished trace line to standard error as it is.  Through the C stream
// only: the C++ error stream would first flush standard output, whose lock the
// reporter holds for the whole run, and a worker tracing then waits forever.
void write_trace_line(std::string_view line);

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

// Whether any trace that writes a line per node inferred or per cache lookup is
// on: a run that skips those steps would leave lines out.
bool per_node_traces_on();

// Whether a trace of chosen nodes or of subscript cache lookups is set: without
// one, neither `node_trace_selected` nor `trace_subpath_lookup` has anything to do.
bool lookup_traces_set();

// Whether VEXORIN_TRACE_NODE lists the node's "line:column" (and, with
// VEXORIN_TRACE_FILE, the thread's trace context holds that text).
bool node_trace_selected(const ModuleGraph& graph, GNode node);

// The TNODE lines of a selected node: a cache hit with the values replayed, a miss,
// and the values stored.
void trace_node_hit(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                    std::span<const Value> cached);
void trace_node_miss(const ModuleGraph& graph, GNode node, const InferenceContext& ctx);
void trace_node_write(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                      bool truncated, std::span<const Value> stored);

// Whether a selected node's rules run under the inference trace
// (VEXORIN_TRACE_NODE_SUBTREE, narrowed by VEXORIN_TRACE_NODE_LK to one lookup name).
bool node_subtree_traced(const ModuleGraph& graph, const InferenceContext& ctx);

// The PSUB line of a cache lookup, for Subscript nodes of modules whose path ends
// with "base.py" while VEXORIN_TRACE_SUBPATH is set.
void trace_subpath_lookup(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                          bool cache_hit);

} // namespace vexorin
