#include "cli/phase2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/discover.h"
#include "cli/oracle.h"
#include "platform/debug_switches.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "pycheckers/messages/failures.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/entry.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/infer_counts.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

struct WalkSelection {
    std::optional<std::uint64_t> prefix;
    std::optional<std::string> plus;
};

bool is_shard_file(const WalkSelection& sel, const Phase2Inputs& in, std::uint64_t shard,
                   std::size_t position, std::size_t file) {
    if (!sel.prefix)
        return position % in.shard_count == shard;
    if (shard != 0)
        return false;
    if (position < *sel.prefix)
        return true;
    return sel.plus && in.items[file].path.find(*sel.plus) != std::string::npos;
}

// Writes the engine's module names, one per line, to the file the switch names
// (a failed write is ignored), then the confirmation line.
void dump_module_names(DebugSwitch variable, const char* label, const ModuleGraph& graph) {
    const std::optional<std::string>& file = debug_switches().value(variable);
    if (!file)
        return;
    std::vector<std::string> names = module_names(graph);
    std::string text;
    for (const std::string& n : names)
        text += n + "\n";
    if (std::FILE* f = std::fopen(file->c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "[%s] wrote %zu module names to %s\n", label, names.size(), file->c_str());
}

// VEXORIN_WIPESTAT: the wipes of all engines so far and this engine's modules.
void wipe_stat_line(const char* when, const ModuleGraph& graph) {
    static const bool enabled = debug_switches().on(DebugSwitch::WipeStats);
    if (enabled)
        std::fprintf(stderr, "[wipestat] %s: wipes=%llu mods=%zu\n", when,
                     static_cast<unsigned long long>(wipe_count()), module_count(graph));
}

// VEXORIN_INFER_COUNTS: the engine's node inferences by node kind.
void inference_counts_listing(ModuleGraph& graph) {
    if (InferCounts* counts = graph.infer.counts.get())
        std::fputs(inference_counts_text(tally_inference_counts(graph, *counts)).c_str(), stderr);
}

void print_counted(const CountedTexts& rows) {
    for (const auto& [text, count] : rows)
        std::fprintf(stderr, "  %6llu  %s\n", static_cast<unsigned long long>(count), text.c_str());
}

// VEXORIN_WIPESRC: this thread's wipes by module and its builds from source text.
void wipe_source_listing() {
    if (!wipe_source_enabled())
        return;
    std::fputs("=== vexorin wipe sources ===\n", stderr);
    print_counted(wipe_counts_by_source());
    const CountedTexts builds = text_build_counts();
    std::uint64_t total = 0;
    for (const auto& row : builds)
        total += row.second;
    std::fprintf(stderr, "=== vexorin template builds (total=%llu) ===\n",
                 static_cast<unsigned long long>(total));
    print_counted(builds);
}

// The worker's end-of-run messages: extra results for the last parsed file, whose
// pragmas do not apply to them, one for those made as the report prints them and one
// for those held, in that order.
void report_end_of_run(const Phase2Inputs& in, CheckerSet& checkers,
                       std::vector<IndexedResult>& out) {
    if (in.parsed.empty())
        return;
    EndOfRunMessages messages = end_of_run_messages(checkers, in.gates, in.run_states);
    if (!messages.late && messages.held.empty())
        return;
    const std::size_t file = in.parsed.back().first;
    const FileItem& item = in.items[file];
    const std::string path = strip_prefix_once(absolute_path(item.path), in.path_prefix);
    if (messages.late) {
        FileResult result;
        result.primary = 0;
        result.accept_late({item.name, path}, std::move(messages.late));
        out.emplace_back(file, std::move(result));
    }
    if (!messages.held.empty()) {
        FileResult result;
        result.primary = 0;
        for (const RawMessage& m : messages.held)
            result.accept(m.msg, {item.name, path}, m.line, m.column, m.text);
        out.emplace_back(file, std::move(result));
    }
}

// What the worker is at, so that a run that runs out of memory can say where.
struct Progress {
    std::string_view doing = "starting the checks";
    std::optional<std::size_t> file;

    void at(std::string_view what, std::optional<std::size_t> which = std::nullopt) {
        doing = what;
        file = which;
    }
};

// Phase 1: every file of the run, in order and whatever the dealing, is built
// into the engine; a failure is dropped (the file's own check reports it).
std::vector<std::optional<ModId>>
build_run_modules(ModuleGraph& graph, const std::vector<FileItem>& items, Progress& progress) {
    std::vector<std::optional<ModId>> out;
    out.reserve(items.size());
    for (std::size_t file = 0; file < items.size(); ++file) {
        const FileItem& item = items[file];
        progress.at("building", file);
        LoadOutcome r = load_module_by_name(graph, item.path, item.name, true);
        const auto* loaded = std::get_if<Loaded>(&r);
        out.push_back(loaded ? std::optional<ModId>(loaded->id) : std::nullopt);
    }
    return out;
}

// The parse phase's trees by path, for phase 1 to copy rather than parse again.
ParsedTrees parse_phase_trees(const Phase2Inputs& in) {
    std::vector<ParsedTrees::Entry> entries;
    entries.reserve(in.parsed.size());
    for (const auto& [file, parsed] : in.parsed)
        entries.push_back({parsed.path, &parsed.tree});
    return ParsedTrees(std::move(entries));
}

// One engine's share of the run.  `checked` marks, by position in the parsed files,
// those whose check ended.
void run_shard(const Phase2Inputs& in, const ParsedTrees& trees, std::uint64_t shard,
               std::vector<IndexedResult>& out, Progress& progress, std::vector<bool>& checked) {
    progress.at("starting the checks");
    std::unique_ptr<ModuleGraph> graph = new_module_graph(in.root);
    graph->loading.parsed_trees = &trees;
    {
        auto skip = graph->loading.skip_paths.write();
        skip->insert(in.crashed_paths.begin(), in.crashed_paths.end());
    }
    const std::vector<std::optional<ModId>> built = build_run_modules(*graph, in.items, progress);
    progress.at("starting the checks");
    CheckerSet checkers;
    SyntaxOracle oracle;
    PragmaLines pragma_lines;
    if (in.start_oracle)
        ensure_syntax_oracle(oracle);
    CheckEnvironment env{
        .run_states = in.run_states,
        .gates = in.gates,
        .path_prefix = in.path_prefix,
        .graph = *graph,
        .checkers = checkers,
        .pragma_lines = pragma_lines,
        .oracle_verdict =
            [&oracle](std::string_view path, std::string_view modname) {
                return oracle_verdict_message(oracle, path, modname);
            },
        .write_crash_report = write_crash_report,
    };
    wipe_stat_line("after phase-1 build", *graph);
    dump_module_names(DebugSwitch::DumpPhase1Modules, "phase1mods", *graph);
    if (debug_switches().on(DebugSwitch::Phase1Only))
        std::_Exit(0);
    phase_timing_line("engine-boot", in.start);
    if (debug_switches().on(DebugSwitch::BootOnly)) {
        std::fputs("[phase] boot-only abort\n", stderr);
        std::fflush(stderr);
        std::_Exit(0);
    }
    WalkSelection sel;
    if (const std::optional<std::string>& v = debug_switches().value(DebugSwitch::WalkPrefix))
        sel.prefix = parse_unsigned_switch(*v);
    sel.plus = debug_switches().value(DebugSwitch::WalkPlus);
    if (shard == 0 && debug_switches().on(DebugSwitch::ListPositions))
        for (std::size_t i = 0; i < in.parsed.size(); ++i)
            std::fprintf(stderr, "[pos] %zu %s\n", i, in.items[in.parsed[i].first].path.c_str());
    const bool last_shard = shard + 1 == in.shard_count;
    for (std::size_t i = 0; i < in.parsed.size(); ++i) {
        auto& [file, parsed] = in.parsed[i];
        if (!is_shard_file(sel, in, shard, i, file))
            continue;
        progress.at("checking", file);
        out.emplace_back(file, check_file(parsed, {.module_name = in.items[file].name,
                                                   .module = built[file],
                                                   .env = env}));
        checked[i] = true;
        if (last_shard)
            parsed.release();
    }
    progress.at("finishing the checks");
    if (debug_switches().on(DebugSwitch::CacheStats))
        std::fprintf(stderr, "%s\n", cache_stats_line(*graph).c_str());
    inference_counts_listing(*graph);
    wipe_stat_line("after phase-2 checks", *graph);
    dump_module_names(DebugSwitch::DumpFinalModules, "finalmods", *graph);
    wipe_source_listing();
    // The end-of-run reports read only the checkers' own records, and duplicate-code
    // matching needs room of its own: the engine goes first.
    graph.reset();
    progress.at("making the end-of-run reports");
    if (shard == 0)
        report_end_of_run(in, checkers, out);
}

// The file the worker was building or checking when memory ran out, reported as a file
// that could not be checked; whether it was (a file the parse phase did not keep has a
// report of its own).
bool report_stopped_file(const Phase2Inputs& in, std::size_t file, std::vector<bool>& checked,
                         std::vector<IndexedResult>& out) {
    std::size_t at = 0;
    while (at < in.parsed.size() && in.parsed[at].first != file)
        ++at;
    if (at == in.parsed.size() || checked[at])
        return false;
    checked[at] = true;
    FileResult result;
    if (reports_failed_check(in.run_states)) {
        const ParsedFile& parsed = in.parsed[at].second;
        FileFailure failure = failed_check(write_crash_report(parsed.path));
        const std::string path = strip_prefix_once(parsed.path, in.path_prefix);
        result.accept(failure.msg, {in.items[file].name, path}, failure.line, failure.column,
                      failure.text);
    }
    out.emplace_back(file, std::move(result));
    return true;
}

} // namespace

