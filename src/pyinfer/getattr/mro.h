// The method resolution order of a class: its C3 linearisation over the bases it
// infers to.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

// The classes in resolution order, the class itself first; or why there is none.
using MroResult = std::variant<std::vector<GNode>, InferenceErrorKind>;

// The base expressions of a `ClassDef`, in source order (keywords are no bases);
// empty for any other node.  No inference.
std::vector<GNode> class_bases(const ModuleGraph& graph, GNode cls);

// `ctx` may be empty (no context); callers outside the linearisation start at depth 0.
MroResult compute_mro(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth);

} // namespace vexorin
