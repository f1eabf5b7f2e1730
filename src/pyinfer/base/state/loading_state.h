// The engine's module finding and loading state: the paths screened out, the
// file-system answers, the finder's and the builder's memos and the trees built
// from texts.  Every table only grows; no cache wipe touches any of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pyast/tree.h"
#include "pyinfer/base/state/found_module.h"
#include "pyinfer/base/state/load_outcome.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ParsedTrees; // the parse phase's trees (loading/loader.h)

using TextSet = std::unordered_set<std::string>; // membership only

struct ModuleLoading {
    BorrowCell<TextSet> skip_paths{"skip_paths"};
    BorrowCell<std::unordered_map<std::string, bool>> is_file_cache{"is_file_cache"};
    BorrowCell<std::unordered_map<std::string, bool>> is_dir_cache{"is_dir_cache"};
    bool suppress_messages = false;
    // The finder's answer per dotted name as asked; failed builds per (absolute
    // path, name as asked).  Both only grow.
    BorrowCell<std::unordered_map<std::string, FindResult>> find_memo{"find_memo"};
    BorrowCell<std::map<std::pair<std::string, std::string>, LoadOutcome>> build_failures{
        "build_failures"};
    // Modules built from a file (or a snapshot, keyed "<snapshot>") whose name was
    // indexed for another module already, per (path, name as asked): a module that
    // imports its own name reaches the other module again without a rebuild.
    BorrowCell<std::map<std::pair<std::string, std::string>, ModId>> unindexed_modules{
        "unindexed_modules"};
    // The trees the run's parse phase built, when the worker hands them over;
    // read-only and outliving the engine.
    const ParsedTrees* parsed_trees = nullptr;
    // The tree of every text built into a module so far, by module name and text (a
    // null tree for a text that does not decode or parse): inference builds the same
    // templates again and again, and a registered tree never changes.  Only grows.
    BorrowCell<std::unordered_map<std::string, SharedTree>> text_trees{"text_trees"};
    // The trees of the synthetic modules that are always the same, by node kind and
    // count (see synthetic.h): many modules share one.  Only grows.
    BorrowCell<std::map<std::pair<NodeKind, std::uint32_t>, SharedTree>> synthetic_trees{
        "synthetic_trees"};
};

} // namespace vexorin
