// What the inference engine knows of the target interpreter: its module search
// path, its built-in, standard-library and frozen modules, its extension suffixes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vexorin {

struct FrozenSpec {
    std::string name;
    std::optional<std::string> filename; // the source file the frozen module records
};

struct PythonEnv {
    std::vector<std::string> sys_path;
    std::vector<std::string> builtin;
    std::vector<std::string> stdlib;
    std::vector<std::string> ext_suffixes;
    std::string os_path_file;
    std::vector<FrozenSpec> frozen_specs; // in the interpreter's order

    // The frozen module of that name, or null.
    const FrozenSpec* find_frozen(std::string_view name) const;
};

// The value used when no probe succeeds: ext_suffixes [".so"], all else empty.
PythonEnv fallback_python_env();

// Reads the six keys of a probe reply; what is missing or of another type is empty.
PythonEnv read_python_env_json(const nlohmann::ordered_json& value);

// Whether a reply of the probe describes an interpreter: an object with the six keys,
// each of the type the engines read, and no error.  Any other reply is a failed probe.
bool is_probe_reply(const nlohmann::ordered_json& value);

// From $VEXORIN_PYENV_JSON when it holds JSON, else by running the probe script;
// the fallback value (with a note on standard error) when the probe fails or its
// reply is not a probe reply.
PythonEnv probe_python_env();

// The text of the probe script.
std::string_view probe_script();

} // namespace vexorin
