// The program's debug switches: the environment variables a developer sets to make
// a run trace or dump what it does, stop after a phase, walk only some files, or
// size an engine cache differently.  Each is listed once below with what it does;
// a switch counts when it is set to valid UTF-8 (the empty value included), and
// the reader that asks for it gives its value a meaning.
//
// All are read once, on first use by whichever thread asks first, into one record
// that never changes.  The program sets none of them itself, so when that first use
// falls makes no difference; a test that sets one does so before anything reads.
//
// Not switches, and read where they are used: VEXORIN_PYTHON (the interpreter for
// the probe and the oracle), VEXORIN_ORACLE (a script run as the syntax oracle),
// VEXORIN_SNAPSHOT_DIR (where module snapshots are looked for), VEXORIN_EXTRA_SYSPATH
// and VEXORIN_PYENV_JSON (both also set by the startup for the engines to read), and
// TEVLORHOME, TEVLOR_HOME, XDG_CACHE_HOME and HOME (where the stats file goes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexorin {

enum class DebugSwitch : std::uint8_t {
    // The engine: its caches and limits.
    LookupCap,
    MetaCap,
    MaxDepth,
    // The engine: traces and statistics.
    TraceInfer,
    TraceNode,
    TraceFile,
    TraceNodeSubtree,
    TraceNodeLookup,
    TraceSubpath,
    TraceModuleBuild,
    TraceMro,
    TraceInferredBases,
    WipeSource,
    InferCounts,
    // The inference dumps.
    DumpOnly,
    DumpCounts,
    TraceStart,
    ProbeCold,
    ProbeKind,
    AncestorTargets,
    // The checkers.
    TraceCallee,
    TraceUnimplemented,
    // The run.
    ParseOnly,
    Phase1Only,
    BootOnly,
    ShardProbe,
    WalkPrefix,
    WalkPlus,
    ListPositions,
    PhaseTiming,
    CacheStats,
    WipeStats,
    PerFileWipes,
    DumpPhase1Modules,
    DumpFinalModules,
};

struct DebugSwitchInfo {
    DebugSwitch id;
    std::string_view name;
    std::string_view purpose;
};

