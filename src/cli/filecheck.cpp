#include "cli/filecheck.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <variant>

#include "cli/discover.h"
#include "cli/msgstate.h"
#include "cli/oracle.h"
#include "platform/debug_switches.h"
#include "pyast/pyrepr.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/pragma.h"
#include "pycheckers/similarities/checker.h"
#include "pycheckers/walk/checkerset.h"
#include "pyinfer/graph/finish.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {

void count_message_category(MessageCounts& counts, std::string_view msgid) {
    switch (msgid.empty() ? 'I' : msgid[0]) {
    case 'F':
        ++counts.fatal;
        break;
    case 'E':
        ++counts.error;
        break;
    case 'W':
        ++counts.warning;
        break;
    case 'R':
        ++counts.refactor;
        break;
    case 'C':
        ++counts.convention;
        break;
    default:
        ++counts.info;
        break;
    }
}

namespace {

std::string_view strip_init_suffix(std::string_view name) {
    constexpr std::string_view suffix = ".__init__";
    return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

} // namespace

std::string strip_prefix_once(std::string_view text, std::string_view prefix) {
    std::string out(text);
    if (auto at = out.find(prefix); !prefix.empty() && at != std::string::npos)
        out.erase(at, prefix.size());
    return out;
}

void record_suppressed_message(SuppressedMessages& record, const FileMessageState& file, MsgIndex i,
                               std::uint32_t line) {
    if (!file.line_state(i, line))
        return;
    std::optional<std::uint32_t> origin = file.suppression_origin(i, line);
    if (!origin)
        return;
    record[{i, *origin}].insert(line);
}

FileMessageSink::FileMessageSink(const RunStates& run_states, const FileMessageState& file,
                                 std::string module_label, std::string display_path)
    : run_states_(run_states), file_(file), module_label_(std::move(module_label)),
      init_stripped_label_(strip_init_suffix(module_label_)),
      display_path_(std::move(display_path)) {}

void FileMessageSink::accept(MsgIndex i, std::string_view module, std::string_view path,
                             std::string_view text, std::uint32_t line, std::int64_t column) {
    count_message_category(result_.counts, message_def(i).msgid);
    result_.messages.add(module, path, text, i, line, column);
}

void FileMessageSink::add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                                       std::string_view text) {
    if (!is_message_enabled_at(run_states_, file_, msg, line)) {
        record_suppressed_message(suppressed_, file_, msg, line);
        return;
    }
    accept(msg, module_label_, display_path_, text, line, column);
}

void FileMessageSink::keep(MsgIndex msg, std::uint32_t line, std::int64_t column,
                           std::string_view text) {
    accept(msg, module_label_, display_path_, text, line, column);
}

