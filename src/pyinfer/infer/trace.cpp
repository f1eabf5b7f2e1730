#include "pyinfer/infer/trace.h"

#include <cstdio>
#include <string>

#include "pyinfer/getattr/calls.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/settings.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

std::string indent(std::uint32_t depth) {
    return std::string(2 * static_cast<std::size_t>(depth), ' ');
}

const char* flow_text(Flow f) {
    return f == Flow::Go ? "Go" : "Stop";
}

std::string outcome_text(InferOutcome o) {
    if (o == InferOutcome::Done)
        return "Done";
    if (o == InferOutcome::Stopped)
        return "Stopped";
    return "Raised(" + std::to_string(static_cast<unsigned>(o)) + ")";
}

std::string optional_text(const std::optional<std::string>& s) {
    return s ? *s : "None";
}

std::string lookup_name_text(const ModuleGraph& graph, const InferenceContext& ctx) {
    if (!ctx.lookup_name)
        return "None";
    return name_text(graph, *ctx.lookup_name);
}

void trace_entry(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                 std::uint32_t depth) {
    std::string line = indent(depth) + "> ";
    line += node_kind_name(node_kind(graph, node));
    line += ' ' + optional_text(node_name_string(graph, node));
    line += " ln=" + lookup_name_text(graph, ctx);
    line += " cc=" + std::string(*ctx.call_context.read() ? "true" : "false");
    line += " bn=" + std::string(ctx.bound_value.read()->has_value() ? "true" : "false");
    line += " ni=" + std::to_string(*ctx.value_counter) + "\n";
    write_line(line);
}

} // namespace

const char* value_trace_code(const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "U";
    case ValueKind::NodeRef:
        return "Node";
    case ValueKind::Instance:
        return "Inst";
    case ValueKind::ExceptionInstance:
        return "ExcInst";
    case ValueKind::BoundMethod:
        return "BM";
    case ValueKind::UnboundMethod:
        return "UM";
    default:
        return "other";
    }
}

InferOutcome traced_infer_node(ModuleGraph& graph, GNode node, const ContextRef& ctx,
                               ValueConsumer consumer) {
    const std::uint32_t depth = graph.depth;
    trace_entry(graph, node, *ctx, depth);
    bool yielded = false;
    auto tracing = [&](Value v) {
        yielded = true;
        write_line(indent(depth) + "  yield " + value_trace_code(v) +
                   " ni=" + std::to_string(*ctx->value_counter) + "\n");
        Flow f = consumer(std::move(v));
        write_line(indent(depth) + "  <-" + flow_text(f) + "\n");
        return f;
    };
    InferOutcome o = infer_node_uncached(graph, node.m, node.n, ctx, tracing);
    if (!yielded)
        write_line(indent(depth) + "  (empty end=" + outcome_text(o) + ")\n");
    return o;
}

void trace_truncation(std::uint64_t per_node_count, std::uint32_t counter, Flow answer) {
    if (trace_infer_enabled())
        write_line("TRUNC i=" + std::to_string(per_node_count) + " ni=" + std::to_string(counter) +
                   " d=" + flow_text(answer) + "\n");
}

void trace_cache_write(const ModuleGraph& graph, GNode node, std::size_t stored) {
    if (!trace_infer_enabled())
        return;
    write_line("CACHEW " + std::string(node_kind_name(node_kind(graph, node))) + " " +
               optional_text(node_name_string(graph, node)) + " vals=" + std::to_string(stored) +
               "\n");
}

void trace_consumer_stop() {
    if (trace_infer_enabled())
        write_line("NOCACHE-CONSUMERSTOP\n");
}

} // namespace vexorin
