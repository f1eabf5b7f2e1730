// What the class checkers keep while a module is walked: the open methods' first
// parameters and the members each class reaches through them.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

struct ClassesState {
    // The first positional parameter of each method being walked, innermost last;
    // none for a method without one.
    std::vector<std::optional<SymId>> first_param_stack;
    // Per class: each member read or assigned through a method's first parameter,
    // with the nodes that did so, in the order they were met.
    std::unordered_map<GNode, tsl::ordered_map<SymId, std::vector<GNode>>, FxHash> accessed_members;
};

} // namespace vexorin
