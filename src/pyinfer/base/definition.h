// What a lookup finds for a name and what a call site passes as an argument: a node
// still to be inferred, or a value ready made.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// One found definition: a node still to be inferred, or a value ready made.
struct Definition {
    std::variant<GNode, Value> item;

    static Definition node(GNode g) { return Definition{g}; }
    static Definition value(Value v) { return Definition{std::move(v)}; }
    const GNode* as_node() const { return std::get_if<GNode>(&item); }
    const Value* as_value() const { return std::get_if<Value>(&item); }
};
using Definitions = std::vector<Definition>;

} // namespace vexorin
