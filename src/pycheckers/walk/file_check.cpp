#include "pycheckers/walk/file_check.h"

#include <cstdio>
#include <utility>

#include "platform/debug_switches.h"
#include "platform/paths.h"
#include "pycheckers/messages/failures.h"
#include "pycheckers/walk/entry.h"
#include "pycheckers/walk/file_sink.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

// Frees a field's storage (assigning an empty value can keep the old buffer).
template <class T> void release_field(T& field) {
    // The swap moves the old value into the local, whose destructor frees it on return. For a
    // shared tree this drops just this holder's reference.
    T empty{};
    std::swap(field, empty);
}

// The lambdas hold the sink and the graph by reference, so the callbacks must not outlive either;
// walk_file keeps them for a single walk.
CheckerCallbacks checker_callbacks(FileMessageSink& sink, const CheckEnvironment& env,
                                   ModId mod_id) {
    CheckerCallbacks cb;
    cb.message_sink = [&sink, &graph = env.graph, mod_id,
                       path_prefix = env.path_prefix](MessageRecord r) {
        sink.message_sink(std::move(r), graph, mod_id, path_prefix);
    };
    cb.oracle_verdict = env.oracle_verdict;
    cb.enabled_at_line = [&sink](MsgIndex id, std::uint32_t line) {
        return sink.message_enabled_at_line(id, line);
    };
    cb.enabled = [&sink](MsgIndex id) { return sink.message_enabled(id); };
    cb.note_ignored = [&sink](MsgIndex id, std::uint32_t line) {
        sink.note_ignored_message(id, line);
    };
    return cb;
}

// The checker walk of the file's module.  A stop raised by the engine during the
// walk becomes the file's abort, and the engine is ready for the next file.
bool walk_file(const ParsedFile& parsed, ModId mod_id, FileMessageSink& sink,
               CheckEnvironment& env) {
    bool abort = false;
    ModuleGraph& graph = env.graph;
    // Suppression left over from loading would make visit_node return before its first node, so it
    // is lowered before the walk.
    lower_message_suppression(graph);
    CheckerCallbacks cb = checker_callbacks(sink, env, mod_id);
    walk_file_module(env.checkers, graph, mod_id, env.gates, cb, abort, parsed.findings);
    // A raised flag here was raised during the walk. It becomes the abort and is lowered again, or
    // it would silence the next file.
    if (messages_suppressed(graph)) {
        abort = true;
        lower_message_suppression(graph);
    }
    return abort;
}

// VEXORIN_PERFILE_WIPES: the wipes of all engines so far, as each file starts.
void report_wipes_so_far(const std::string& display_path) {
    // The switch is read once, on the first call, and keeps that value for the process.
    static const bool enabled = debug_switches().on(DebugSwitch::PerFileWipes);
    if (enabled)
        std::fprintf(stderr, "PFW_START %s wipes=%llu\n", display_path.c_str(),
                     static_cast<unsigned long long>(wipe_count()));
}

} // namespace

void ParsedFile::release() {
    release_field(tree);
    release_field(comment_text);
    release_field(comments);
    findings.release();
}

std::uint64_t count_statements(const Tree& tree) {
    std::uint64_t n = 0;
    // Starts at 1 because slot 0 is the module node. An except handler counts beside the
    // statements in it: a try with one `pass` and one handler holding one `pass` gives 4. A tree
    // with just the module gives 0.
    for (std::size_t id = 1; id < tree.nodes.size(); ++id) {
        NodeKind k = tree.nodes[id].kind;
        if ((k != NodeKind::Module && is_statement_kind(k)) || k == NodeKind::ExceptHandler)
            ++n;
    }
    return n;
}

ModId register_parsed_module(ModuleGraph& graph, std::string_view module_name,
                             const ParsedFile& parsed) {
    const bool package = parsed.path.ends_with("__init__.py");
    // The module must be registered first, since the later steps need its id; its name is indexed
    // before it is finished.
    ModId id = register_module_tree(graph, module_name, parsed.path, parsed.tree, package, true);
    index_module_name(graph, module_name, id);
    finish_module(graph, id);
    return id;
}

FileResult check_file(const ParsedFile& parsed, const FileContext& context) {
    CheckEnvironment& env = context.env;
    const std::string display_path = strip_prefix_once(parsed.path, env.path_prefix);
    // The sink keeps a reference to this state, so what scan_pragmas writes into it governs the
    // messages that follow.
    FileMessageState file(*parsed.tree);
    FileResult result;
    FileMessageSink sink(env.run_states, file, std::string(context.module_name), display_path,
                         result);
    report_wipes_so_far(display_path);
    // A false result ends the check here: no findings are replayed, nothing is walked, and the
    // statement count and `primary` keep their initial values.
    if (!scan_pragmas(parsed.comments, parsed.comment_text, file, sink, env.pragma_lines)) {
        result.messages.shrink_to_fit();
        return result;
    }
    parsed.findings.replay(sink, env.pragma_lines);
    // Until phase 1 builds modules, every parsed file counts as built and its parse-phase
    // tree (of the same text) stands in for the built module's.
    if (const std::optional<std::string>& text = parsed.findings.duplicate_text)
        collect_file_lines(env.checkers, env.gates, context.module_name, *text, *parsed.tree,
                           env.run_states, file);
    // A module already built for the file is used as it is, since registering the tree again would
    // give the file a second module.
    const ModId mod_id = context.module
                             ? *context.module
                             : register_parsed_module(env.graph, context.module_name, parsed);
    const bool abort = walk_file(parsed, mod_id, sink, env);
    // Counted from the parsed tree, so a stopped walk still yields the full number.
    result.statements = count_statements(*parsed.tree);
    if (abort) {
        if (reports_failed_check(env.run_states)) {
            FileFailure failure = failed_check(env.write_crash_report(parsed.path));
            sink.keep(failure.msg, static_cast<std::uint32_t>(failure.line), failure.column,
                      failure.text);
        }
    } else {
        // Made only after a completed walk, since a stopped one has not noted every suppression.
        add_suppression_report(sink, file, sink.suppressed());
    }
    result.primary = 1;
    result.messages.shrink_to_fit();
    return result;
}

} // namespace vexorin
