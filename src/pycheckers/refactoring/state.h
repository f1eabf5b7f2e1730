// What the refactoring checkers keep while a module is walked.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

struct RefactoringState {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> elif_positions; // (line, column)
    std::vector<GNode> nested_blocks; // the open group of a function, outermost first
    // Insertion-ordered: erase keeps the order of the rest (never unordered_erase).
    tsl::ordered_map<std::string, std::vector<GNode>> function_returns;
    tsl::ordered_map<std::string, GNode> pending_with_function, pending_with_class,
        pending_with_module;
    std::unordered_set<GNode, FxHash> swap_reported_statements;
    bool can_simplify_boolop = false;

    // Every table emptied: no node of one module may reach another module's walk.
    void clear() {
        elif_positions.clear();
        nested_blocks.clear();
        function_returns.clear();
        pending_with_function.clear();
        pending_with_class.clear();
        pending_with_module.clear();
        swap_reported_statements.clear();
    }
};

} // namespace vexorin
