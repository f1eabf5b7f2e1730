// The finder's answer for a dotted name: where its module comes from, or the text of
// the failure.  The finder (loading/finder.h) gives it; the engine memoises it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexorin {

// The values are fixed: the importer dispatches on them.
enum class ModuleFileKind : std::uint8_t {
    CBuiltin = 0,   // in the probe's builtin list; no location
    CExtension = 1, // an extension-module file
    Source = 2,     // a Python source file
    Compiled = 3,   // a byte-code file with no source found for it
    PackageDir = 4, // a package directory (never leaves module_file_search)
    Namespace = 5,  // a namespace package; no location
    Frozen = 6,     // a frozen standard-library module; the probe's file name, if any
};

struct FoundModule {
    std::optional<std::string> location;
    ModuleFileKind kind = ModuleFileKind::Source;
    std::vector<std::string> namespace_dirs; // Namespace only, in search-path order

    bool operator==(const FoundModule&) const = default;
};

// A found module, or the text of the failure ("No module named a.b").
using FindResult = std::variant<FoundModule, std::string>;

} // namespace vexorin
