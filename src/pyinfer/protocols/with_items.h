// What the target of a `with` item receives: the results of calling `__enter__`
// on a manager instance, or the first value a `contextlib.contextmanager`
// generator yields.
#pragma once

#include "pyinfer/base/ctx.h"
#include "pyinfer/protocols/unpack.h"

namespace vexorin {

class ModuleGraph;

// The values entering the manager `manager` (the item's context expression) gives.
// An instance whose `__enter__` call is not made (at the depth limit) gives an
// empty list.
AssignedValues with_target_values(ModuleGraph& graph, GNode manager, const ContextRef& ctx);

// The first value the generator function `function` yields, inferred under the
// generator's own context: a bare `yield` anywhere in its body (nested functions
// included) gives None; yields of nested functions are passed over otherwise.
struct YieldedValue {
    std::optional<Value> value;
    InferenceErrorKind error = InferenceErrorKind::Inference; // without a value
};
YieldedValue first_yielded_value(ModuleGraph& graph, GNode function, const ContextRef& ctx);

} // namespace vexorin
