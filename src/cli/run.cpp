/*
 * Carries one lint run from its options to an exit code. The files are parsed in parallel, and
 * each parse outcome is sorted into accepted, rejected, failed with a message, or out of memory.
 * Accepted trees go to a checking thread with a large stack, while the calling thread puts the
 * rejected sources to the syntax oracle and prints the messages of files taken out of the run.
 * After the join, both sets of results are merged in file order, and score, footer, stats file and
 * exit code follow from the totals. Files are known throughout by their index in the expanded item
 * list.
 */
#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include "cli/discover.h"
#include "cli/msgstate.h"
#include "cli/oracle.h"
#include "cli/parse_driver.h"
#include "cli/phase2.h"
#include "cli/report.h"
#include "cli/startup.h"
#include "cli/stats.h"
#include "platform/debug_switches.h"
#include "platform/env.h"
#include "platform/fatal.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "pyast/unicode.h"
#include "pycheckers/messages/failures.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/entry.h"

namespace vexorin {
namespace {

// The parse phase recurses with the depth of the source; its threads get room for it.
constexpr std::size_t kParseStack = std::size_t{256} << 20;

// Copies the run's options into the form the message state is built from. The single enable list
// is split by origin, and each half keeps the order in which its names were given.
MessageOptions message_options(const RunOptions& o) {
    MessageOptions m;
    m.errors_only = o.errors_only;
    m.disable = o.disable;
    m.fail_on = o.fail_on;
    for (const EnableEntry& e : o.enable)
        (e.from_command_line ? m.cli_enable : m.config_enable).push_back(e.name);
    return m;
}

// Whether a message beyond those that are always on (the ones "all" never disables)
// is enabled.
bool any_message_enabled(const RunStates& states) {
    // Both conditions are needed: a message that "all" cannot disable stays enabled whatever the
    // user asks, so counting it would make the answer true for a run with everything switched off.
    for (MsgIndex i = 0; i < kMessageCount; ++i)
        if (states.is_enabled(i) && all_may_disable(i))
            return true;
    return false;
}

// Parses the items in parallel and returns the outcomes in item order, so that outcome i belongs
// to items[i]. The callers rely on that match.
std::vector<ParseOutcome> run_parse_phase(const std::vector<FileItem>& items,
                                          const ParsePhaseFlags& flags) {
    // One slot per item, sized up front: each task writes only the slot of its own index, so the
    // tasks need no lock and may finish in any order.
    std::vector<std::optional<ParseOutcome>> slots(items.size());
    std::atomic<std::size_t> writes{0};
    // The setting holds only while this object lives, so it has to be in place before the
    // parallel_for below and outlast it.
    oneapi::tbb::global_control stack_size(oneapi::tbb::global_control::thread_stack_size,
                                           kParseStack);
    // The pool's idle workers would keep their stacks reserved through the checks, a
    // large share of the room a run under an address-space limit has: they end with the
    // parse phase.
    oneapi::tbb::task_scheduler_handle pool(oneapi::tbb::attach{});
    // The thread that calls parallel_for parses files too, and the setting above does not change
    // the stack of a thread that already exists. The call is therefore made from a thread with the
    // same large stack.
    BigStackThread pool_caller(
        kParseStack,
        [&] {
            // TBB rethrows a task's exception in the thread that called parallel_for, so it is
            // caught here, inside that thread, and not around the join.
            try {
                oneapi::tbb::parallel_for(std::size_t{0}, items.size(), [&](std::size_t i) {
                    slots[i] = parse_and_scan_file(items[i], flags);
                    writes.fetch_add(1, std::memory_order_relaxed);
                });
            } catch (const std::exception& e) {
                // Such as the pool's own failure to start a worker thread.
                internal_error(std::string("parse phase: ") + e.what());
            }
        },
        "spawn parse-phase thread");
    pool_caller.join();
    // Waits for the workers to end, so it comes after the join, when no parse task is left. With
    // std::nothrow a failure is returned and not thrown, and the run goes on without it.
    oneapi::tbb::finalize(pool, std::nothrow);
    // The loop below dereferences each slot unchecked, and this count is what shows that they were
    // all filled. With no items it compares 0 with 0 and the result is empty.
    if (writes.load() != items.size())
        internal_error("expected " + std::to_string(items.size()) + " total writes, but got " +
                       std::to_string(writes.load()));
    std::vector<ParseOutcome> out;
    out.reserve(items.size());
    for (auto& s : slots)
        out.push_back(std::move(*s));
    return out;
}

// A message about a file that phase 2 will not report on. `file` is the index in the item list,
// used both to sort the messages and to find the name and path to print.
struct PendingMessage {
    std::size_t file = 0;
    FileFailure failure;
};

// The pending message of a verdict that takes the file out of the run; none for Ok.
std::optional<PendingMessage> verdict_message(const OracleVerdict& v, std::size_t file,
                                              std::string_view crash_path) {
    // A syntax error without an offset is given offset 0.
    if (auto* e = std::get_if<OracleSyntaxError>(&v))
        return PendingMessage{file, oracle_syntax_error(e->msg, e->line, e->offset.value_or(0))};
    if (auto* e = std::get_if<OracleLoadError>(&v))
        return PendingMessage{file, oracle_load_error(e->msg)};
    // This branch also writes a crash-report file, so the function should be called once per
    // verdict.
    if (std::holds_alternative<OracleLibraryError>(v))
        return PendingMessage{file, failed_check(write_crash_report(crash_path))};
    return std::nullopt;
}

// A file whose parse ran out of memory fails as a file whose check fails, with a crash
// report. No engine reads it again (it would run out of memory as well).
void report_parse_out_of_memory(const FileItem& item, std::size_t file, const std::string& path,
                                std::vector<PendingMessage>& pending,
                                std::vector<std::string>& crashed) {
    std::fprintf(stderr,
                 "vexorin: out of memory while parsing %s; it is reported as a failed file\n",
                 item.path.c_str());
    // The two lists serve different ends: `pending` gets the failure printed, while `crashed`
    // hands the path to phase 2 and makes the run ask for its oracle.
    pending.push_back({file, failed_check(write_crash_report(path))});
    crashed.push_back(path);
}

// The oracle judges the bytes that were parsed: the file may have changed since.
OracleRequest request_of(const FileItem& item, std::string_view source) {
    return OracleRequest{item.path, item.name, source};
}

// A file the parser rejected, with the bytes it was given.
struct RejectedFile {
    std::size_t file = 0;
    std::string source;
};

// A parsed file whose tree is too deep for phase 2 as it is: its place in the parsed
// files, and the bytes it was parsed from.
struct DeepTree {
    // An index into `parsed`, not into the items. If item 0 was rejected and item 1 is deep, `at`
    // is 0 while parsed[0].first is 1. It holds only until something is erased from `parsed`.
    std::size_t at = 0;
    std::string source;
};

// Puts too-deep trees to the oracle; those it rejects leave `parsed`.  Their bytes go
// with the call.
void screen_deep_trees(std::vector<std::pair<std::size_t, ParsedFile>>& parsed,
                       std::vector<DeepTree> deep, const std::vector<FileItem>& items,
                       std::vector<PendingMessage>& pending, std::vector<std::string>& crashed) {
    if (deep.empty())
        return;
    // Built in the order of `deep`, so that verdicts[r] answers for deep[r].
    std::vector<OracleRequest> requests;
    for (const DeepTree& d : deep)
        requests.push_back(request_of(items[parsed[d.at].first], d.source));
    auto verdicts = run_syntax_oracle(requests);
    // Rejected trees are only marked in the loop and erased after it, since erasing at once would
    // shift the places that later entries of `deep` point to.
    std::vector<bool> handled(parsed.size(), false);
    for (std::size_t r = 0; r < deep.size(); ++r) {
        auto& [file, pf] = parsed[deep[r].at];
        auto msg = verdict_message(verdicts[r], file, pf.path);
        // No message means the oracle accepted the source, so the tree stays in `parsed` and is
        // checked like the others.
        if (!msg)
            continue;
        // Only a library error counts as a crash; a syntax or load error is an ordinary message
        // about the file.
        if (std::holds_alternative<OracleLibraryError>(verdicts[r]))
            crashed.push_back(pf.path);
        pending.push_back(std::move(*msg));
        handled[deep[r].at] = true;
    }
    std::size_t k = 0;
    // The predicate sees the elements but not their index, so `k` counts along. It is captured by
    // reference because the algorithm may copy the predicate. With handled = {false, true, false}
    // the second file goes and the others keep their order.
    std::erase_if(parsed, [&](const auto&) { return handled[k++]; });
}

constexpr std::string_view kParserName = "vexorin's parser";

// The main oracle batch over the files the parser rejected.
void ask_oracle_about_rejected(const std::vector<RejectedFile>& rejected,
                               const std::vector<FileItem>& items, const RunStates& states,
                               const std::string& path_prefix, std::vector<PendingMessage>& pending,
                               std::vector<IndexedResult>& results) {
    // One request per rejected file, in the same order, so that a verdict is matched to its file
    // by position.
    std::vector<OracleRequest> requests;
    for (const RejectedFile& r : rejected)
        requests.push_back(request_of(items[r.file], r.source));
    auto verdicts = run_syntax_oracle(requests);
    for (std::size_t r = 0; r < rejected.size(); ++r) {
        std::size_t f = rejected[r].file;
        const FileItem& item = items[f];
        // A failure verdict becomes a pending message and adds no result, so the file is not
        // reported twice.
        if (auto msg = verdict_message(verdicts[r], f, absolute_path(item.path))) {
            pending.push_back(std::move(*msg));
            continue;
        }
        const auto& ok = std::get<OracleOk>(verdicts[r]);
        FileResult result;
        // An Ok verdict without a tokenize error means that CPython accepts what this parser does
        // not. That is told on standard error only, and the file adds an empty result.
        if (!ok.tokenize) {
            std::fprintf(
                stderr, "vexorin: %s parses with CPython but not with %.*s; module skipped\n",
                item.path.c_str(), static_cast<int>(kParserName.size()), kParserName.data());
        } else if (auto error = tokenize_error(states, ok.tokenize->msg, ok.tokenize->line,
                                               ok.tokenize->col)) {
            const std::string path = strip_prefix_once(absolute_path(item.path), path_prefix);
            result.accept(error->msg, {item.name, path}, error->line, error->column, error->text);
        }
        // Tagged with the item index, by which merge_results later places it among the results of
        // phase 2.
        results.emplace_back(f, std::move(result));
    }
}

// The messages about files taken out of the run, in file order, kept as every other
// message is and printed at once.
void print_pending(std::vector<PendingMessage>& pending, const std::vector<FileItem>& items,
                   const RunStates& states, const std::string& path_prefix, MessageCounts& counts,
                   TextReporter& reporter) {
    // The entries come from three passes, namely the parse outcomes, the deep trees and the
    // rejected files, so they are not in file order yet.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.file < b.file; });
    FileResult kept;
    for (const PendingMessage& m : pending) {
        const MsgIndex i = m.failure.msg;
        // A disabled message is dropped before it is kept, so it neither prints nor counts towards
        // the score.
        if (!states.is_enabled(i))
            continue;
        if (m.file >= items.size())
            internal_error("file index out of range");
        const FileItem& item = items[m.file];
        const std::string path = strip_prefix_once(item.path, path_prefix);
        kept.accept(i, {item.name, path}, m.failure.line, m.failure.column, m.failure.text);
    }
    // These counts enter the same totals as those of the checked files, so a failed file weighs on
    // the score although it adds no statements.
    counts.add(kept.counts);
    for (const CollectedMessage& m : kept.messages)
        reporter.handle_message(m);
}

// What the run adds up for the score and the stats file. print_pending adds to the counts first,
// and merge_results then fills in the rest.
struct RunTotals {
    MessageCounts counts;
    std::uint64_t statements = 0;
    std::uint64_t analysed = 0;
    std::vector<std::string> analysed_paths;
    std::optional<std::string> base_name;
};

void merge_results(std::vector<IndexedResult>& results, const std::vector<FileItem>& items,
                   RunTotals& totals, TextReporter& reporter) {
    // The list is phase 2's results followed by the oracle's, so it must be sorted before anything
    // is printed.
    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [file, r] : results) {
        // Overwritten by each primary result, so the last one in file order names the stats file:
        // with primary results for files 0 and 3, the name comes from item 3.
        if (r.primary == 1) {
            totals.base_name = items[file].arg_module_name;
            totals.analysed_paths.push_back(items[file].path);
            ++totals.analysed;
        }
        // Counts and statements are added for non-primary results as well; only the file tally,
        // the paths and the base name are limited to primary ones.
        totals.counts.add(r.counts);
        totals.statements += r.statements;
        r.each_message([&](const CollectedMessage& m) { reporter.handle_message(m); });
    }
}

RunStats run_stats(const RunTotals& t, std::optional<double> score, const TextReporter& rep) {
    RunStats s;
    s.score = score;
    // The counts by symbol are of messages printed, while the category counts below come from the
    // totals, so the reporter must have handled the messages before this is called.
    for (const auto& [symbol, count] : rep.symbol_counts())
        s.by_msg.emplace_back(symbol, count);
    s.module_paths = t.analysed_paths;
    s.statement = t.statements;
    s.fatal = t.counts.fatal;
    s.error = t.counts.error;
    s.warning = t.counts.warning;
    s.refactor = t.counts.refactor;
    s.convention = t.counts.convention;
    s.info = t.counts.info;
    s.modules_checked = t.analysed;
    return s;
}

// A report that did not reach standard output must not pass for a success.
void note_report_write_error(const TextReporter& reporter) {
    // Text still in the reporter's buffer has not failed yet, so call this after a flush.
    if (int err = reporter.write_error())
        std::fprintf(stderr, "vexorin: could not write the report to standard output: %s\n",
                     std::strerror(err));
}

// The checking thread could not start: under an address-space limit that is most often
// its stack, which deep trees need whole, so it is said plainly rather than shrunk.
[[noreturn]] void fail_to_start_checking(const SpawnError& error) {
    const std::optional<std::size_t> limit = address_space_limit();
    // The message about the limit is given only when the thread failed for want of room and a
    // limit is set; any other cause is reported as an internal error.
    if (!error.out_of_room() || !limit)
        internal_error("spawn phase-2 worker thread");
    // The shifts turn bytes into GiB and MiB, rounding down: a limit of 4294967296 bytes is shown
    // as 4096 MiB.
    fatal_exit("cannot reserve the " + std::to_string(kEngineStackBytes >> 30) +
                   " GiB stack of the checking thread under the address-space limit of " +
                   std::to_string(*limit >> 20) + " MiB",
               kInternalErrorExit);
}

// What a run that ran out of memory says on standard error: where, and how many
// files it did not reach.
void note_out_of_memory(const Phase2Outcome& outcome, const std::vector<FileItem>& items) {
    // Dereferenced unchecked: the caller must have seen that the outcome holds a stop.
    const OutOfMemoryStop& stop = *outcome.out_of_memory;
    const std::string doing(stop.doing);
    if (stop.file)
        std::fprintf(stderr, "vexorin: out of memory while %s %s%s\n", doing.c_str(),
                     items[*stop.file].path.c_str(),
                     stop.reported ? "; it is reported as a failed file" : "");
    else
        std::fprintf(stderr, "vexorin: out of memory while %s\n", doing.c_str());
    if (outcome.unchecked != 0)
        std::fprintf(stderr, "vexorin: out of memory: %zu files were not checked\n",
                     outcome.unchecked);
}

} // namespace

