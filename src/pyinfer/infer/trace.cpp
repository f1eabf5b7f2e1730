/*
 * Builds the engine's debug trace lines and hands each to write_trace_line. traced_infer_node
 * wraps an uncached inference in entry, yield and answer lines; other helpers report truncation,
 * cache writes, chosen nodes and subscript lookups. The chosen-node settings are gathered once
 * into a shared static that is only read afterwards. Some functions test their own switch, but
 * traced_infer_node and the TNODE writers print whenever called, so a caller must decide first,
 * for TNODE lines with node_trace_selected.
 */
#include "pyinfer/infer/trace.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_switches.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/trace_context.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

// Expects a complete line with its newline. The C stream is locked for the length of one fwrite,
// so lines from several threads do not mix midway.
void write_trace_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

namespace {

std::string indent(std::uint32_t depth) {
    return std::string(2 * static_cast<std::size_t>(depth), ' ');
}

const char* flow_text(Flow f) {
    return f == Flow::Go ? "Go" : "Stop";
}

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

// Outcomes other than Done and Stopped are treated as raised and shown by number: 5 reads
// "Raised(5)".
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

bool has_call_context(const InferenceContext& ctx) {
    return static_cast<bool>(*ctx.call_context.read());
}

// The bound value by its trace code; a node reference by its node's name, after
// "Node:" unless `bare_node`.
std::string bound_value_text(const ModuleGraph& graph, const InferenceContext& ctx,
                             bool bare_node) {
    std::optional<Value> bound = *ctx.bound_value.read();
    if (!bound)
        return "None";
    if (bound->kind() != ValueKind::NodeRef)
        return value_trace_code(*bound);
    std::string name = optional_text(node_name_string(graph, bound->node()));
    return bare_node ? name : "Node:" + name;
}

std::string value_codes(std::span<const Value> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out += ',';
        out += value_trace_code(values[i]);
    }
    return out;
}

// An Unknown node standing for a bound value shows that value's kind, and a node
// reference shows "EvaluatedObject" as its name too.
struct EntryLabel {
    std::string kind;
    std::string name;
};

// Starts from the node's own kind and name and changes them only for an Unknown node with a bound
// value. Bound kinds without a case below, and sequences that are neither list nor tuple, keep the
// node's own label.
EntryLabel entry_label(const ModuleGraph& graph, GNode node) {
    const NodeKind kind = node_kind(graph, node);
    EntryLabel label{std::string(node_kind_name(kind)),
                     optional_text(node_name_string(graph, node))};
    if (kind != NodeKind::Unknown)
        return label;
    std::optional<Value> bound = value_bound_to_node(graph, node);
    if (!bound)
        return label;
    switch (bound->kind()) {
    case ValueKind::NodeRef:
        label.kind = label.name = "EvaluatedObject";
        break;
    case ValueKind::Const:
        label.kind = "Const";
        break;
    case ValueKind::SequenceValue:
        if (bound->sequence_kind() == SequenceKind::List)
            label.kind = "List";
        else if (bound->sequence_kind() == SequenceKind::Tuple)
            label.kind = "Tuple";
        break;
    case ValueKind::Dict:
        label.kind = "Dict";
        break;
    default:
        break;
    }
    return label;
}

// At depth 1 a line could read "  > Call None ln=None cc=true bn=false ni=5": ln is the lookup
// name, cc whether a call context is set, bn whether a value is bound, ni the context's value
// counter.
void trace_entry(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                 std::uint32_t depth) {
    EntryLabel label = entry_label(graph, node);
    std::string line = indent(depth) + "> " + label.kind + ' ' + label.name;
    line += " ln=" + lookup_name_text(graph, ctx);
    line += " cc=" + std::string(bool_text(has_call_context(ctx)));
    line += " bn=" + std::string(bool_text(ctx.bound_value.read()->has_value()));
    line += " ni=" + std::to_string(*ctx.value_counter) + "\n";
    write_trace_line(line);
}

// The node-trace switches, read once per process.
struct NodeTraceSettings {
    std::vector<std::string> positions; // "line:column" entries, as written
    std::optional<std::string> file;
    bool subtree = false;
    std::optional<std::string> lookup_name;
    bool subpath = false;
};

