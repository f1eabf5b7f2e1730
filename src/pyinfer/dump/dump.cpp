// The inference dump: every `Call`, `Attribute` and `Name` node of the target
// modules with the values the engine infers for it.
#include "pyinfer/dump/dump.h"
#include "pyinfer/infer/dump_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/debug_switches.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "pyast/source_file.h"
#include "pyast/unicode.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// The lines of a text split at line feeds, a carriage return before a line feed
// dropped with it; a last line without a line feed counts.
template <class F> void for_each_line(std::string_view text, F&& fn) {
    // Text that ends in a line feed gives no extra empty line, while empty lines in between are
    // passed on: `a\r\n\nb\n` gives `a`, an empty line and `b`.
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        fn(line);
        // This must come before the step below: `npos + 1` wraps to 0, which would remove nothing
        // and repeat the last line for ever.
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
}

bool blank(std::string_view line) {
    return unicode::strip_white_space(line).empty();
}

std::optional<DumpTarget> target_of_line(std::string_view line) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, so a bad line is
    // skipped like one of the wrong shape.
    auto json = nlohmann::ordered_json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto name = json.find("name");
    if (name == json.end() || !name->is_string())
        return std::nullopt;
    auto path = json.find("path");
    if (path == json.end() || !path->is_string())
        return std::nullopt;
    return DumpTarget{name->get<std::string>(), path->get<std::string>()};
}

// Standard output in blocks of one buffer, held by the dump for its whole run;
// failed writes are ignored, as a dump has no one to tell.
class BufferedStdout {
  public:
    static constexpr std::size_t kBytes = 8192;
    // The stream lock belongs to the calling thread, so the object must be destroyed on the thread
    // that made it. Until then other threads wait when they use `stdout` through stdio. Copying is
    // deleted because a copy would unlock a second time.
    BufferedStdout() { flockfile(stdout); }
    BufferedStdout(const BufferedStdout&) = delete;
    BufferedStdout& operator=(const BufferedStdout&) = delete;
    ~BufferedStdout() {
        flush();
        std::fflush(stdout);
        funlockfile(stdout);
    }
    void put(std::string_view text) {
        // Keeps the output in order and the buffer within `kBytes`. With 8000 bytes held, a text
        // of 300 flushes first and is then buffered. A text of 8192 or more is written directly,
        // and anything held has gone out before it, since even one held byte takes the sum over
        // the limit.
        if (buf_.size() + text.size() > kBytes)
            flush();
        if (text.size() >= kBytes)
            std::fwrite(text.data(), 1, text.size(), stdout);
        else
            buf_ += text;
    }

  private:
    void flush() {
        std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        buf_.clear();
    }
    std::string buf_;
};

// Standard error, unbuffered by the dump; a failed write ends the dump.
bool put_stderr(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stderr) == text.size() &&
           std::fflush(stderr) == 0;
}

// The label of a dumped node: the three kinds the dump prints.
std::optional<std::string_view> dump_kind_label(NodeKind kind) {
    // `dump_target` also uses this as its filter: a kind without a label is not dumped.
    switch (kind) {
    case NodeKind::Call:
        return "Call";
    case NodeKind::Attribute:
        return "Attribute";
    case NodeKind::Name:
        return "Name";
    default:
        return std::nullopt;
    }
}

// Unlike the dump, the probe takes nodes of every kind, so the rest need a label too.
std::string_view probe_kind_label(NodeKind kind) {
    return dump_kind_label(kind).value_or("Other");
}

std::string position_text(const NodePosition& node, std::string_view label) {
    return std::to_string(node.lineno) + ":" + std::to_string(node.col_offset) + ":" +
           std::string(label);
}

// One inference of a node under a new context: what it yielded, how it ended and
// how many values the context counted.
struct NodeRun {
    ValueList values;
    InferOutcome outcome = InferOutcome::Done;
    std::uint32_t count = 0;
};

// The callback always answers Go, so the consumer never cuts the inference short. Values yielded
// before an inference ends in an error stay in the run beside its outcome.
NodeRun infer_fresh(ModuleGraph& graph, GNode g) {
    NodeRun run;
    ContextRef ctx = new_inference_context(graph);
    run.outcome = infer_node(graph, g.m, g.n, ctx, [&](Value v) {
        run.values.push_back(std::move(v));
        return Flow::Go;
    });
    run.count = *ctx->value_counter;
    return run;
}