bool phase_timing_enabled() {
    static const bool enabled = debug_switches().on(DebugSwitch::PhaseTiming);
    return enabled;
}

void phase_timing_line(std::string_view name, std::chrono::steady_clock::time_point start) {
    if (!phase_timing_enabled())
        return;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[phase] %-12.*s %8.3fs\n", static_cast<int>(name.size()), name.data(), s);
}

Phase2Outcome phase_worker(const Phase2Inputs& in) {
    Phase2Outcome outcome;
    std::vector<bool> checked(in.parsed.size(), false);
    Progress progress;
    try {
        const ParsedTrees trees = parse_phase_trees(in);
        for (std::uint64_t shard = 0; shard < in.shard_count; ++shard)
            run_shard(in, trees, shard, outcome.results, progress, checked);
        return outcome;
    } catch (const std::bad_alloc&) {
        // The engine that ran out is gone with the stack that held it: its memory is free
        // again for what is left to do.
    }
    OutOfMemoryStop stop{progress.doing, progress.file, false};
    if (progress.file)
        stop.reported = report_stopped_file(in, *progress.file, checked, outcome.results);
    outcome.out_of_memory = stop;
    outcome.unchecked = static_cast<std::size_t>(std::count(checked.begin(), checked.end(), false));
    return outcome;
}

} // namespace vexorin
