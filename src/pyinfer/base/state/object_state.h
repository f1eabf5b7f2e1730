// What inference has learnt about objects beyond their trees: the attributes
// assigned on instances and functions, the synthetic property accessors and
// `cache_clear` method, what calls of functions give, and the scope a synthetic
// node belongs to.  Entries only grow; no cache wipe touches them.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/compact_ordered_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

using AttributeNames = CompactOrderedMap<SymId, std::vector<GNode>>;
using AttributeTable = std::unordered_map<GNode, AttributeNames, FxHash>;
using InstanceAttributeTable =
    std::unordered_map<std::pair<GNode, std::uint64_t>, AttributeNames, FxHash>;

struct ObjectModel {
    // Attributes assigned on the instances of a class (or on a function object),
    // and on single instances of the synthetic callable classes.
    BorrowCell<AttributeTable> instance_attributes{"instance_attributes"};
    BorrowCell<InstanceAttributeTable> instance_id_attributes{"instance_id_attributes"};
    // The generators that calls of partial functions made, by the serial of each
    // generator's shared context, holding that context: their dump text names the
    // partial, not the function.
    BorrowCell<std::unordered_map<std::uint64_t, Rc<InferenceContext>>> partial_call_generators{
        "partial_call_generators"};
    // Synthetic property accessor functions -> (the function they stand for, 1 for
    // an "fget" accessor, 2 for an "fset" one).
    BorrowCell<std::unordered_map<GNode, std::pair<GNode, std::uint64_t>, FxHash>>
        property_accessors{"property_accessors"};
    // Function -> the expression whose value a call of the function gives.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> call_results{"call_results"};
    // The one synthetic `cache_clear` method of the functions wrapped by
    // `lru_cache`, made on first use.
    BorrowCell<std::optional<GNode>> cache_clear_memo{"cache_clear_memo"};
    // The scope a synthetic node counts as belonging to.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> synthetic_scopes{"synthetic_scopes"};
};

} // namespace vexorin
