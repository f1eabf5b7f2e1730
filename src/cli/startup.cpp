#include "cli/startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <variant>

#include <nlohmann/json.hpp>

#include "cli/child_text.h"
#include "platform/childproc.h"
#include "platform/json_fields.h"
#include "pyast/embedded_data.h"
#include "pyinfer/pyenv.h"

namespace vexorin {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kDriverPrefix = "vexorin-startup-driver-";

std::string embedded_text(std::string_view path) {
    auto f = embedded_file(path);
    return f ? std::string(*f) : std::string();
}

} // namespace

const std::string& startup_driver_script() {
    static const std::string text =
        embedded_text("scripts/probe.py") + "\n" + embedded_text("scripts/startup_driver.py");
    return text;
}

StartupDriver::StartupDriver(std::string python) : python_(std::move(python)) {}

StartupDriver::~StartupDriver() = default;

std::variant<Coprocess, StartFailure> StartupDriver::launch() const {
    auto path = materialise_script({startup_driver_script(), kDriverPrefix});
    if (path.index() != 0)
        return StartFailure{std::get<1>(path)};
    // Requests go on descriptor 3: an init-hook that reads standard input reads the
    // user's, as it would in the linter's own process.
    return Coprocess::start(python_, {"-I", std::get<0>(path), "--requests-on-3"}, 3);
}

std::optional<Json> StartupDriver::request(const Json& req) {
    return request_line(json_request_line(req));
}

std::optional<Json> StartupDriver::request_line(std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A driver that died since the last request is replaced now, so that this
    // request does not fail on its broken pipe.
    if (process_ && process_->exited())
        process_.reset();
    if (!process_) {
        if (start_failed_)
            return std::nullopt;
        auto started = launch();
        if (auto* failure = std::get_if<StartFailure>(&started)) {
            // A missing interpreter is told by the callers' notes; any other reason
            // only here.
            if (!failure->program_missing)
                std::fprintf(stderr, "vexorin: cannot start the python start-up driver (%s: %s)\n",
                             python_.c_str(), failure->text.c_str());
            start_failed_ = true;
            return std::nullopt;
        }
        process_ = std::make_unique<Coprocess>(std::get<Coprocess>(std::move(started)));
        ++starts_;
    }
    auto forget = [this]() -> std::optional<Json> {
        process_.reset();
        return std::nullopt;
    };
    if (!process_->write_all(line))
        return forget();
    auto reply_line = process_->output().read_reply_line();
    if (!reply_line)
        return forget();
    Json reply = Json::parse(*reply_line, nullptr, false);
    if (reply.is_discarded())
        return std::nullopt;
    return reply;
}

namespace {

StartupDriver& process_driver() {
    // Lives until the process exits; at exit the child sees its input end.
    static StartupDriver* driver = new StartupDriver(python_command());
    return *driver;
}

} // namespace

std::optional<Json> startup_request(Json request) {
    return process_driver().request(request);
}

DiscoveryReply discover_config_file(std::string_view cwd) {
    Json req;
    req["op"] = "discover";
    req["cwd"] = std::string(cwd);
    auto reply = startup_request(std::move(req));
    DiscoveryReply out;
    if (!reply || !reply->is_object())
        out.failure = "the python start-up driver did not answer";
    else if (auto err = json_string_member(*reply, "err"))
        out.failure = *err;
    else
        out.path = json_string_member(*reply, "path");
    return out;
}

ConfigReply parse_config_file(std::string_view path) {
    // The name goes as its bytes, so that one that is not UTF-8 names the same file.
    auto reply = process_driver().request_line(
        "{\"op\":\"parse\",\"path\":" + json_bytes_string(path) + "}\n");
    ConfigReply out;
    if (!reply || !reply->is_object())
        return out;
    if (auto err = json_string_member(*reply, "err")) {
        out.status = ConfigReply::Status::Error;
        out.err = *err;
        out.kind = json_string_member(*reply, "kind").value_or("");
        return out;
    }
    out.status = ConfigReply::Status::Parsed;
    out.init_hooks = json_string_elements(*reply, "init_hooks");
    if (auto it = reply->find("options"); it != reply->end() && it->is_object())
        out.options = std::make_shared<const Json>(*it);
    return out;
}

bool publish_probe_reply() {
    if (std::getenv("VEXORIN_PYENV_JSON"))
        return true;
    auto reply = startup_request(Json{{"op", "probe"}});
    // An error, or a reply without what the engines read, describes no interpreter:
    // the engines then probe it themselves, and tell it when that fails too.
    if (!reply || !is_probe_reply(*reply))
        return false;
    std::string text = reply->dump(-1, ' ', false, Json::error_handler_t::replace);
    return setenv("VEXORIN_PYENV_JSON", text.c_str(), 1) == 0;
}

std::optional<std::vector<std::string>> run_init_hooks(const std::vector<std::string>& hooks) {
    Json req;
    req["op"] = "inithook";
    req["hooks"] = hooks;
    auto reply = startup_request(std::move(req));
    if (!reply || !json_member_is_true(*reply, "ok"))
        return std::nullopt;
    return json_string_elements(*reply, "added");
}

std::optional<double> load_previous_score(std::string_view stats_path) {
    Json req;
    req["op"] = "statsload";
    req["path"] = std::string(stats_path);
    auto reply = startup_request(std::move(req));
    if (!reply || !reply->is_object())
        return std::nullopt;
    if (json_member_is_true(*reply, "unusable"))
        std::fprintf(stderr,
                     "vexorin: the previous score in the stats file %s is not a finite number; "
                     "it is ignored\n",
                     std::string(stats_path).c_str());
    auto it = reply->find("global_note");
    if (it == reply->end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> save_stats_file(std::string_view stats_path, const Json& state) {
    Json req;
    req["op"] = "statssave";
    req["path"] = std::string(stats_path);
    req["state"] = state;
    auto reply = startup_request(std::move(req));
    if (!reply)
        return "the python start-up driver did not answer";
    if (json_member_is_true(*reply, "ok"))
        return std::nullopt;
    return json_string_member(*reply, "err").value_or("the save failed");
}

} // namespace vexorin
