// The object-model attributes of a value (the special attributes every object of
// its kind has), with an optional fall-back to the attributes of its class.
#pragma once

#include <variant>
#include <vector>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// A definition found by a lookup: a node still to be inferred, or a ready value.
using AttributeDefinition = std::variant<GNode, Value>;

// What an attribute lookup found: its definitions in order, or the error.
struct AttributeLookup {
    std::vector<AttributeDefinition> found;
    std::optional<InferenceErrorKind> error;
    bool is_found() const { return !error; }
};

// `ctx` may be empty; with `lookup_class` the value's class is searched as well.
AttributeLookup special_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                  const ContextRef& ctx, bool lookup_class);

} // namespace vexorin
