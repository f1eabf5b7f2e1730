// What an engine knows of its environment: the interpreter probe, the module search
// path, the snapshot directory and the depth limit.  Written by the boot, read-only
// afterwards; no cache wipe touches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "pyinfer/pyenv.h"

namespace vexorin {

struct EngineEnvironment {
    PythonEnv probe;
    std::unordered_set<std::string> probe_builtin; // the probe's `builtin` list
    std::unordered_set<std::string> probe_stdlib;  // the probe's `stdlib` list
    std::vector<std::string> search_path;
    std::optional<std::string> snapshot_dir;
    std::uint32_t max_depth = 350;
};

} // namespace vexorin