// In the order of DebugSwitch.
inline constexpr std::array<DebugSwitchInfo, 35> DEBUG_SWITCHES = {{
    {DebugSwitch::LookupCap, "VEXORIN_LOOKUP_CAP",
     "entries of the engine's lookup cache (default 128)"},
    {DebugSwitch::MetaCap, "VEXORIN_META_CAP",
     "entries of the engine's metaclass cache (default 1024)"},
    {DebugSwitch::MaxDepth, "VEXORIN_MAX_DEPTH", "the inference's recursion limit (default 350)"},
    {DebugSwitch::TraceInfer, "VEXORIN_TRACE_INFER",
     "traces the inference on standard error from the start"},
    {DebugSwitch::TraceNode, "VEXORIN_TRACE_NODE",
     "line:column positions, separated by commas, of nodes whose inference is traced"},
    {DebugSwitch::TraceFile, "VEXORIN_TRACE_FILE",
     "a text the file of a traced node holds in its path"},
    {DebugSwitch::TraceNodeSubtree, "VEXORIN_TRACE_NODE_SUBTREE",
     "traces all inference below a traced node"},
    {DebugSwitch::TraceNodeLookup, "VEXORIN_TRACE_NODE_LK",
     "with the subtree trace, keeps to the lookups of this name"},
    {DebugSwitch::TraceSubpath, "VEXORIN_TRACE_SUBPATH",
     "traces the subscript lookups in modules whose path ends in base.py"},
    {DebugSwitch::TraceModuleBuild, "VEXORIN_TRACE_MODBUILD",
     "module names, separated by commas, whose registration is traced"},
    {DebugSwitch::TraceMro, "VEXORIN_DBG_MRO",
     "a qualified-name suffix of classes whose resolution order is traced"},
    {DebugSwitch::TraceInferredBases, "VEXORIN_DBG_INFBASES",
     "a qualified-name suffix of classes whose inferred bases are traced"},
    {DebugSwitch::WipeSource, "VEXORIN_WIPESRC", "counts the engine's cache wipes by their cause"},
    {DebugSwitch::InferCounts, "VEXORIN_INFER_COUNTS",
     "writes at each engine's end its node inferences by node kind: how each was answered, "
     "and the runs of the rules that repeat a request run before"},
    {DebugSwitch::DumpOnly, "VEXORIN_DUMP_ONLY",
     "a file of the module paths the inference dump keeps, one a line"},
    {DebugSwitch::DumpCounts, "VEXORIN_DUMP_COUNTS",
     "adds each node's value count to the inference dump"},
    {DebugSwitch::TraceStart, "VEXORIN_TRACE_START",
     "a text of a dump target's path from which the inference is traced"},
    {DebugSwitch::ProbeCold, "VEXORIN_PROBE_COLD",
     "path-suffix:line:column of a node the dump infers three times from cold"},
    {DebugSwitch::ProbeKind, "VEXORIN_PROBE_KIND", "the node kind the cold probe keeps to"},
    {DebugSwitch::AncestorTargets, "VEXORIN_ANC_TARGETS",
     "a file of the class positions the ancestor dump keeps"},
    {DebugSwitch::TraceCallee, "VEXORIN_TRACE_SICC",
     "line:column positions or names, separated by commas, of callees whose value is traced"},
    {DebugSwitch::TraceUnimplemented, "VEXORIN_DBG_UNIMPL",
     "a qualified-name suffix of classes whose unimplemented abstract methods are traced"},
    {DebugSwitch::ParseOnly, "VEXORIN_PARSE_ONLY", "stops the run after the parse phase"},
    {DebugSwitch::Phase1Only, "VEXORIN_PHASE1_ONLY",
     "stops the run once the first engine has built the run's modules"},
    {DebugSwitch::BootOnly, "VEXORIN_BOOT_ONLY", "stops the run once the first engine has booted"},
    {DebugSwitch::ShardProbe, "VEXORIN_SHARD_PROBE",
     "the number of engines the checks are split over, whatever the jobs"},
    {DebugSwitch::WalkPrefix, "VEXORIN_WALK_PREFIX", "checks only the first so many files"},
    {DebugSwitch::WalkPlus, "VEXORIN_WALK_PLUS",
     "with VEXORIN_WALK_PREFIX, also checks the files whose path holds this text"},
    {DebugSwitch::ListPositions, "VEXORIN_LIST_POS",
     "lists each parsed file with its position in the run"},
    {DebugSwitch::PhaseTiming, "VEXORIN_PHASE_TIMING", "writes the time each phase ends"},
    {DebugSwitch::CacheStats, "VEXORIN_CACHESTAT",
     "writes each engine's cache statistics at its end"},
    {DebugSwitch::WipeStats, "VEXORIN_WIPESTAT",
     "writes the cache wipes and module counts after each engine phase"},
    {DebugSwitch::PerFileWipes, "VEXORIN_PERFILE_WIPES",
     "writes the cache wipes so far as each file's checks start"},
    {DebugSwitch::DumpPhase1Modules, "VEXORIN_DUMP_PHASE1_MODS",
     "a file the first engine writes its module names to after its build"},
    {DebugSwitch::DumpFinalModules, "VEXORIN_DUMP_FINAL_MODS",
     "a file the first engine writes its module names to at its end"},
}};

constexpr bool debug_switches_in_order() {
    for (std::size_t i = 0; i < DEBUG_SWITCHES.size(); ++i)
        if (static_cast<std::size_t>(DEBUG_SWITCHES[i].id) != i)
            return false;
    return true;
}
static_assert(debug_switches_in_order());

// The value of every switch, as a lookup gave it when the record was made.
class DebugSwitches {
  public:
    // A lookup answers a variable's value when it is set and valid UTF-8.
    using Lookup = std::optional<std::string> (*)(const char* name);
    explicit DebugSwitches(Lookup lookup);

    const std::optional<std::string>& value(DebugSwitch s) const {
        return values_[static_cast<std::size_t>(s)];
    }
    bool on(DebugSwitch s) const { return value(s).has_value(); }

  private:
    std::array<std::optional<std::string>, DEBUG_SWITCHES.size()> values_;
};

// The process's switches, read from the environment on first use.
const DebugSwitches& debug_switches();

} // namespace vexorin
