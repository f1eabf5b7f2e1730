// How the operator and subscript protocols call a user method: the receiver bound
// in a clone of the context, one new call site holding the arguments, and one
// depth level around calls made outside `infer_node`.
#pragma once

#include <optional>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// A clone of `ctx` (a new context when it is empty) bound to `receiver`, whose call
// site passes `args` positionally to `callee` under the engine's next call id.
ContextRef method_call_context(ModuleGraph& graph, const ContextRef& ctx, Value receiver,
                               std::vector<Value> args, std::optional<Value> callee);

// Replaces the call site of `ctx` by a new one passing `args` to `callee`.
void install_call_site(ModuleGraph& graph, const ContextRef& ctx, std::vector<Value> args,
                       std::optional<Value> callee);

// Runs `call` one depth level deeper; false, without running it, at the maximum.
template <class F> bool run_one_level_deeper(ModuleGraph& graph, F&& call);

} // namespace vexorin

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/depth.h"

namespace vexorin {

template <class F> bool run_one_level_deeper(ModuleGraph& graph, F&& call) {
    if (at_max_depth(graph))
        return false;
    const DepthGuard deeper(graph);
    call();
    return true;
}

} // namespace vexorin
