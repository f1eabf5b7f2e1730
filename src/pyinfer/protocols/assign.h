// What an assignment target receives, worked out from its binding parent: the
// node directly above it (an assignment, a loop, a `with` item, an unpacking
// tuple, a parameter list, a handler, a pattern, a type parameter).
//
// Nested unpacking climbs through the enclosing tuples, collecting the element
// positions down to the target, and the statement then takes its value apart
// along that path.
#pragma once

#include <optional>
#include <variant>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/protocols/unpack.h"

namespace vexorin {

class ModuleGraph;

// The definitions the target is bound to at `path` below it (empty: the target
// itself); `ctx` may be empty.
AssignedValues assigned_values_of_target(ModuleGraph& graph, GNode target, const ContextRef& ctx,
                                         std::span<const std::uint32_t> path = {});

// The same, with the binding parent found already.
AssignedValues assigned_values_by_parent(ModuleGraph& graph, GNode parent, GNode target,
                                         const ContextRef& ctx,
                                         std::span<const std::uint32_t> path);

// A target bound by the value of a statement: the value node itself without a
// path, else the values along the path.
AssignedValues statement_value_items(ModuleGraph& graph, GNode value, const ContextRef& ctx,
                                     std::span<const std::uint32_t> path);

// The classes and values an exception handler's type expression stands for, a
// tuple or list taken apart.
using FlattenedValues = std::variant<ValueList, InferenceErrorKind>;
FlattenedValues flatten_inferred_values(ModuleGraph& graph, GNode node);

} // namespace vexorin
