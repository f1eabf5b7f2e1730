#include "cli/filecheck.h"

#include <cstdio>

#include "cli/discover.h"
#include "cli/msgstate.h"
#include "cli/oracle.h"
#include "platform/debug_switches.h"
#include "pycheckers/messages/failures.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/graph/finish.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {

namespace {

// Only a whole trailing ".__init__" is cut: "pkg.__init__" gives "pkg", while a bare "__init__"
// has no dot and stays. The result views the argument's characters, so it must not outlive them.
std::string_view strip_init_suffix(std::string_view name) {
    constexpr std::string_view suffix = ".__init__";
    return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

} // namespace

// The prefix is searched for anywhere in the text, not just at its start: "/a/src/x.py" with
// prefix "src/" gives "/a/x.py".
std::string strip_prefix_once(std::string_view text, std::string_view prefix) {
    std::string out(text);
    if (auto at = out.find(prefix); !prefix.empty() && at != std::string::npos)
        out.erase(at, prefix.size());
    return out;
}

// The stripped label is computed from the member module_label_, since the parameter has already
// been moved from. This relies on module_label_ being declared before init_stripped_label_ in the
// class.
FileMessageSink::FileMessageSink(const RunStates& run_states, const FileMessageState& file,
                                 std::string module_label, std::string display_path)
    : run_states_(run_states), file_(file), module_label_(std::move(module_label)),
      init_stripped_label_(strip_init_suffix(module_label_)),
      display_path_(std::move(display_path)) {}

// Not a pure query: a message that fails the test is recorded as suppressed, so call it once per
// message. Use message_enabled_at_line to ask without recording.
bool FileMessageSink::passes(MsgIndex msg, std::uint32_t line) {
    if (is_message_enabled_at(run_states_, file_, msg, line))
        return true;
    record_suppressed_message(suppressed_, file_, msg, line);
    return false;
}

void FileMessageSink::add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                                       std::string_view text) {
    if (passes(msg, line))
        result_.accept(msg, own_origin(), line, column, text);
}

void FileMessageSink::keep(MsgIndex msg, std::uint32_t line, std::int64_t column,
                           std::string_view text) {
    result_.accept(msg, own_origin(), line, column, text);
}

// The enabled test comes first and uses this file's state, even for a record that names another
// module. Only the reported name and path change with the module.
void FileMessageSink::message_sink(MessageRecord record, const ModuleGraph& graph, ModId current,
                                   std::string_view path_prefix) {
    const MsgIndex i = record.msg;
    if (!passes(i, record.line))
        return;
    if (record.module && *record.module != current) {
        // The handle keeps the module alive while its name and path are read.
        Rc<GraphModule> other = module_by_id(graph, *record.module);
        const std::string path = strip_prefix_once(other->path, path_prefix);
        result_.accept(i, {other->name, path}, record.line, record.column, record.text);
        return;
    }
    // For an item named "pkg.__init__", a module_label of 1 reports "pkg.__init__" and any other
    // value reports "pkg".
    const std::string& label = record.module_label == 1 ? module_label_ : init_stripped_label_;
    result_.accept(i, {label, display_path_}, record.line, record.column, record.text);
}

bool FileMessageSink::message_enabled(MsgIndex msg) const {
    return run_states_.is_enabled(msg);
}

bool FileMessageSink::message_enabled_at_line(MsgIndex msg, std::uint32_t line) const {
    return is_message_enabled_at(run_states_, file_, msg, line);
}

void FileMessageSink::note_ignored_message(MsgIndex msg, std::uint32_t line) {
    record_suppressed_message(suppressed_, file_, msg, line);
}

// Goes through the flat node array instead of recursing, starting at index 1. The module node is
// left out and except handlers are added explicitly: a try with one body statement and one handler
// holding one statement counts 4.
std::uint64_t count_statements(const Tree& tree) {
    std::uint64_t n = 0;
    for (std::size_t id = 1; id < tree.nodes.size(); ++id) {
        NodeKind k = tree.nodes[id].kind;
        if ((k != NodeKind::Module && is_statement_kind(k)) || k == NodeKind::ExceptHandler)
            ++n;
    }
    return n;
}

