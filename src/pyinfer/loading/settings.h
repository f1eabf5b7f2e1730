// The engine's process-wide settings (debug switches, read once, on first use, by
// whichever thread asks first) and its developer aids: the node trace, the cache
// statistics line and the sorted module names.  None changes the report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// VEXORIN_WIPESRC and VEXORIN_TRACE_INFER: on when set to valid UTF-8 (even empty).
bool wipe_source_enabled();
bool trace_infer_enabled();
// Switches the inference trace on for the rest of the process (the dump's
// VEXORIN_TRACE_START); the switch is read from the environment first.
void force_trace_infer_on();
// Sets the switch outright: a node's subtree trace turns it on around the node's
// rules and off afterwards, whatever VEXORIN_TRACE_INFER said.
void set_trace_infer(bool on);
// VEXORIN_LOOKUP_CAP (default 128) and VEXORIN_META_CAP (default 1024): an
// optional "+" and decimal digits that fit 64 bits, 0 included.
std::uint64_t lookup_cap();
std::uint64_t meta_cap();

// The cap a variable's value gives (the rule of the two caps).
std::uint64_t cap_from_env_value(std::optional<std::string_view> value, std::uint64_t fallback);
// The recursion limit VEXORIN_MAX_DEPTH gives: digits as for the caps that fit 32
// bits, else 350.
std::uint32_t max_depth_from_env_value(std::optional<std::string_view> value);

// "WALK <tag> <qualified name>" on standard error while the inference trace is on.
void trace_node(const ModuleGraph& graph, std::string_view tag, GNode node);

// "CACHESTAT lookup=N/128 accesses=N | meta=N/1024 accesses=N | inf=N | tip=N".
std::string cache_stats_line(const ModuleGraph& graph);

// Every name of the engine's name index, sorted byte-wise.
std::vector<std::string> module_names(const ModuleGraph& graph);

} // namespace vexorin
