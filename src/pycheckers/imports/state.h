// What the import checkers keep: the current module's module-level imports and
// memos, and the import graph over every module the worker checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tsl/ordered_map.h>

#include "pycheckers/context/checker_cache.h"
#include "pycheckers/imports/frame_imports.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// An import statement of the module being walked whose scope is the module, with
// the name the order checks file it under.
struct ImportRecord {
    GNode statement;
    std::string import_name;
};

// The categories of import order, in the order they must come.
enum class ImportCategory : std::uint8_t { Future, Stdlib, ThirdParty, FirstParty, Local };

// Which module imports which, over every module the worker checks.
struct ImportGraph {
    // Importing module name -> imported module names, unique, in insertion order.
    tsl::ordered_map<std::string, std::vector<std::string>> edges;
    // Edges the cycle search ignores (membership only).
    std::unordered_map<std::string, std::unordered_set<std::string>> excluded_edges;
};

struct ImportsState {
    std::vector<ImportRecord> import_records; // of the current module
    ImportGraph graph;
    std::unordered_map<std::string, ImportCategory> category_memo; // never cleared
    std::optional<GNode> first_non_import;
    // Per module walked: whether a module-level If/Try root holds an import, and the
    // direct-body imports of each frame, in order and by the texts they can match.
    // Emptied when a module starts.
    std::unordered_map<NodeKey, bool, NodeKeyHash> root_holds_import;
    std::unordered_map<NodeId, FrameImports> frame_body_imports;
};

} // namespace vexorin