std::uint64_t shard_count_of(std::optional<std::string_view> value) {
    // A value that is unset, not UTF-8 or not accepted by the switch parser gives 1, as do 0 and 1
    // themselves; "8" gives 8.
    if (!value || !unicode::is_valid_utf8(*value))
        return 1;
    auto n = parse_unsigned_switch(*value);
    return n && *n >= 2 ? *n : 1;
}

// Joins the parts of the path with underscores: "pkg/mod" gives "pkg_mod_1.stats". For "/home/x"
// the leading slash is a part of its own and turns into an underscore, which gives
// "__home_x_1.stats".
std::string stats_file_name(std::string_view base) {
    std::vector<std::string> parts;
    if (base.starts_with('/'))
        parts.emplace_back("/");
    std::size_t pos = base.starts_with('/') ? 1 : 0;
    while (pos <= base.size()) {
        // A missing slash gives npos, which is cut down to the length, so the last part runs to
        // the end and the next `pos` lies past it and ends the loop. Empty parts are skipped:
        // "a//b" gives "a" and "b".
        std::size_t end = std::min(base.find('/', pos), base.size());
        if (end > pos)
            parts.emplace_back(base.substr(pos, end - pos));
        pos = end + 1;
    }
    // A base of "." alone, like an empty one, leaves no parts, and the file is named "_1.stats".
    if (base == ".")
        parts.clear();
    std::string name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            name += '_';
        for (char c : parts[i])
            name += (c == ':' || c == '/' || c == '\\') ? '_' : c;
    }
    return name + "_1.stats";
}

