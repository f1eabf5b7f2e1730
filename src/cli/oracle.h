// The syntax oracle: a CPython child process that says how CPython and the
// reference library fare with a file that the program's own parser rejected.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexorin {

class Coprocess;

struct TokenizeError {
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string msg;
};

struct OracleOk {
    std::optional<TokenizeError> tokenize;
};
struct OracleSyntaxError {
    std::int64_t line = 0;
    std::optional<std::int64_t> offset;
    std::string msg; // the whole E0001 text: "Parsing failed: '...'"
};
struct OracleLoadError {
    std::string msg; // the F0010 argument
};
struct OracleLibraryError {};

using OracleVerdict =
    std::variant<OracleOk, OracleSyntaxError, OracleLoadError, OracleLibraryError>;

struct OracleRequest {
    std::string path;
    std::string modname;
    // The bytes that were parsed, for the verdict to be about them; without them the
    // oracle reads the file at `path`. The path names the file in the verdict's texts
    // either way.
    std::optional<std::string_view> source;
};

// The verdict that one reply line gives.
OracleVerdict parse_oracle_reply(std::string_view line);

// The text of the oracle script.
std::string_view syntax_oracle_script();

// Batch mode: one verdict per request, position for position.  With no request no
// process is started; missing verdicts are library errors.
std::vector<OracleVerdict> run_syntax_oracle(std::span<const OracleRequest> items);

// A phase-2 worker's own oracle, asked one question at a time.
struct SyntaxOracle {
    SyntaxOracle();
    SyntaxOracle(SyntaxOracle&&) noexcept;
    SyntaxOracle& operator=(SyntaxOracle&&) noexcept;
    ~SyntaxOracle();

    std::unique_ptr<Coprocess> process; // none while not running
    bool start_failed = false;
    int requests_sent = 0;
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> memo;
};

// Whether the worker's oracle runs, starting it when it has not failed before.
bool ensure_syntax_oracle(SyntaxOracle& oracle);

// CPython's text of the module's syntax error, without the "Parsing failed: '...'"
// wrapper; none for any other verdict or when no verdict could be had.
std::optional<std::string> oracle_verdict_message(SyntaxOracle& oracle, std::string_view path,
                                                  std::string_view modname);

} // namespace vexorin
