/*
 * Runs the byte, text and token checkers early, holds what they find, and later passes it on to a
 * message sink. scan fills one ParsePhaseResults according to the flags, and replay reads it
 * without changing it, so the findings last until release. The order of the loops in replay, not
 * the order in which scan ran the checkers, decides the order in which messages reach the sink.
 */
#include "pycheckers/parse_phase/results.h"

#include <utility>

#include "pycheckers/messages/msgtext.h"
#include "pycheckers/parse_phase/format.h"

namespace vexorin {
namespace {

// Frees a field's storage (assigning an empty value can keep the old buffer).
template <class T> void release_field(T& field) {
    T empty{};
    std::swap(field, empty);
}

} // namespace

ParsePhaseResults ParsePhaseResults::scan(std::string_view bytes, const std::string* text,
                                          const TokenStream* tokens, const ParsePhaseFlags& flags) {
    ParsePhaseResults r;
    if (flags.unicode_enabled)
        check_unicode_source(bytes, [&](UnicodeFinding f) { r.unicode_findings.push_back(f); });
    // The optional is set even when the text is null, so a set but empty value means the checker
    // is on and had no text; an unset one means it is off.
    if (flags.duplicates_enabled)
        r.duplicate_text = text ? *text : std::string();
    // What was gathered above is still returned; only the checkers below need both text and
    // tokens.
    if (text == nullptr || tokens == nullptr)
        return r;
    if (flags.format_gate)
        check_raw_format(*text, *tokens, PragmaLines{},
                         [&](RawMessage m) { r.format_messages.push_back(std::move(m)); });
    if (flags.fixme_enabled)
        check_fixme_comments(*text, *tokens,
                             [&](FixmeNote n) { r.fixme_notes.push_back(std::move(n)); });
    // The last argument is just the starting state: an enabling comment can turn the comma check
    // on partway through the file, and elif positions are collected either way.
    if (flags.refactoring_gate)
        r.refactoring_facts = check_trailing_comma_tuple(*tokens, *text, flags.trailing_comma_gate);
    if (flags.string_checks_enabled) {
        StringEscapeResult escapes = check_string_escapes(*text, *tokens);
        r.string_messages = std::move(escapes.messages);
        r.string_tokens = std::move(escapes.tokens);
    }
    return r;
}

void ParsePhaseResults::replay(LineMessageSink& sink, const PragmaLines& pragma_lines) const {
    for (const UnicodeFinding& f : unicode_findings)
        sink.add_line_message(f.msg, f.line, f.column, message_text(f.msg));
    for (const RawMessage& m : format_messages) {
        // A suppressed finding is noted as ignored and must not also be added as a message.
        if (m.suppression) {
            sink.note_ignored_message(m.msg, m.line);
            continue;
        }
        // The scan knew no pragma: the module-length message moves to its pragma's line.
        const std::uint32_t line =
            m.msg == msg::too_many_lines ? too_many_lines_line(pragma_lines) : m.line;
        sink.add_line_message(m.msg, line, m.column, m.text);
    }
    for (const FixmeNote& note : fixme_notes)
        sink.add_line_message(msg::fixme, note.line, note.column, note.text);
    for (std::uint32_t line : refactoring_facts.trailing_comma_lines)
        sink.add_line_message(msg::trailing_comma_tuple, line, 0,
                              message_text(msg::trailing_comma_tuple));
    for (const RawMessage& m : string_messages)
        sink.add_line_message(m.msg, m.line, m.column, m.text);
}

void ParsePhaseResults::release() {
    release_field(unicode_findings);
    release_field(format_messages);
    release_field(fixme_notes);
    release_field(refactoring_facts);
    release_field(string_messages);
    release_field(string_tokens);
    release_field(duplicate_text);
}

} // namespace vexorin
