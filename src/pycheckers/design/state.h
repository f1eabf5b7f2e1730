// What the design checkers count while a module is walked.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pycheckers/context/checker_cache.h"

namespace vexorin {

// Every counted statement adds to the count of every open function; one running
// total does that in constant time: each open function keeps the total at its
// entry, and its count is 1 (the definition) plus the difference at its leave.
struct DesignCounters {
    std::int64_t statement_total = 0;
    std::vector<std::int64_t> statements; // the total at each open function's entry
    std::vector<std::int64_t> returns;    // per open function, innermost last
    std::unordered_map<NodeKey, std::int64_t, NodeKeyHash> branches; // per scope
};

} // namespace vexorin
