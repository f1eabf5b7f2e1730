/*
 * Turns debug switches and raw setting text into the flags and limits the engine runs with, and
 * builds its diagnostic output. The two caps are parsed once and kept in function-local statics,
 * so they stay fixed after the first call; the trace flag starts from its switch but can be set
 * later, and trace_node reads it at each call. The text parsers fall back to a default for absent
 * or unparsable text. The statistics line and the name list only read the graph.
 */
#include "pyinfer/loading/settings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/debug_switches.h"
#include "platform/env.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

std::uint64_t cap_setting(DebugSwitch s, std::uint64_t fallback) {
    const std::optional<std::string>& v = debug_switches().value(s);
    return cap_from_env_value(v ? std::optional<std::string_view>(*v) : std::nullopt, fallback);
}

} // namespace

bool wipe_source_enabled() {
    return debug_switches().on(DebugSwitch::WipeSource);
}

namespace {

// One process-wide switch that starts as the debug switch says; a developer aid
// whose setters need no ordering with anything else, so a relaxed atomic suffices.
std::atomic<bool>& trace_infer_switch() {
    // Being local, the flag is built on first use, and the language runs that initialiser once
    // even when threads arrive together.
    static std::atomic<bool> on{debug_switches().on(DebugSwitch::TraceInfer)};
    return on;
}

} // namespace

bool trace_infer_enabled() {
    return trace_infer_switch().load(std::memory_order_relaxed);
}

void force_trace_infer_on() {
    set_trace_infer(true);
}

void set_trace_infer(bool on) {
    trace_infer_switch().store(on, std::memory_order_relaxed);
}

std::uint64_t lookup_cap() {
    static const std::uint64_t cap = cap_setting(DebugSwitch::LookupCap, 128);
    return cap;
}

std::uint64_t meta_cap() {
    static const std::uint64_t cap = cap_setting(DebugSwitch::MetaCap, 1024);
    return cap;
}

std::uint64_t cap_from_env_value(std::optional<std::string_view> value, std::uint64_t fallback) {
    if (!value)
        return fallback;
    // Only a failed parse yields the fallback: "0" is a valid cap of 0.
    return parse_unsigned_switch(*value).value_or(fallback);
}

std::uint32_t max_depth_from_env_value(std::optional<std::string_view> value) {
    constexpr std::uint32_t kDefaultMaxDepth = 350;
    if (!value)
        return kDefaultMaxDepth;
    // 5000000000 fits 64 bits but not 32, so it gives 350.
    return parse_unsigned_switch_u32(*value).value_or(kDefaultMaxDepth);
}

void trace_node(const ModuleGraph& graph, std::string_view tag, GNode node) {
    if (!trace_infer_enabled())
        return;
    // One buffer and one write keep a line whole when several threads trace.
    std::string line = "WALK ";
    line += tag;
    line += ' ';
    line += node_qualified_name(graph, node);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

std::string cache_stats_line(const ModuleGraph& graph) {
    // The inference and tip caches come with their inference subsystems; until
    // then their sizes are 0.
    const std::size_t lookup_size = graph.infer.lookup_cache.read()->size();
    const std::size_t meta_size = graph.class_model.meta_cache.read()->size();
    const std::size_t inference_size = 0, tip_size = 0;
    return "CACHESTAT lookup=" + std::to_string(lookup_size) +
           "/128 accesses=" + std::to_string(graph.infer.lookup_clock) +
           " | meta=" + std::to_string(meta_size) +
           "/1024 accesses=" + std::to_string(graph.class_model.meta_clock) +
           " | inf=" + std::to_string(inference_size) + " | tip=" + std::to_string(tip_size);
}

std::vector<std::string> module_names(const ModuleGraph& graph) {
    std::vector<std::string> names;
    {
        // The block ends the read handle before the sort, which then works on the copied names and
        // makes their order independent of the index's own.
        auto index = graph.name_index.read();
        names.reserve(index->size());
        for (const auto& [name, id] : *index)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vexorin
