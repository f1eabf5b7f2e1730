// What the design checkers count while a module is walked.
#pragma once

#include <cstdint>
#include <vector>

#include "pycheckers/context/checker_cache.h"
#include "pycheckers/context/node_answers.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// Every counted statement adds to the count of every open function; one running
// total does that in constant time: each open function keeps the total at its
// entry, and its count is 1 (the definition) plus the difference at its leave.
struct DesignCounters {
    std::int64_t statement_total = 0;
    std::vector<std::int64_t> statements; // the total at each open function's entry
    std::vector<std::int64_t> returns;    // per open function, innermost last
    // Per function, read as it is left; kept to the end of the run, so that a module
    // walked again counts on from what its functions had.
    NodeCounts branches;
};

} // namespace vexorin