void FileMessageSink::message_sink(MessageRecord record, const ModuleGraph& graph, ModId current,
                                   std::string_view path_prefix) {
    const MsgIndex i = record.msg;
    if (!is_message_enabled_at(run_states_, file_, i, record.line)) {
        record_suppressed_message(suppressed_, file_, i, record.line);
        return;
    }
    if (record.module && *record.module != current) {
        Rc<GraphModule> other = module_by_id(graph, *record.module);
        accept(i, other->name, strip_prefix_once(other->path, path_prefix), record.text,
               record.line, record.column);
        return;
    }
    const std::string& label = record.module_label == 1 ? module_label_ : init_stripped_label_;
    accept(i, label, display_path_, record.text, record.line, record.column);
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

namespace {

bool takes_state(std::string_view action) {
    return action == "enable" || action == "disable" || action == "disable-next" ||
           action == "enable-msg" || action == "disable-msg";
}

void warn_unimplemented_enable(std::string_view name, MsgIndex i) {
    const MessageDef& def = message_def(i);
    if (def.kept_in_errors_only != 0 || is_emitted_message(i))
        return;
    std::string line = "vexorin: warning: inline 'enable=" + std::string(name) +
                       "' names unimplemented message " + std::string(def.msgid) + " (" +
                       std::string(def.symbol) + ") \u2014 it cannot be emitted\n";
    std::fputs(line.c_str(), stderr);
}

struct PragmaScan {
    FileMessageState& file;
    FileMessageSink& sink;
    PragmaLines& pragma_lines;
    std::uint32_t comment_line = 0;
    std::uint32_t l_start = 0;

    void skip_file_messages(std::string_view deprecated) {
        if (!deprecated.empty())
            sink.add_line_message(msg::I0022, comment_line, 0,
                                  message_text(msg::I0022, {deprecated, "skip-file"}));
        sink.add_line_message(msg::I0013, comment_line, 0, message_text(msg::I0013));
    }

    // One message name of a pragma; false when it skips the file.
    bool apply_name(std::string_view written, std::string_view acting, const std::string& name) {
        if (written == "enable" || written == "disable" || written == "disable-next")
            pragma_lines[name] = comment_line;
        if (written == "disable" && name == "all") {
            skip_file_messages("disable=all");
            return false;
        }
        const bool enabling = acting == "enable";
        MessageSpecResult r = expand_message_spec(name, enabling);
        auto* found = std::get_if<SpecFound>(&r);
        if (!found) {
            MessageNameProblem problem = message_name_problem(written, name, r);
            sink.add_line_message(problem.msg, comment_line, 0, problem.text);
            return true;
        }
        const bool next = acting == "disable-next";
        const std::uint32_t line = next ? l_start + 1 : l_start;
        for (MsgIndex i : found->messages) {
            if (enabling)
                warn_unimplemented_enable(name, i);
            apply_pragma_state(file, i, line, enabling, next);
            const MessageDef& def = message_def(i);
            if (!enabling && def.symbol != "locally-disabled")
                sink.add_line_message(msg::I0011, line, 0,
                                      message_text(msg::I0011, {def.symbol, def.msgid}));
        }
        return true;
    }

    // One comment's pragmas; false when they skip the file.
    bool apply(const PragmaParse& parse) {
        for (const Pragma& p : parse.pragmas) {
            std::string_view acting = p.action;
            if (p.action == "skip-file") {
                skip_file_messages({});
                return false;
            }
            if (p.action == "disable-all") {
                skip_file_messages("disable-all");
                return false;
            }
            if (p.action == "enable-msg" || p.action == "disable-msg") {
                acting = p.action == "enable-msg" ? "enable" : "disable";
                sink.add_line_message(msg::I0022, comment_line, 0,
                                      message_text(msg::I0022, {p.action, acting}));
            }
            if (!takes_state(p.action))
                continue;
            for (const std::string& name : p.messages)
                if (!apply_name(p.action, acting, name))
                    return false;
        }
        if (parse.error) {
            const bool unrecognized = parse.error->kind == PragmaError::UnrecognizedOption;
            const MsgIndex id = unrecognized ? msg::E0011 : msg::I0010;
            sink.add_line_message(id, comment_line, 0, message_text(id, {parse.error->token}));
        }
        return true;
    }
};

} // namespace

bool scan_pragmas(const ParsedFile& parsed, FileMessageState& file, FileMessageSink& sink,
                  PragmaLines& pragma_lines) {
    PragmaScan scan{file, sink, pragma_lines};
    for (const PragmaComment& comment : parsed.comments) {
        std::string_view text = std::string_view(parsed.comment_text)
                                    .substr(comment.start, comment.end - comment.start);
        std::optional<PragmaMatch> match = find_pragma(text);
        if (!match)
            continue;
        scan.comment_line = comment.line;
        scan.l_start = comment.from_line;
        if (!scan.apply(parse_pragma(match->value)))
            return false;
    }
    return true;
}

void add_suppression_report(FileMessageSink& sink) {
    struct Entry {
        MsgIndex msg;
        std::uint32_t line;
        std::string text;
    };
    // Their suppressions are never reported useless: they are judged past the file.
    static constexpr MsgIndex kNoUselessReport[] = {msg::R0401, msg::R0801};
    const FileMessageState& file = sink.file();
    SuppressedMessages& suppressed = sink.suppressed();
    std::vector<Entry> entries;
    for (const auto& [i, list] : file.raw_states) {
        const MessageDef& def = message_def(i);
        if (std::find(std::begin(kNoUselessReport), std::end(kNoUselessReport), i) !=
            std::end(kNoUselessReport))
            continue;
        for (const auto& [line, enabled] : list)
            if (!enabled && !suppressed.contains({i, line}))
                entries.push_back(
                    {msg::I0021, line,
                     message_text(msg::I0021, {"'" + std::string(def.symbol) + "'"})});
    }
    for (const auto& [key, lines] : suppressed) {
        const MessageDef& def = message_def(key.first);
        std::string symbol = "'" + std::string(def.symbol) + "'";
        std::string origin = std::to_string(key.second);
        for (std::uint32_t line : lines)
            entries.push_back({msg::I0020, line, message_text(msg::I0020, {symbol, origin})});
    }
    for (const Entry& e : entries)
        sink.add_line_message(e.msg, e.line, 0, e.text);
}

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

// The parse phase's messages of the file, replayed in their fixed order.
void replay_parse_phase(const ParsedFile& parsed, bool unicode_enabled, CheckerSet& checkers,
                        const PragmaLines& pragma_lines, FileMessageSink& sink) {
    if (unicode_enabled)
        for (const UnicodeFinding& f : parsed.unicode_findings)
            sink.add_line_message(f.msg, f.line, f.column, message_text(f.msg));
    for (const RawMessage& m : parsed.format_messages) {
        if (m.suppression) {
            sink.note_ignored_message(m.msg, m.line);
            continue;
        }
        std::uint32_t line = m.line;
        if (m.msg == msg::C0302) {
            const MessageDef& def = message_def(msg::C0302);
            auto by_id = pragma_lines.find(def.msgid);
            auto by_symbol = pragma_lines.find(def.symbol);
            if (by_id != pragma_lines.end() && by_id->second != 0)
                line = by_id->second;
            else if (by_symbol != pragma_lines.end())
                line = std::max<std::uint32_t>(by_symbol->second, 1);
            else
                line = 1;
        }
        sink.add_line_message(m.msg, line, m.column, m.text);
    }
    for (const FixmeNote& note : parsed.fixme_notes)
        sink.add_line_message(msg::W0511, note.line, note.column, note.text);
    // No elif position of an earlier file may reach this file's walk, also when that
    // file was not built and so not walked.
    auto& elifs = checkers.refactoring.elif_positions;
    elifs.clear();
    elifs.insert(elifs.end(), parsed.refactoring_facts.elif_positions.begin(),
                 parsed.refactoring_facts.elif_positions.end());
    for (std::uint32_t line : parsed.refactoring_facts.trailing_comma_lines)
        sink.add_line_message(msg::R1707, line, 0, message_text(msg::R1707));
    for (const RawMessage& m : parsed.string_messages)
        sink.add_line_message(m.msg, m.line, m.column, m.text);
}

// The file's lines for duplicate-code detection, kept where R0801 is enabled in it.
// Until phase 1 builds modules, every parsed file counts as built and its parse-phase
// tree (of the same text) stands in for the built module's.
void collect_duplicate_lines(const FileItem& item, const ParsedFile& parsed,
                             const CheckerGates& gates, const FileMessageSink& sink,
                             CheckerSet& checkers) {
    if (!gates.is_open(Gate::DuplicateCode) || !parsed.similarity)
        return;
    const MsgIndex r0801 = msg::R0801;
    const std::string& text = parsed.similarity->own ? *parsed.similarity->own : parsed.text;
    build_stripped_lines(
        checkers.line_sets, item.name, split_lines_keepends(text), import_line_ranges(*parsed.tree),
        signature_line_set(*parsed.tree), [&](std::uint32_t line) {
            return is_message_enabled_at(sink.run_states(), sink.file(), r0801, line);
        });
}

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
    graph.loading.suppress_messages = false;
    CheckerCallbacks cb = checker_callbacks(sink, graph, mod_id, path_prefix, oracle);
    walk_module(checkers, graph, mod_id, gates, cb, abort, parsed.string_tokens);
    // An aborted walk never reaches the leave-Module hook that empties this state.
    checkers.refactoring.clear();
    if (graph.loading.suppress_messages) {
        abort = true;
        graph.loading.suppress_messages = false;
    }
    return abort;
}

