// The module snapshots compiled into the program, one per C module of CPython 3.12.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vexorin {

struct ModuleSnapshotEntry {
    std::string_view name; // the module's dotted name
    std::string_view blob; // its snapshot in the binary form
};

inline constexpr std::size_t kModuleSnapshotCount = 103;

// Sorted by name, byte-wise; names are unique.  Generated at build time.
extern const ModuleSnapshotEntry MODULE_SNAPSHOT_TABLE[kModuleSnapshotCount];

// The blob of the module named exactly `name`, or nothing.  The bytes are static.
std::optional<std::string_view> find_module_snapshot(std::string_view name);

} // namespace vexorin