// VEXORIN_PROBE_COLD: a path suffix (which may hold colons), a line and a column.
struct ColdProbe {
    std::string suffix;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// Text that does not parse counts as 0, so a probe with a malformed column looks at column 0
// rather than being dropped.
std::uint32_t probe_number(std::string_view text) {
    return parse_unsigned_switch_u32(text).value_or(0);
}

std::optional<ColdProbe> parse_cold_probe(std::string_view value) {
    const std::size_t last = value.rfind(':');
    // A colon at 0 is refused here because `last - 1` below would wrap and search the whole text
    // again.
    if (last == std::string_view::npos || last == 0)
        return std::nullopt;
    const std::size_t before = value.rfind(':', last - 1);
    if (before == std::string_view::npos)
        return std::nullopt;
    return ColdProbe{std::string(value.substr(0, before)),
                     probe_number(value.substr(before + 1, last - before - 1)),
                     probe_number(value.substr(last + 1))};
}

// None means no limit, and an unreadable file gives that too; an empty set, from a file of blank
// lines, admits no target. Lines are stored untrimmed and compared with whole paths, so
// surrounding spaces count.
std::optional<std::set<std::string>> read_only_list() {
    const std::optional<std::string>& file = debug_switches().value(DebugSwitch::DumpOnly);
    if (!file)
        return std::nullopt;
    TextRead read = read_text_file(*file);
    if (!read.text)
        return std::nullopt;
    std::set<std::string> only;
    for_each_line(*read.text, [&](std::string_view line) {
        if (!blank(line))
            only.emplace(line);
    });
    return only;
}

// Runs the dump over one graph, which must outlive it. `load` comes first and once: it fills
// `modules_` with one entry per target, and `run` indexes both lists with the same number.
class InferDump {
  public:
    InferDump(ModuleGraph& graph, std::vector<DumpTarget> targets)
        : graph_(graph), targets_(std::move(targets)) {}

    // Loads every target; nothing is printed until all are loaded.
    void load() {
        for (const DumpTarget& t : targets_) {
            LoadOutcome o = load_module_by_name(graph_, t.path, t.name, true);
            const Loaded* ok = std::get_if<Loaded>(&o);
            modules_.push_back(ok ? std::optional<ModId>(ok->id) : std::nullopt);
        }
    }

    bool run() {
        only_ = read_only_list();
        trace_start_ = debug_switches().value(DebugSwitch::TraceStart);
        // Made before the probe, so the lock on standard output covers the probe and the dump. Its
        // destructor writes what is still buffered, even when a failure ends the run early.
        BufferedStdout out;
        out_ = &out;
        // The probe goes before the targets so that its first inference is not preceded by those
        // of the dump itself.
        bool ok = cold_probe();
        for (std::size_t i = 0; ok && i < targets_.size(); ++i)
            ok = dump_target(i);
        out_ = nullptr;
        return ok;
    }

  private:
    // Without a usable probe this succeeds and the dump goes on. Every loaded target whose path
    // ends with the suffix is probed, not just the first; false means standard error failed.
    bool cold_probe() {
        const std::optional<std::string>& value = debug_switches().value(DebugSwitch::ProbeCold);
        std::optional<ColdProbe> probe = value ? parse_cold_probe(*value) : std::nullopt;
        if (!probe)
            return true;
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            if (!modules_[i] || !targets_[i].path.ends_with(probe->suffix))
                continue;
            if (!probe_target(*probe, i))
                return false;
        }
        return true;
    }

    bool probe_target(const ColdProbe& probe, std::size_t i) {
        const std::string kind = debug_switches().value(DebugSwitch::ProbeKind).value_or("");
        const ModId m = *modules_[i];
        for (NodeId n : module_nodes_preorder(graph_, m)) {
            const Node& node = graph_node(graph_, {m, n});
            const std::string_view label = probe_kind_label(node.kind);
            const NodePosition at = graph_position(graph_, {m, n});
            if (at.lineno != probe.line ||
                static_cast<std::int64_t>(at.col_offset) != probe.column ||
                (!kind.empty() && label != kind))
                continue;
            const std::string where = targets_[i].path + ":" + position_text(at, label);
            // Each attempt has a new context but the same graph, so whatever the graph keeps from
            // one attempt is there for the next. The label and position were taken beforehand, and
            // `node`, a reference, is not read once inference starts.
            for (int attempt = 0; attempt < 3; ++attempt)
                if (!put_stderr(probe_line(attempt, where, infer_fresh(graph_, {m, n}))))
                    return false;
        }
        return true;
    }

    std::string probe_line(int attempt, const std::string& where, const NodeRun& run) {
        std::string line = "PROBE_COLD#" + std::to_string(attempt) + " " + where + " -> " +
                           dump_values_joined(graph_, run.values) + " ##" +
                           std::to_string(run.count) + " err=";
        // Only a raised error is named; any other ending prints `None`. Values found before the
        // error are on the line as well.
        if (is_raised(run.outcome))
            line += "Some(" + std::string(inference_error_name(raised_kind(run.outcome))) + ")";
        else
            line += "None";
        return line + "\n";
    }

