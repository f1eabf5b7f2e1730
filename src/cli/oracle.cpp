/*
 * Asks a Python helper process whether files parse and turns its JSON reply lines into
 * OracleVerdict values. run_syntax_oracle serves a whole batch with a process of its own, writing
 * requests while a second thread reads replies. oracle_verdict_message instead keeps a process in
 * a SyntaxOracle, asks one question at a time and remembers the answers. Both share start_oracle,
 * request_line and parse_oracle_reply, and both pair replies with requests by order alone, one
 * line for one line.
 */
#include "cli/oracle.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/child_text.h"
#include "platform/childproc.h"
#include "platform/env.h"
#include "platform/json_fields.h"
#include "platform/thread.h"
#include "pyast/embedded_data.h"
#include "pycheckers/messages/failures.h"

namespace vexorin {

namespace {

// The reader thread only decodes reply lines.
constexpr std::size_t kReaderStackBytes = std::size_t{1} << 20;

using Json = nlohmann::ordered_json;

constexpr std::string_view kOraclePrefix = "vexorin-syntax-oracle-";

// The oracle running, or why it did not start.
std::variant<std::unique_ptr<Coprocess>, StartFailure> launch_oracle(const std::string& python) {
    std::vector<std::string> args;
    // When VEXORIN_ORACLE is set, its script replaces the embedded one and is the only argument.
    if (auto script = utf8_env("VEXORIN_ORACLE")) {
        args = {*script};
    } else {
        auto path = materialise_script({syntax_oracle_script(), kOraclePrefix});
        if (path.index() != 0)
            return StartFailure{std::get<1>(path)};
        // -I starts Python in isolated mode, where PYTHON* variables, the user's site directory
        // and the script's own directory do not affect imports.
        args = {"-I", std::get<0>(path)};
    }
    auto started = Coprocess::start(python, args);
    if (auto* failure = std::get_if<StartFailure>(&started))
        return *failure;
    return std::make_unique<Coprocess>(std::get<Coprocess>(std::move(started)));
}

// Starts an oracle, printing the start-failure note when it cannot: the advice about
// the interpreter only when there is no interpreter to run.
std::unique_ptr<Coprocess> start_oracle() {
    const std::string python = python_command();
    auto launched = launch_oracle(python);
    if (auto* running = std::get_if<std::unique_ptr<Coprocess>>(&launched))
        return std::move(*running);
    const StartFailure& failure = std::get<StartFailure>(launched);
    std::fprintf(stderr,
                 "vexorin: cannot run the python syntax oracle (%s: %s)%s. Files that fail to "
                 "parse will be reported as nimbrel-error (F0002) instead of exact E0001 "
                 "messages.\n",
                 python.c_str(), failure.text.c_str(),
                 failure.program_missing ? "; install python3 or set VEXORIN_PYTHON" : "");
    return nullptr;
}

// Each request is one JSON object closed by a newline. The "source" key is left out when no source
// is given, which differs from sending an empty source.
std::string request_line(std::string_view path, std::string_view modname,
                         std::optional<std::string_view> source) {
    std::string line = "{\"path\":" + json_bytes_string(path);
    line += ",\"modname\":" + json_bytes_string(modname);
    if (source)
        line += ",\"source\":" + json_bytes_string(*source);
    return line + "}\n";
}

// A reply marked "latin1" carries each string as its bytes, one code point per byte
// (how the oracle sends texts that hold undecodable file-name bytes).
std::string reply_text(const Json& reply, const Json& obj, const char* key) {
    std::string text = json_string_member(obj, key).value_or("");
    if (!json_member_is_true(reply, "latin1"))
        return text;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Code points up to U+00FF take one or two bytes in UTF-8, the lead being C2 or C3. Its
        // two low bits and the six of the next byte restore the original: C3 A9 becomes 0xC0 |
        // 0x29, which is 0xE9.
        if (c >= 0xC0 && i + 1 < text.size()) {
            bytes += static_cast<char>(((c & 0x03) << 6) | (text[i + 1] & 0x3F));
            ++i;
        } else {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

} // namespace

// Gives an empty view if the script is not among the embedded files.
std::string_view syntax_oracle_script() {
    return embedded_file("scripts/syntax_oracle.py").value_or(std::string_view());
}

// Text that is no JSON object, or that has an unknown "kind", becomes OracleLibraryError, so a
// reply line still counts as one verdict and the pairing with requests holds.
OracleVerdict parse_oracle_reply(std::string_view line) {
    // The last argument turns exceptions off: malformed JSON gives a discarded value, so it does
    // not throw on the reader thread.
    Json reply = Json::parse(line, nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        return OracleLibraryError{};
    if (json_member_is_true(reply, "ok")) {
        OracleOk v;
        auto tok = reply.find("tokenize");
        if (tok != reply.end() && tok->is_object()) {
            auto l = json_int64_member(*tok, "line");
            auto c = json_int64_member(*tok, "col");
            // The tokenizer error is taken only if all three fields are present; a partial one is
            // dropped and the reply remains a plain OracleOk.
            if (l && c && json_string_member(*tok, "msg"))
                v.tokenize = TokenizeError{*l, *c, reply_text(reply, *tok, "msg")};
        }
        return v;
    }
    auto kind = json_string_member(reply, "kind");
    if (kind == "parse-error")
        return OracleLoadError{reply_text(reply, reply, "msg")};
    // A missing line becomes 0, while a missing offset stays empty, so the two cases can still be
    // told apart for the offset.
    if (kind == "syntax-error")
        return OracleSyntaxError{json_int64_member(reply, "line").value_or(0),
                                 json_int64_member(reply, "offset"),
                                 reply_text(reply, reply, "msg")};
    return OracleLibraryError{};
}

// The result has one verdict per item, in item order, even when the helper fails to start or stops
// halfway.
std::vector<OracleVerdict> run_syntax_oracle(std::span<const OracleRequest> items) {
    std::vector<OracleVerdict> verdicts;
    if (items.empty())
        return verdicts;
    auto oracle = start_oracle();
    if (!oracle)
        return std::vector<OracleVerdict>(items.size(), OracleLibraryError{});
    // Replies are read while the requests are written, so that neither pipe can
    // fill up and block both sides.
    BigStackThread reader(
        kReaderStackBytes,
        [&] {
            // Until the join only this thread touches `verdicts`, so no lock is needed. It stops
            // at one reply per item or when no further line comes.
            while (verdicts.size() < items.size()) {
                auto line = oracle->output().read_reply_line();
                if (!line)
                    break;
                verdicts.push_back(parse_oracle_reply(*line));
            }
            oracle->close_output();
        },
        "spawn syntax-oracle reader thread");
    for (const auto& item : items) {
        // A failed write ends the sending only; replies to requests already sent are still
        // collected.
        if (!oracle->write_all(request_line(item.path, item.modname, item.source)))
            break;
    }
    // The order matters: closing the input tells the helper that no requests follow, the join
    // waits until the reader is done with the process, and only then is the process closed.
    oracle->close_input();
    reader.join();
    oracle->close();
    if (verdicts.size() < items.size()) {
        std::fprintf(stderr, "vexorin: syntax oracle returned %zu of %zu verdicts\n",
                     verdicts.size(), items.size());
        // Replies arrive in request order, so the gap is at the end: with 3 replies to 5 items,
        // the last two become OracleLibraryError.
        verdicts.resize(items.size(), OracleLibraryError{});
    }
    return verdicts;
}

// Defaulted here, where Coprocess is a complete type, as destroying the one held in `process`
// requires.
SyntaxOracle::SyntaxOracle() = default;
SyntaxOracle::SyntaxOracle(SyntaxOracle&&) noexcept = default;
SyntaxOracle& SyntaxOracle::operator=(SyntaxOracle&&) noexcept = default;
SyntaxOracle::~SyntaxOracle() = default;

// A failed start is final for this SyntaxOracle, so the note on standard error is not repeated. A
// process dropped after a broken exchange leaves start_failed false, and the next call starts a
// new one.
bool ensure_syntax_oracle(SyntaxOracle& oracle) {
    if (oracle.process)
        return true;
    if (oracle.start_failed)
        return false;
    oracle.process = start_oracle();
    oracle.start_failed = !oracle.process;
    return !oracle.start_failed;
}

namespace {

// An empty result covers a helper that did not start, a broken exchange and any verdict other than
// a syntax error.
std::optional<std::string> ask_oracle(SyntaxOracle& oracle, std::string_view path,
                                      std::string_view modname) {
    if (!ensure_syntax_oracle(oracle))
        return std::nullopt;
    // Counted before writing, so a request whose write fails is included.
    ++oracle.requests_sent;
    // The engine keeps no bytes of a module it could not build: the oracle reads it.
    if (!oracle.process->write_all(request_line(path, modname, std::nullopt))) {
        oracle.process.reset();
        return std::nullopt;
    }
    auto line = oracle.process->output().read_reply_line();
    if (!line) {
        // Without its reply the exchange is out of step; a new process keeps a late line from
        // being taken as the answer to the next request.
        oracle.process.reset();
        return std::nullopt;
    }
    auto verdict = parse_oracle_reply(*line);
    auto* err = std::get_if<OracleSyntaxError>(&verdict);
    if (!err)
        return std::nullopt;
    // Copied into a string because the view may refer to err->msg, which ends with `verdict`.
    if (std::optional<std::string_view> problem = parse_failure_problem(err->msg))
        return std::string(*problem);
    return err->msg;
}

} // namespace

std::optional<std::string> oracle_verdict_message(SyntaxOracle& oracle, std::string_view path,
                                                  std::string_view modname) {
    auto key = std::make_pair(std::string(path), std::string(modname));
    if (auto it = oracle.memo.find(key); it != oracle.memo.end())
        return it->second;
    auto answer = ask_oracle(oracle, path, modname);
    // Empty answers are stored as well, so a pair of path and module name is asked about once,
    // even if that exchange failed.
    oracle.memo.emplace(std::move(key), answer);
    return answer;
}

} // namespace vexorin
