// The messages about a whole file that the run gives outside the tree walk: a file
// that cannot be read, decoded or parsed, and a file whose check failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgids.h"

namespace vexorin {

struct FileFailure {
    MsgIndex msg;
    std::string text;
    std::int64_t line = 1;
    std::int64_t column = 0;
};

// The file at `path` (absolute) could not be read.
FileFailure unreadable_file(std::string_view path, std::string_view description);
// The file's declared codec is unknown or its bytes do not decode in it.
FileFailure undecodable_file(std::string_view path);
// The source could not be turned into text: `problem` says why.
FileFailure unparsable_source(std::string_view problem);
// The syntax oracle's judgement of a file: its syntax error as the oracle words it
// (line 0 stands for the first), or the oracle's failure to load it.
FileFailure oracle_syntax_error(std::string text, std::int64_t line, std::int64_t column);
FileFailure oracle_load_error(std::string_view problem);
// A tokenizer error of a file that parses: reported only when enabled for the run.
std::optional<FileFailure> tokenize_error(const RunStates& states, std::string text,
                                          std::int64_t line, std::int64_t column);

// The check of the file at `path` failed; `crash_notice` points to its crash report.
FileFailure failed_check(std::string crash_notice);
// Whether the run reports a failed check (a crash report is written for it only then).
bool reports_failed_check(const RunStates& states);
// The notice of a failed check of the file at `path`, its crash report at `report_path`.
std::string failed_check_notice(std::string_view path, std::string_view report_path);

// The wording of a parse failure, and the problem it wraps (none for other texts).
std::string parse_failure_text(std::string_view problem);
std::optional<std::string_view> parse_failure_problem(std::string_view text);

// The words of the usage error about an option the command line does not know.
std::string unrecognized_option_text(std::string_view option);

} // namespace vexorin