std::optional<std::string> stats_file_path(std::string_view base) {
    auto dir = stats_file_directory();
    if (!dir)
        return std::nullopt;
    std::string name = stats_file_name(base);
    // An empty directory is not the same as none: the bare name is returned, which is relative to
    // the current directory. Adding a slash would point at the file system's root instead.
    if (dir->empty())
        return name;
    return dir->ends_with('/') ? *dir + name : *dir + "/" + name;
}

int run_lint(const RunOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    // Text, not bytes: the root is cut off the front of the reported paths.
    const std::string root = utf8_lossy(current_dir_now());
    // The trailing slash makes the prefix end at a directory boundary: with root "/w", "/w/a.py"
    // is reported as "a.py", while "/work/a.py" does not match.
    const std::string path_prefix = root + "/";

    CommandLineState cls = build_command_line_state(message_options(options));
    const RunStates& states = cls.run_states;
    TextReporter reporter;
    print_command_line_messages(reporter, cls.messages, options.disable);

    // A run with any enable entry goes on even if no such message ended up enabled; only without
    // one does it stop here, before files are looked for.
    if (!any_message_enabled(states) && options.enable.empty()) {
        std::fputs("No files to lint: exiting.\n", stdout);
        reporter.flush();
        note_report_write_error(reporter);
        return EXIT_USAGE;
    }

    const std::vector<FileItem> items = expand_files(options.files, default_ignore_settings());
    const CheckerGates gates = run_checker_gates(states, options.errors_only);
    const ParsePhaseFlags flags = parse_phase_flags(states, gates, options.errors_only);
    phase_timing_line("discover", start);

    std::vector<ParseOutcome> outcomes = run_parse_phase(items, flags);
    phase_timing_line("parse", start);
    // _Exit runs neither destructors nor exit handlers, so this debug stop leaves at once with
    // code 0, and nothing after the parse phase happens.
    if (debug_switches().on(DebugSwitch::ParseOnly)) {
        std::fprintf(stderr, "[phase] parse-only abort (files=%zu)\n", outcomes.size());
        std::fflush(stderr);
        std::_Exit(0);
    }

    std::vector<RejectedFile> rejected;
    std::vector<PendingMessage> pending;
    std::vector<std::pair<std::size_t, ParsedFile>> parsed;
    std::vector<DeepTree> deep;
    std::vector<std::string> crashed;
    for (std::size_t f = 0; f < outcomes.size(); ++f) {
        if (auto* r = std::get_if<ParseRejected>(&outcomes[f])) {
            rejected.push_back({f, std::move(r->source)});
        } else if (auto* m = std::get_if<ParseMessage>(&outcomes[f])) {
            pending.push_back({f, std::move(*m)});
        } else if (auto* oom = std::get_if<ParseOutOfMemory>(&outcomes[f])) {
            report_parse_out_of_memory(items[f], f, oom->path, pending, crashed);
        } else {
            ParseAccepted& accepted = std::get<ParseAccepted>(outcomes[f]);
            // `parsed.size()` is the place the file is about to get, so this must come before the
            // emplace_back below.
            if (accepted.oracle_source)
                deep.push_back({parsed.size(), std::move(*accepted.oracle_source)});
            parsed.emplace_back(f, std::move(accepted.file));
        }
    }
    outcomes.clear();

    // Has to finish before the phase-2 inputs are built: it removes files from `parsed` and may
    // add to `crashed`, and both are handed to the checking thread.
    screen_deep_trees(parsed, std::move(deep), items, pending, crashed);

    const std::optional<std::string>& probe = debug_switches().value(DebugSwitch::ShardProbe);
    Phase2Inputs inputs{
        .shard_count =
            shard_count_of(probe ? std::optional<std::string_view>(*probe) : std::nullopt),
        .root = root,
        .crashed_paths = crashed,
        .start_oracle = !rejected.empty() || !crashed.empty(),
        .items = items,
        .start = start,
        .parsed = parsed,
        .run_states = states,
        .path_prefix = path_prefix,
        .gates = gates,
    };
    // Written by the checking thread through a reference, so it is declared ahead of the thread
    // and must not be read before the join.
    Phase2Outcome phase2;
    auto started =
        BigStackThread::try_start(kEngineStackBytes, [&] { phase2 = phase_worker(inputs); });
    if (const auto* error = std::get_if<SpawnError>(&started))
        fail_to_start_checking(*error);
    BigStackThread& worker = *std::get<std::unique_ptr<BigStackThread>>(started);

    // Kept apart from phase2.results, which belongs to the checking thread until it is joined.
    std::vector<IndexedResult> main_results;
    // Runs while phase 2 is checking, and must come before print_pending because it can still add
    // pending messages.
    ask_oracle_about_rejected(rejected, items, states, path_prefix, pending, main_results);
    RunTotals totals;
    print_pending(pending, items, states, path_prefix, totals.counts, reporter);

    worker.join();
    phase_timing_line("phase2", start);
    std::vector<IndexedResult>& results = phase2.results;
    for (auto& r : main_results)
        results.push_back(std::move(r));
    merge_results(results, items, totals, reporter);
    // A run that stopped early has no score and writes no stats: both would pass a part
    // of the run off as the whole.
    const bool stopped = phase2.out_of_memory.has_value();
    if (stopped)
        note_out_of_memory(phase2, items);

    // Without a checked file or a statement there is nothing to rate, so there is no score, and
    // with it no footer and no stats file.
    const bool has_score = !stopped && totals.analysed > 0 && totals.statements != 0;
    std::optional<double> score = compute_score(totals.counts, totals.statements, has_score);
    std::optional<std::string> stats_path;
    if (totals.base_name)
        stats_path = stats_file_path(*totals.base_name);
    std::optional<double> previous;
    // Read before the save further down, which writes to the same path; afterwards the previous
    // score would be this run's own.
    if (score && stats_path)
        previous = load_previous_score(*stats_path);
    if (score && options.score)
        reporter.write_footer(*score, previous);
    // The write error is complete only after the last flush, so the check follows it.
    reporter.flush();
    note_report_write_error(reporter);
    // A failed save is only told on standard error and has no part in the exit code.
    if (stats_path && options.persistent && score) {
        if (auto failed =
                save_stats_file(*stats_path, stats_state(run_stats(totals, score, reporter))))
            std::fprintf(stderr, "vexorin: could not save the stats file %s: %s\n",
                         stats_path->c_str(), failed->c_str());
    }

    // A run that stopped early adds the fatal bit even if no fatal message was printed.
    return decide_exit_code(ExitInputs{options.exit_zero, &cls.fail_on, &reporter.printed_counts(),
                                       score, options.fail_under,
                                       reporter.exit_bits() | (stopped ? kFatalExitBit : 0)});
}

} // namespace vexorin
