// The exact source segment of a node, read back from its module's file: the enum
// transform writes member classes from it, and a lambda given as a default factory
// is rebuilt from it.  Modules without a file ("<?>", "<synthetic>", "<snapshot>")
// have no segments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;
struct NodePosition;

// A module's file decoded as the module was (BOM, coding declaration), split into
// lines after each LF, CRLF or lone CR, each line keeping its break.
struct ModuleSourceLines {
    std::string text;
    std::vector<std::size_t> starts; // where each line begins in `text`

    std::size_t count() const { return starts.size(); }
    // Line i (0-based) with its break.
    std::string_view line(std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        return std::string_view(text).substr(starts[i], end - starts[i]);
    }
};

// Decoded text split into its lines.
ModuleSourceLines split_module_source(std::string text);

// None when the module has no file or the file cannot be read or decoded.
std::optional<ModuleSourceLines> read_module_source_lines(const ModuleGraph& graph, ModId m);

// The node's segment (columns are UTF-8 byte offsets), without surrounding white
// space; none when the positions fall outside the lines or nothing is left.
std::optional<std::string> node_source_segment(const ModuleSourceLines& source,
                                               const NodePosition& node);

// read_module_source_lines then node_source_segment, reading the file afresh.
std::optional<std::string> node_source_lines(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