// Keeps empty entries: "3:4,,5:6" gives three strings. An empty one matches no node, since
// position_text always contains a colon.
std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        std::size_t comma = text.find(',');
        out.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

const NodeTraceSettings& node_trace_settings() {
    // The initialiser runs once, at first use, even when several threads arrive together; switches
    // changed later have no effect here.
    static const NodeTraceSettings settings = [] {
        NodeTraceSettings s;
        const DebugSwitches& switches = debug_switches();
        if (const std::optional<std::string>& nodes = switches.value(DebugSwitch::TraceNode))
            s.positions = split_commas(*nodes);
        s.file = switches.value(DebugSwitch::TraceFile);
        s.subtree = switches.on(DebugSwitch::TraceNodeSubtree);
        s.lookup_name = switches.value(DebugSwitch::TraceNodeLookup);
        s.subpath = switches.on(DebugSwitch::TraceSubpath);
        return s;
    }();
    return settings;
}

std::string position_text(const ModuleGraph& graph, GNode node) {
    const NodePosition record = graph_position(graph, node);
    return std::to_string(record.lineno) + ":" + std::to_string(record.col_offset);
}

// "TNODE <what> <line>:<col> <kind>", the start every TNODE line shares.
std::string tnode_head(const ModuleGraph& graph, GNode node, std::string_view what) {
    std::string line = "TNODE ";
    line += what;
    line += ' ' + position_text(graph, node) + ' ';
    line += node_kind_name(node_kind(graph, node));
    return line;
}

bool on_context_path(const InferenceContext& ctx, GNode node) {
    // The lookup name is stored plus one so that 0 can mean no name, even if a name's id is 0. It
    // is widened to 64 bits first, so a narrower id cannot wrap. The encoding has to match the
    // keys put in the path set, or on_path would print false for a node that is on it.
    PathSet::Key k{node.m, node.n, ctx.lookup_name ? std::uint64_t{*ctx.lookup_name} + 1 : 0};
    return ctx.visited.read()->contains(k);
}

} // namespace

// Constants, containers, generators and the remaining kinds all fall to "other", so the value
// lists in TNODE lines do not tell those apart.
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

// Passes each value on to the real consumer between a "yield" line and a "<-" line; inference that
// the consumer starts prints its own lines between those two. The depth is read once so that all
// lines of this node share one indent. The consumer's Flow is returned unchanged, so tracing does
// not alter when inference stops.
InferOutcome traced_infer_node(ModuleGraph& graph, GNode node, const ContextRef& ctx,
                               ValueConsumer consumer) {
    const std::uint32_t depth = inference_depth(graph);
    trace_entry(graph, node, *ctx, depth);
    bool yielded = false;
    auto tracing = [&](Value v) {
        yielded = true;
        // Has to come before the consumer call, which moves v away.
        write_trace_line(indent(depth) + "  yield " + value_dump_text(graph, v) +
                         " ni=" + std::to_string(*ctx->value_counter) + "\n");
        Flow f = consumer(std::move(v));
        write_trace_line(indent(depth) + "  <-" + flow_text(f) + "\n");
        return f;
    };
    InferOutcome o = infer_node_uncached(graph, node.m, node.n, ctx, tracing);
    // Marks a run without values; the end text separates one that simply finished from one that
    // raised.
    if (!yielded)
        write_trace_line(indent(depth) + "  (empty end=" + outcome_text(o) + ")\n");
    return o;
}

void trace_truncation(std::uint64_t per_node_count, std::uint32_t counter, Flow answer) {
    if (trace_infer_enabled())
        write_trace_line("TRUNC i=" + std::to_string(per_node_count) +
                         " ni=" + std::to_string(counter) + " d=" + flow_text(answer) + "\n");
}

void trace_cache_write(const ModuleGraph& graph, GNode node, std::size_t stored) {
    if (!trace_infer_enabled())
        return;
    write_trace_line("CACHEW " + std::string(node_kind_name(node_kind(graph, node))) + " " +
                     optional_text(node_name_string(graph, node)) +
                     " vals=" + std::to_string(stored) + "\n");
}