// VEXORIN_PERFILE_WIPES: the wipes of all engines so far, as each file starts.
void report_wipes_so_far(const std::string& display_path) {
    static const bool enabled = debug_switches().on(DebugSwitch::PerFileWipes);
    if (enabled)
        std::fprintf(stderr, "PFW_START %s wipes=%llu\n", display_path.c_str(),
                     static_cast<unsigned long long>(wipe_count()));
}

} // namespace

FileResult check_file(const FileItem& item, const ParsedFile& parsed, const RunStates& run_states,
                      std::string_view path_prefix, bool unicode_enabled, const CheckerGates& gates,
                      ModuleGraph& graph, std::optional<ModId> mod_id, CheckerSet& checkers,
                      SyntaxOracle& oracle, PragmaLines& pragma_lines) {
    FileMessageState file(*parsed.tree);
    FileMessageSink sink(run_states, file, item.name, strip_prefix_once(parsed.path, path_prefix));
    report_wipes_so_far(strip_prefix_once(parsed.path, path_prefix));
    if (!scan_pragmas(parsed, file, sink, pragma_lines)) {
        sink.result().messages.shrink_to_fit();
        return std::move(sink.result());
    }
    replay_parse_phase(parsed, unicode_enabled, checkers, pragma_lines, sink);
    collect_duplicate_lines(item, parsed, gates, sink, checkers);
    if (!mod_id)
        mod_id = register_parsed_module(graph, item, parsed);
    const bool abort =
        walk_file(parsed, path_prefix, gates, graph, *mod_id, checkers, oracle, sink);
    FileResult& result = sink.result();
    result.statements = count_statements(*parsed.tree);
    if (abort) {
        MsgIndex f0002 = msg::F0002;
        if (!run_states.holds(f0002) || run_states.is_enabled(f0002))
            sink.keep(msg::F0002, 1, 0, write_crash_report(parsed.path));
    } else {
        add_suppression_report(sink);
    }
    result.primary = 1;
    result.messages.shrink_to_fit();
    return std::move(result);
}

} // namespace vexorin