namespace {

// The callbacks hold references to the sink, graph and oracle and a view of the prefix, so they
// must not be used after any of these is gone.
CheckerCallbacks checker_callbacks(FileMessageSink& sink, const ModuleGraph& graph, ModId mod_id,
                                   std::string_view path_prefix, SyntaxOracle& oracle) {
    CheckerCallbacks cb;
    cb.message_sink = [&sink, &graph, mod_id, path_prefix](MessageRecord r) {
        sink.message_sink(std::move(r), graph, mod_id, path_prefix);
    };
    cb.oracle_verdict = [&oracle](std::string_view path, std::string_view modname) {
        return oracle_verdict_message(oracle, path, modname);
    };
    cb.enabled_at_line = [&sink](MsgIndex id, std::uint32_t line) {
        return sink.message_enabled_at_line(id, line);
    };
    cb.enabled = [&sink](MsgIndex id) { return sink.message_enabled(id); };
    cb.note_ignored = [&sink](MsgIndex id, std::uint32_t line) {
        sink.note_ignored_message(id, line);
    };
    return cb;
}

} // namespace

// The id from the registration is what the name index and the finishing step work on, so
// registration comes first. A path ending in "__init__.py" marks the module as a package.
ModId register_parsed_module(ModuleGraph& graph, const FileItem& item, const ParsedFile& parsed) {
    const bool package = parsed.path.ends_with("__init__.py");
    ModId id = register_module_tree(graph, item.name, parsed.path, parsed.tree, package, true);
    index_module_name(graph, item.name, id);
    finish_module(graph, id);
    return id;
}

namespace {

// The checker walk of the file's module.  A stop raised by the engine during the
// walk becomes the file's abort, and the engine is ready for the next file.
bool walk_file(const ParsedFile& parsed, std::string_view path_prefix, const CheckerGates& gates,
               ModuleGraph& graph, ModId mod_id, CheckerSet& checkers, SyntaxOracle& oracle,
               FileMessageSink& sink) {
    bool abort = false;
    // Cleared before the walk so that a flag left set earlier is not taken for a stop in this
    // file.
    graph.loading.suppress_messages = false;
    CheckerCallbacks cb = checker_callbacks(sink, graph, mod_id, path_prefix, oracle);
    walk_file_module(checkers, graph, mod_id, gates, cb, abort, parsed.findings);
    if (graph.loading.suppress_messages) {
        abort = true;
        graph.loading.suppress_messages = false;
    }
    return abort;
}

// VEXORIN_PERFILE_WIPES: the wipes of all engines so far, as each file starts.
void report_wipes_so_far(const std::string& display_path) {
    // The switch is read on the first call and kept for the rest of the process.
    static const bool enabled = debug_switches().on(DebugSwitch::PerFileWipes);
    if (enabled)
        std::fprintf(stderr, "PFW_START %s wipes=%llu\n", display_path.c_str(),
                     static_cast<unsigned long long>(wipe_count()));
}

} // namespace

FileResult check_file(const FileItem& item, const ParsedFile& parsed, const RunStates& run_states,
                      std::string_view path_prefix, const CheckerGates& gates, ModuleGraph& graph,
                      std::optional<ModId> mod_id, CheckerSet& checkers, SyntaxOracle& oracle,
                      PragmaLines& pragma_lines) {
    FileMessageState file(*parsed.tree);
    FileMessageSink sink(run_states, file, item.name, strip_prefix_once(parsed.path, path_prefix));
    report_wipes_so_far(strip_prefix_once(parsed.path, path_prefix));
    // When the scan returns false the file ends here: no replay, walk or suppression report
    // follows, and the statement count stays 0. Messages the sink has already kept are still
    // returned.
    if (!scan_pragmas(parsed.comments, parsed.comment_text, file, sink, pragma_lines)) {
        sink.result().messages.shrink_to_fit();
        return std::move(sink.result());
    }
    parsed.findings.replay(sink, pragma_lines);
    // Until phase 1 builds modules, every parsed file counts as built and its parse-phase
    // tree (of the same text) stands in for the built module's.
    if (const std::optional<std::string>& text = parsed.findings.duplicate_text)
        collect_file_lines(checkers, gates, item.name, *text, *parsed.tree, run_states, file);
    // A module built earlier is used as it is; registering the tree again would give the file a
    // second module.
    if (!mod_id)
        mod_id = register_parsed_module(graph, item, parsed);
    const bool abort =
        walk_file(parsed, path_prefix, gates, graph, *mod_id, checkers, oracle, sink);
    FileResult& result = sink.result();
    result.statements = count_statements(*parsed.tree);
    if (abort) {
        if (reports_failed_check(run_states)) {
            FileFailure failure = failed_check(write_crash_report(parsed.path));
            sink.keep(failure.msg, static_cast<std::uint32_t>(failure.line), failure.column,
                      failure.text);
        }
    } else {
        // Left out after an abort, because the suppressed set would then cover only the part of
        // the file that was walked.
        add_suppression_report(sink, file, sink.suppressed());
    }
    result.primary = 1;
    result.messages.shrink_to_fit();
    // The result is a reference into the sink, so without the move it would be copied.
    return std::move(result);
}

} // namespace vexorin