void trace_consumer_stop() {
    if (trace_infer_enabled())
        write_trace_line("NOCACHE-CONSUMERSTOP\n");
}

// Adds the general inference trace to the two settings that lookup_traces_set tests; a new
// per-lookup trace has to be added to both.
bool per_node_traces_on() {
    const NodeTraceSettings& settings = node_trace_settings();
    return trace_infer_enabled() || !settings.positions.empty() || settings.subpath;
}

bool lookup_traces_set() {
    const NodeTraceSettings& settings = node_trace_settings();
    return !settings.positions.empty() || settings.subpath;
}

// Entries are compared as whole text, so "12:4" does not select column 40 and "012:4" selects
// nothing. The file setting is a substring search in the trace context; it can narrow the choice
// but never selects a node by itself.
bool node_trace_selected(const ModuleGraph& graph, GNode node) {
    const NodeTraceSettings& settings = node_trace_settings();
    if (settings.positions.empty())
        return false;
    const std::string at = position_text(graph, node);
    bool listed = false;
    for (const std::string& entry : settings.positions)
        listed = listed || entry == at;
    return listed && (!settings.file || trace_context().find(*settings.file) != std::string::npos);
}

void trace_node_hit(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                    std::span<const Value> cached) {
    write_trace_line(tnode_head(graph, node, "HIT") + " ln=" + lookup_name_text(graph, ctx) +
                     " -> [" + value_codes(cached) + "]\n");
}

// Here bn shows the bound value's code or node name, not the true or false of the entry line, and
// ni_in is the counter at the time of the call.
void trace_node_miss(const ModuleGraph& graph, GNode node, const InferenceContext& ctx) {
    std::string line = tnode_head(graph, node, "MISS");
    line += " lk=" + lookup_name_text(graph, ctx);
    line += " bn=" + bound_value_text(graph, ctx, false);
    line += " cc=" + std::string(bool_text(has_call_context(ctx)));
    line += " file=" + trace_context();
    line += " ni_in=" + std::to_string(*ctx.value_counter) + "\n";
    write_trace_line(line);
}

// trunc repeats the caller's flag, and the codes follow stored order, as in "-> [Inst,U]".
void trace_node_write(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                      bool truncated, std::span<const Value> stored) {
    std::string line = tnode_head(graph, node, "WRITE");
    line += " lk=" + lookup_name_text(graph, ctx);
    line += " trunc=" + std::string(bool_text(truncated));
    line += " file=" + trace_context();
    line += " -> [" + value_codes(stored) + "]\n";
    write_trace_line(line);
}

// Without a configured lookup name every context passes once the subtree switch is on. With one,
// the context must carry an equal name; a context that has no lookup name is refused.
bool node_subtree_traced(const ModuleGraph& graph, const InferenceContext& ctx) {
    const NodeTraceSettings& settings = node_trace_settings();
    if (!settings.subtree)
        return false;
    return !settings.lookup_name ||
           (ctx.lookup_name && name_view(graph, *ctx.lookup_name) == *settings.lookup_name);
}

void trace_subpath_lookup(const ModuleGraph& graph, GNode node, const InferenceContext& ctx,
                          bool cache_hit) {
    // The switch is tested first, so the node's kind and module path are read only while this
    // trace is on.
    if (!node_trace_settings().subpath || node_kind(graph, node) != NodeKind::Subscript)
        return;
    if (!module_by_id(graph, node.m)->path.ends_with("base.py"))
        return;
    std::string line = "PSUB @" + position_text(graph, node);
    // Passing true prints a node reference as its bare name, without the "Node:" prefix of the
    // MISS line.
    line += " bn=" + bound_value_text(graph, ctx, true);
    line += " cc=" + std::string(bool_text(has_call_context(ctx)));
    line += " lk=" + lookup_name_text(graph, ctx);
    line += " ni=" + std::to_string(*ctx.value_counter);
    line += " on_path=" + std::string(bool_text(on_context_path(ctx, node)));
    line += " cache_hit=" + std::string(bool_text(cache_hit)) + "\n";
    write_trace_line(line);
}

} // namespace vexorin
