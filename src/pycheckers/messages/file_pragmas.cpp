#include "pycheckers/messages/file_pragmas.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>

#include "pyast/lexer.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"

namespace vexorin {

namespace {

enum class TokenFact : std::uint8_t { FirstToken, LineEnd, Comment };

// Calls `emit` with each fact of the tokens the pragma scan reads, in order: a comment,
// a line break token, or the first other token of a line.
template <class Emit> void for_each_fact(const std::vector<pylex::LexToken>& tokens, Emit emit) {
    std::uint32_t previous_line = 0;
    bool first = true;
    for (const pylex::LexToken& t : tokens) {
        switch (t.kind) {
        case pylex::TokKind::Comment:
        case pylex::TokKind::TypeComment:
            emit(TokenFact::Comment, t);
            break;
        case pylex::TokKind::Newline:
        case pylex::TokKind::Nl:
            emit(TokenFact::LineEnd, t);
            break;
        default:
            // previous_line is the line of the token just before, whatever its kind, so further
            // tokens on a line emit nothing.
            if (first || t.line != previous_line)
                emit(TokenFact::FirstToken, t);
            break;
        }
        first = false;
        previous_line = t.line;
    }
}

} // namespace

// Only the comments are kept for the run; whether the line before a comment was ended by
// a line break token is settled here, over the facts in order.
std::vector<PragmaComment> pragma_comments(const std::vector<pylex::LexToken>& tokens) {
    std::vector<PragmaComment> out;
    std::uint32_t previous_line = 0;
    // Both start true, and the first change of line copies that starting value, so an unended
    // first line never moves a comment's governed line.
    bool previous_ended = true, current_ended = true;
    for_each_fact(tokens, [&](TokenFact fact, const pylex::LexToken& t) {
        if (previous_line != 0 && t.line != previous_line) {
            previous_ended = current_ended;
            current_ended = false;
        }
        if (fact == TokenFact::LineEnd)
            current_ended = true;
        previous_line = t.line;
        if (fact == TokenFact::Comment)
            out.push_back({t.line, t.start, t.end, previous_ended ? t.line : t.line - 1});
    });
    out.shrink_to_fit();
    return out;
}

std::vector<PragmaComment> pragma_comments(std::string_view text) {
    pylex::LexResult r = pylex::lex(text);
    if (r.error)
        return {};
    return pragma_comments(r.tokens);
}

std::vector<PragmaComment> pragma_candidates(std::string_view text,
                                             const std::vector<PragmaComment>& comments,
                                             std::string& texts) {
    std::vector<PragmaComment> out;
    for (const PragmaComment& c : comments) {
        std::string_view comment = text.substr(c.start, c.end - c.start);
        if (!find_pragma(comment))
            continue;
        PragmaComment kept = c;
        // Offsets count from the start of `texts`, including whatever it held already. From an
        // empty string, kept comments of 20 and 15 bytes get 0 to 20 and 20 to 35; line and
        // from_line stay those of the source.
        kept.start = static_cast<std::uint32_t>(texts.size());
        texts.append(comment);
        kept.end = static_cast<std::uint32_t>(texts.size());
        out.push_back(kept);
    }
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

namespace {

// Actions whose message names are to be applied. Others are passed over without a message;
// skip-file and disable-all have already ended the scan before this test.
bool takes_state(std::string_view action) {
    return action == "enable" || action == "disable" || action == "disable-next" ||
           action == "enable-msg" || action == "disable-msg";
}

// Goes to stderr, not to the sink, once for each message a name expands to. Messages that can be
// emitted, or that are marked as kept in errors-only mode, give no warning.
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
    LineMessageSink& sink;
    PragmaLines& pragma_lines;
    std::uint32_t comment_line = 0;
    std::uint32_t l_start = 0;

    void skip_file_messages(std::string_view deprecated) {
        // An empty `deprecated` stands for the current spelling, which gives the file_ignored
        // message alone.
        if (!deprecated.empty())
            sink.add_line_message(msg::deprecated_pragma, comment_line, 0,
                                  message_text(msg::deprecated_pragma, {deprecated, "skip-file"}));
        sink.add_line_message(msg::file_ignored, comment_line, 0, message_text(msg::file_ignored));
    }

    // One message name of a pragma; false when it skips the file.
    bool apply_name(std::string_view written, std::string_view acting, const std::string& name) {
        if (written == "enable" || written == "disable" || written == "disable-next")
            pragma_lines[name] = comment_line;
        // Tests the action as written: `disable-msg=all` and `disable-next=all` go on to the
        // expansion instead. Names listed before `all` have already been applied and stay so.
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
            // Disabling locally-disabled is not itself announced.
            if (!enabling && def.symbol != "locally-disabled")
                sink.add_line_message(msg::locally_disabled, line, 0,
                                      message_text(msg::locally_disabled, {def.symbol, def.msgid}));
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
            // `acting` takes the plain spelling that decides the effect, while p.action keeps the
            // written one for the records and problem texts.
            if (p.action == "enable-msg" || p.action == "disable-msg") {
                acting = p.action == "enable-msg" ? "enable" : "disable";
                sink.add_line_message(msg::deprecated_pragma, comment_line, 0,
                                      message_text(msg::deprecated_pragma, {p.action, acting}));
            }
            if (!takes_state(p.action))
                continue;
            for (const std::string& name : p.messages)
                if (!apply_name(p.action, acting, name))
                    return false;
        }
        if (parse.error) {
            const bool unrecognized = parse.error->kind == PragmaError::UnrecognizedOption;
            const MsgIndex id =
                unrecognized ? msg::unrecognized_inline_option : msg::bad_inline_option;
            sink.add_line_message(id, comment_line, 0, message_text(id, {parse.error->token}));
        }
        return true;
    }
};

} // namespace

bool scan_pragmas(std::span<const PragmaComment> comments, std::string_view comment_text,
                  FileMessageState& file, LineMessageSink& sink, PragmaLines& pragma_lines) {
    PragmaScan scan{file, sink, pragma_lines};
    for (const PragmaComment& comment : comments) {
        std::string_view text = comment_text.substr(comment.start, comment.end - comment.start);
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

void add_suppression_report(LineMessageSink& sink, const FileMessageState& file,
                            const SuppressedMessages& suppressed) {
    struct Entry {
        MsgIndex msg;
        std::uint32_t line;
        std::string text;
    };
    std::vector<Entry> entries;
    for (const auto& [i, list] : file.raw_states) {
        const MessageDef& def = message_def(i);
        // Their suppressions are never reported useless: they are judged past the file.
        if (def.flags.end_of_run)
            continue;
        for (const auto& [line, enabled] : list)
            if (!enabled && !suppressed.contains({i, line}))
                entries.push_back({msg::useless_suppression, line,
                                   message_text(msg::useless_suppression,
                                                {"'" + std::string(def.symbol) + "'"})});
    }
    for (const auto& [key, lines] : suppressed) {
        const MessageDef& def = message_def(key.first);
        std::string symbol = "'" + std::string(def.symbol) + "'";
        std::string origin = std::to_string(key.second);
        for (std::uint32_t line : lines)
            entries.push_back({msg::suppressed_message, line,
                               message_text(msg::suppressed_message, {symbol, origin})});
    }
    for (const Entry& e : entries)
        sink.add_line_message(e.msg, e.line, 0, e.text);
}

} // namespace vexorin
