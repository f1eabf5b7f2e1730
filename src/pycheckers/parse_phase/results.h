// The parse phase's one contract with the driver: what the checkers that read a file's
// bytes, lines and tokens find, made while the file is parsed (scan), handed to the
// file's messages when it is checked (replay), and freed once it is (release).  A
// checker of this kind is added here alone; the driver knows none of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/messages/line_sink.h"
#include "pycheckers/messages/pragma.h"
#include "pycheckers/messages/raw_message.h"
#include "pycheckers/parse_phase/notes.h"
#include "pycheckers/parse_phase/string_escapes.h"
#include "pycheckers/parse_phase/trailing_comma.h"
#include "pycheckers/parse_phase/unicode.h"

namespace vexorin {

struct TokenStream;

// Which of the byte, line and token checkers run; fixed for the run.
struct ParsePhaseFlags {
    bool unicode_enabled = false;
    bool format_gate = false;
    bool fixme_enabled = false;
    bool refactoring_gate = false;
    bool trailing_comma_gate = false;
    bool duplicates_enabled = false; // the duplicate-code checker keeps the file's text
    bool string_checks_enabled = false;

    // Whether a checker reads the file's text with its line breaks as written and its
    // tokens.
    bool reads_tokens() const {
        return format_gate || fixme_enabled || refactoring_gate || string_checks_enabled;
    }
    // Whether a checker reads the file's text with its line breaks as written.
    bool reads_text() const { return reads_tokens() || duplicates_enabled; }
};

struct ParsePhaseResults {
    std::vector<UnicodeFinding> unicode_findings;
    std::vector<RawMessage> format_messages;
    std::vector<FixmeNote> fixme_notes;
    RefactoringTokenFacts refactoring_facts; // the elif positions are read by the walk
    std::vector<RawMessage> string_messages;
    StringTokenMap string_tokens; // read by the walk
    // What duplicate-code detection splits into lines when the file is checked, when
    // that checker is on: the file's text with its line breaks as written (empty when
    // it does not decode).
    std::optional<std::string> duplicate_text;

    // Runs the checkers `flags` turn on: the Unicode checker over the file's bytes, the
    // others over `text`, the file's text with its line breaks as written, and its
    // `tokens` (needed only when `flags.reads_tokens()`); those do not run when `text`
    // is null (it does not decode).
    static ParsePhaseResults scan(std::string_view bytes, const std::string* text,
                                  const TokenStream* tokens, const ParsePhaseFlags& flags);
    // Adds the findings to the file's messages in their fixed order; the module-length
    // message goes to the line `pragma_lines` gives it.
    void replay(LineMessageSink& sink, const PragmaLines& pragma_lines) const;
    // Frees every finding, storage included.
    void release();
};

} // namespace vexorin
