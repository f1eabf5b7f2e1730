// Call inference.  A stand-in until calls are inferred: contexts already carry the
// call being inferred, and calling a value answers as a call node does today.
#pragma once

#include <cstdint>
#include <optional>

#include "pyinfer/graph/ctx.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

class ModuleGraph;

struct CallContext {
    // From the engine's call counter: the identity of the call in result-cache keys.
    std::uint64_t call_id = 0;
};

// Hands each result of calling `callee` to `consumer`.  `caller` is the Call node
// being inferred, absent when a rule calls a value without one; `ctx` may be empty.
InferOutcome infer_call_of_value(ModuleGraph& graph, const Value& callee,
                                 std::optional<GNode> caller, const ContextRef& ctx,
                                 ValueConsumer consumer);

} // namespace vexorin
