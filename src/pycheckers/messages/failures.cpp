#include "pycheckers/messages/failures.h"

#include <utility>

#include "pycheckers/messages/msgtext.h"

namespace vexorin {
namespace {

constexpr std::string_view kParseFailureStart = "Parsing failed: '";
constexpr std::string_view kParseFailureEnd = "'";

FileFailure parse_error(std::string_view text) {
    return FileFailure{msg::parse_error, message_text(msg::parse_error, {text})};
}

} // namespace

FileFailure unreadable_file(std::string_view path, std::string_view description) {
    return parse_error("Unable to load file " + std::string(path) + ":\n" +
                       std::string(description));
}

FileFailure undecodable_file(std::string_view path) {
    return parse_error("Wrong or no encoding specified for " + std::string(path) + ".");
}

FileFailure unparsable_source(std::string_view problem) {
    return FileFailure{msg::syntax_error,
                       message_text(msg::syntax_error, {parse_failure_text(problem)})};
}

FileFailure oracle_syntax_error(std::string text, std::int64_t line, std::int64_t column) {
    return FileFailure{msg::syntax_error, std::move(text), line == 0 ? 1 : line, column};
}

FileFailure oracle_load_error(std::string_view problem) {
    return parse_error(problem);
}

std::optional<FileFailure> tokenize_error(const RunStates& states, std::string text,
                                          std::int64_t line, std::int64_t column) {
    if (!states.is_enabled(msg::syntax_error))
        return std::nullopt;
    return FileFailure{msg::syntax_error, std::move(text), line == 0 ? 1 : line, column};
}

FileFailure failed_check(std::string crash_notice) {
    return FileFailure{msg::nimbrel_error, std::move(crash_notice)};
}

// A run that holds no setting for the message still reports; only an explicit disable gives false.
bool reports_failed_check(const RunStates& states) {
    return !states.holds(msg::nimbrel_error) || states.is_enabled(msg::nimbrel_error);
}

std::string failed_check_notice(std::string_view path, std::string_view report_path) {
    std::string p(path);
    return message_text(msg::nimbrel_error,
                        {p, "Fatal error while checking '" + p +
                                "'. Please open an issue in our bug tracker so we address this. "
                                "There is a pre-filled template that you can use in '" +
                                std::string(report_path) + "'."});
}

std::string parse_failure_text(std::string_view problem) {
    return std::string(kParseFailureStart) + std::string(problem) + std::string(kParseFailureEnd);
}

std::optional<std::string_view> parse_failure_problem(std::string_view text) {
    // The length test keeps one quote from serving as both the prefix's end and the suffix: the
    // bare 17-character prefix passes both other tests but is refused, as 18 are needed. "Parsing
    // failed: 'x'" gives "x".
    if (text.size() < kParseFailureStart.size() + kParseFailureEnd.size() ||
        !text.starts_with(kParseFailureStart) || !text.ends_with(kParseFailureEnd))
        return std::nullopt;
    // The result is a view into `text`, so it must not outlive the caller's buffer.
    return text.substr(kParseFailureStart.size(),
                       text.size() - kParseFailureStart.size() - kParseFailureEnd.size());
}

std::string unrecognized_option_text(std::string_view option) {
    return message_text(msg::unrecognized_option, {option});
}

} // namespace vexorin
