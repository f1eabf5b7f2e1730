// The start-up driver: one CPython child process for the whole run that finds and
// reads the configuration file, probes the interpreter, runs init-hooks and loads
// and saves the stats file, one JSON request and reply per line.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/childproc.h"

namespace vexorin {

// The text of the driver script as it is written out (the probe script, then the
// driver's own request loop).
const std::string& startup_driver_script();

// One driver process and its state; the program uses the process-wide one through
// startup_request.  Requests are served one at a time, behind the driver's mutex.
class StartupDriver {
  public:
    explicit StartupDriver(std::string python);
    StartupDriver(const StartupDriver&) = delete;
    StartupDriver& operator=(const StartupDriver&) = delete;
    ~StartupDriver();

    // Sends one request object and returns the decoded reply; none when no reply
    // could be had (driver not startable, dead, or a reply that is not JSON).
    std::optional<nlohmann::ordered_json> request(const nlohmann::ordered_json& req);
    // The same with the request line as written (JSON and "\n").
    std::optional<nlohmann::ordered_json> request_line(std::string_view line);

    // How many interpreters this driver has started so far.
    int starts() const { return starts_; }

  private:
    std::variant<Coprocess, StartFailure> launch() const;

    std::mutex mutex_;
    std::string python_;
    std::unique_ptr<Coprocess> process_; // none while not running
    bool start_failed_ = false;
    int starts_ = 0;
};

// The process-wide driver (started on the first request with python_command()).
std::optional<nlohmann::ordered_json> startup_request(nlohmann::ordered_json request);

// What "discover" says of `cwd`: the configuration file found there, or none.
// When the search could not be made, `failure` says why.
struct DiscoveryReply {
    std::optional<std::string> path;
    std::optional<std::string> failure;
};
DiscoveryReply discover_config_file(std::string_view cwd);

// What "parse" says of a configuration file.
struct ConfigReply {
    enum class Status { NoReply, Error, Parsed };
    Status status = Status::NoReply;     // NoReply also stands for a reply that is not an object
    std::string err;                     // Error: the driver's text
    std::string kind;                    // Error: the exception's class name, when given
    std::vector<std::string> init_hooks; // Parsed: the string elements of "init_hooks"
    // Parsed: the "options" object (option name to list of values), or null when the
    // reply has no such object.
    std::shared_ptr<const nlohmann::ordered_json> options;
};
ConfigReply parse_config_file(std::string_view path);

// Sends "probe" unless $VEXORIN_PYENV_JSON exists, and stores the reply there as
// compact JSON when it is a probe reply.  Whether the variable exists afterwards.
bool publish_probe_reply();

// Runs the init-hooks in the driver: the string elements of "added" on success,
// none when the hooks failed or the driver gave no reply.
std::optional<std::vector<std::string>> run_init_hooks(const std::vector<std::string>& hooks);

// The previous score kept in the stats file at `stats_path`, through "statsload":
// none when there is none or the driver fails.
std::optional<double> load_previous_score(std::string_view stats_path);

// Writes the stats file through "statssave".  `state` is the stats object as one JSON
// object (one key per stats attribute, in order; a set as {"__set__": [...]}).
// None on success, else why the file was not written.
std::optional<std::string> save_stats_file(std::string_view stats_path,
                                           const nlohmann::ordered_json& state);

} // namespace vexorin