    bool dump_target(std::size_t i) {
        const DumpTarget& t = targets_[i];
        // A target left out by the list was still loaded, but it prints no header and cannot start
        // the trace below.
        if (only_ && !only_->contains(t.path))
            return true;
        // The text may stand anywhere in the path. Nothing here turns the trace off again, so it
        // stays on for the targets that follow.
        if (trace_start_ && t.path.find(*trace_start_) != std::string::npos)
            force_trace_infer_on();
        out_->put("=== " + t.path + "\n");
        // A target that did not load still gets its header, so it can be told from one the list
        // left out.
        if (!modules_[i]) {
            out_->put("NOTREE\n");
            return true;
        }
        const ModId m = *modules_[i];
        bool any = false;
        for (NodeId n : module_nodes_preorder(graph_, m)) {
            const Node& node = graph_node(graph_, {m, n});
            if (auto label = dump_kind_label(node.kind)) {
                any = true;
                if (!dump_node({m, n}, position_text(graph_position(graph_, {m, n}), *label)))
                    return false;
            }
        }
        // A module without any node of the three kinds gets one empty line under its header.
        if (!any)
            out_->put("\n");
        return true;
    }

    bool dump_node(GNode g, const std::string& where) {
        // Written before the inference, so the trace lines that follow it on standard error can be
        // matched to this node. A failed write ends the whole dump.
        if (trace_infer_enabled() && !put_stderr("@@DUMPNODE " + where + "\n"))
            return false;
        NodeRun run = infer_fresh(graph_, g);
        std::string line = where + " -> " + dump_values_field(graph_, run.values, run.outcome);
        if (debug_switches().on(DebugSwitch::DumpCounts))
            line += " ##" + std::to_string(run.count);
        out_->put(line + "\n");
        return true;
    }

    ModuleGraph& graph_;
    std::vector<DumpTarget> targets_;
    // One entry per target, in target order; none where loading failed.
    std::vector<std::optional<ModId>> modules_;
    std::optional<std::set<std::string>> only_;
    std::optional<std::string> trace_start_;
    // Points at a local of `run` and is null outside it, so `dump_target` and `dump_node` may be
    // called only from there.
    BufferedStdout* out_ = nullptr;
};

} // namespace

TextRead read_text_file(const std::string& path) {
    // As a module is read: a FIFO or a device is refused rather than waited on or
    // read without end, and so is a file over the size cap.
    auto bytes = read_source_file(path);
    if (auto* err = std::get_if<FileReadError>(&bytes))
        return {std::nullopt, std::move(err->description)};
    std::string& text = std::get<std::string>(bytes);
    // The whole text is checked once here, and one bad sequence refuses the file, so no caller
    // receives partly valid text.
    if (!unicode::is_valid_utf8(text))
        return {std::nullopt, "stream did not contain valid UTF-8"};
    return {std::move(text), {}};
}

std::optional<std::string> read_utf8_file(const std::string& path) {
    return read_text_file(path).text;
}

// Gives other files the splitting of `for_each_line` without its template. The lines are views
// into `text`, so `fn` must copy what it keeps.
void for_each_text_line(std::string_view text, FunctionRef<void(std::string_view)> fn) {
    for_each_line(text, fn);
}

// File order and duplicates are kept: a module named twice is dumped twice.
std::vector<DumpTarget> read_dump_targets(std::string_view text) {
    std::vector<DumpTarget> out;
    for_each_line(text, [&](std::string_view line) {
        if (blank(line))
            return;
        if (auto t = target_of_line(line))
            out.push_back(std::move(*t));
    });
    return out;
}

int dump_infer(const std::string& target_path) {
    // The engine is built first, so whatever its boot reports precedes the dump.
    std::unique_ptr<ModuleGraph> graph = new_module_graph(current_dir_now());
    TextRead read = read_text_file(target_path);
    // Without a target file nothing is dumped and the code is 1, whether or not the message could
    // be written.
    if (!read.text) {
        put_stderr("vexorin: cannot read " + target_path + ": " + read.error + "\n");
        return 1;
    }
    InferDump dump(*graph, read_dump_targets(*read.text));
    dump.load();
    return dump.run() ? 0 : 1;
}

int spawn_dump_thread(std::string_view target_path) {
    // Starts as failure and is set by the thread through a reference, so it may be read only after
    // the join. The path is copied into the closure, as the view does not own its text.
    int code = 1;
    BigStackThread thread(
        kEngineStackBytes, [&code, path = std::string(target_path)] { code = dump_infer(path); },
        "spawn dump thread");
    thread.join();
    return code;
}

} // namespace vexorin
