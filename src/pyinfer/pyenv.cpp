/*
 * Gathers what is known of the target Python interpreter. probe_python_env takes ready-made JSON
 * from the environment, or else runs the probe script in the interpreter that probe_interpreter
 * picks, checks the reply with is_probe_reply and turns it into a PythonEnv with
 * read_python_env_json. When that fails it prints a note on standard error and returns the
 * fallback, so callers get a usable value in either case.
 */
#include "pyinfer/pyenv.h"

#include <cstdio>
#include <filesystem>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/childproc.h"
#include "platform/env.h"
#include "platform/json_fields.h"
#include "pyast/embedded_data.h"

namespace vexorin {

namespace {

using Json = nlohmann::ordered_json;

// The interpreter the probe runs: $VEXORIN_PYTHON, else the project's
// ".venv-tevlor/bin/python" three directories up, else the default interpreter.
std::string probe_interpreter() {
    if (auto v = utf8_env("VEXORIN_PYTHON"))
        return *v;
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (!ec) {
        // Stops early at the file system root, whose parent is itself. From /w/x/y/z the three
        // steps end at /w, and the candidate is /w/.venv-tevlor/bin/python.
        for (int i = 0; i < 3 && dir.has_parent_path() && dir.parent_path() != dir; ++i)
            dir = dir.parent_path();
        auto candidate = dir / ".venv-tevlor" / "bin" / "python";
        if (std::filesystem::exists(candidate, ec))
            return candidate.string();
    }
    return default_python();
}

// The type must match exactly, so a key holding null counts as absent.
bool member_is(const Json& value, const char* key, Json::value_t type) {
    auto it = value.find(key);
    return it != value.end() && it->type() == type;
}

} // namespace

// Scans in list order, so the first of two equal names wins. The pointer goes into frozen_specs
// and dangles once that vector changes.
const FrozenSpec* PythonEnv::find_frozen(std::string_view name) const {
    for (const auto& f : frozen_specs) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

PythonEnv fallback_python_env() {
    PythonEnv env;
    env.ext_suffixes = {".so"};
    return env;
}

PythonEnv read_python_env_json(const Json& value) {
    PythonEnv env;
    if (!value.is_object())
        return env;
    env.sys_path = json_string_elements(value, "sys_path");
    env.builtin = json_string_elements(value, "builtin");
    env.stdlib = json_string_elements(value, "stdlib");
    env.ext_suffixes = json_string_elements(value, "ext_suffixes");
    env.os_path_file = json_string_member(value, "os_path_file").value_or("");
    if (auto it = value.find("frozen_specs"); it != value.end() && it->is_object()) {
        // The ordered JSON type keeps the keys as they came, which preserves the interpreter's
        // order in frozen_specs.
        for (const auto& [name, file] : it->items()) {
            FrozenSpec spec{name, std::nullopt};
            // Anything but a string, such as null, leaves the file name unset while the module
            // itself is still listed.
            if (file.is_string())
                spec.filename = file.get<std::string>();
            env.frozen_specs.push_back(std::move(spec));
        }
    }
    return env;
}

// Stricter than read_python_env_json, which fills gaps with empty fields. A reply with a gap must
// count as a failed probe, or it would pass for an interpreter with no modules.
bool is_probe_reply(const Json& value) {
    if (!value.is_object() || value.contains("err"))
        return false;
    for (const char* list : {"sys_path", "builtin", "stdlib", "ext_suffixes"})
        if (!member_is(value, list, Json::value_t::array))
            return false;
    return member_is(value, "os_path_file", Json::value_t::string) &&
           member_is(value, "frozen_specs", Json::value_t::object);
}

std::string_view probe_script() {
    return embedded_file("scripts/probe.py").value_or(std::string_view());
}

PythonEnv probe_python_env() {
    if (auto text = utf8_env("VEXORIN_PYENV_JSON")) {
        // With exceptions turned off, bad JSON yields a discarded value, and the probe runs as if
        // the variable were unset. Valid JSON is taken without the is_probe_reply check, so
        // missing keys are simply empty.
        Json value = Json::parse(*text, nullptr, false);
        if (!value.is_discarded())
            return read_python_env_json(value);
    }
    std::string python = probe_interpreter();
    // -P keeps the project directory off the search path while the probe imports
    // the standard library; the script reports the path as a plain -c run has it.
    auto run = run_to_completion(python, {"-P", "-c", std::string(probe_script())});
    if (auto* done = std::get_if<CapturedRun>(&run); done && done->status == 0) {
        Json value = Json::parse(done->out, nullptr, false);
        // Output that is not JSON is rejected here too, since a discarded value is not an object.
        if (is_probe_reply(value))
            return read_python_env_json(value);
    }
    // A program that exists but could not be started gets its own message with the system's
    // reason. A missing one falls through to the last message, which advises installing python3.
    if (auto* failure = std::get_if<StartFailure>(&run); failure && !failure->program_missing) {
        std::fprintf(stderr,
                     "vexorin: cannot probe the python environment (%s could not be started: %s). "
                     "Module resolution is limited to the project root (stdlib/site-packages "
                     "imports unresolved).\n",
                     python.c_str(), failure->text.c_str());
        return fallback_python_env();
    }
    // This note comes in addition to the general message below.
    if (auto* done = std::get_if<CapturedRun>(&run); done && done->over_cap)
        std::fprintf(stderr,
                     "vexorin: %s wrote more than 64 MiB while probing the python environment; "
                     "stopped it\n",
                     python.c_str());
    std::fprintf(stderr,
                 "vexorin: cannot probe the python environment (%s failed to run); install "
                 "python3 or set VEXORIN_PYTHON. Module resolution is limited to the project root "
                 "(stdlib/site-packages imports unresolved).\n",
                 python.c_str());
    return fallback_python_env();
}

} // namespace vexorin
