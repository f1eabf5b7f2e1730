#include "pyinfer/snapshot/snapshot_table.h"

namespace vexorin {

std::optional<std::string_view> find_module_snapshot(std::string_view name) {
    // A branch-free-shaped binary search: always the same number of probes.
    std::size_t base = 0;
    std::size_t size = kModuleSnapshotCount;
    while (size > 1) {
        std::size_t half = size / 2;
        std::size_t mid = base + half;
        if (MODULE_SNAPSHOT_TABLE[mid].name <= name)
            base = mid;
        size -= half;
    }
    if (MODULE_SNAPSHOT_TABLE[base].name == name)
        return MODULE_SNAPSHOT_TABLE[base].blob;
    return std::nullopt;
}

} // namespace vexorin
