// What an assignment target receives, worked out from its binding parent.
//
// For now only the statements that bind a target to their value directly
// (`=`, augmented and annotated assignment, `type` aliases), walrus targets,
// parameters and type parameters are answered; unpacking, loops, `with`, handlers
// and patterns fail with Inference until their protocols stand.
#pragma once

#include <variant>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

using AssignedValues = std::variant<Definitions, InferenceErrorKind>;

// The definitions the target (m, n) is bound to; `ctx` may be empty.
AssignedValues assigned_values_of_target(ModuleGraph& graph, GNode target, const ContextRef& ctx);

} // namespace vexorin
