// The answer of building or importing a module: the module, or why there is none.
// Failures keep their exact text; the loader (loading/loader.h) gives them, and the
// engine remembers failed builds.
#pragma once

#include <string>
#include <variant>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

// The module could not be found or built.
struct LoadFailed {
    std::string message;
    bool operator==(const LoadFailed&) const = default;
};
// The file was found but could not be decoded or parsed.
struct LoadSyntaxFailed {
    std::string message;
    std::string path; // absolute
    std::string name;
    bool operator==(const LoadSyntaxFailed&) const = default;
};
// A relative import climbs above the top-level package.
struct LoadTooManyLevels {
    bool operator==(const LoadTooManyLevels&) const = default;
};
// The run screened the file out; the engine's message suppression is on.
struct LoadSkipped {
    bool operator==(const LoadSkipped&) const = default;
};
struct Loaded {
    ModId id;
    bool operator==(const Loaded&) const = default;
};

using LoadOutcome =
    std::variant<LoadFailed, LoadSyntaxFailed, LoadTooManyLevels, LoadSkipped, Loaded>;

} // namespace vexorin
