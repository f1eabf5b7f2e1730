// Argument binding: which values a parameter of a function receives in a given
// call, and what a parameter name holds inside a function body (the call being
// inferred when the function is its callee, else the implicit first argument,
// empty `*args` and `**kwargs`, and defaults).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;
struct CallArguments;
struct Signature;

// The values that `arguments` bind to parameter `name` of `function` (a `def` or a
// lambda); Raised(Inference) when nothing binds.
InferOutcome infer_bound_argument(ModuleGraph& graph, const CallArguments& arguments,
                                  GNode function, SymId name, const ContextRef& ctx,
                                  ValueConsumer consumer);
InferredValues collect_bound_argument(ModuleGraph& graph, const CallArguments& arguments,
                                      GNode function, SymId name, const ContextRef& ctx);

// The values of parameter `name` of the function whose `Arguments` node is
// `arguments`.
InferOutcome infer_parameter(ModuleGraph& graph, GNode arguments, std::optional<SymId> name,
                             const ContextRef& ctx, ValueConsumer consumer);
InferredValues collect_parameter_values(ModuleGraph& graph, GNode arguments,
                                        std::optional<SymId> name, const ContextRef& ctx);

// What parameter `target` (an `AssignName` under `arguments`) is bound to, as an
// assignment target: the call being inferred binds it when its callee is named
// like the function, else its parameter values.  `ctx` may be empty.
InferredValues parameter_target_values(ModuleGraph& graph, GNode target, GNode arguments,
                                       const ContextRef& ctx);

// The rule of an `Arguments` node: the parameter named by the context's lookup name.
InferOutcome infer_arguments_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer);

// The name of an `AssignName` node (a parameter); none for any other node.
std::optional<SymId> assign_name_id(const ModuleGraph& graph, GNode node);

// The default expression of parameter `name`.
std::optional<GNode> parameter_default(const ModuleGraph& graph, const Signature& s, SymId name);

// The position of the first node named `name`.
std::optional<std::size_t> parameter_index(const ModuleGraph& graph,
                                           std::span<const GNode> parameters, SymId name);

// A reference to the frame at or above `node` (the last node of the climb when
// there is none).
Value frame_value_of_node(const ModuleGraph& graph, GNode node);

} // namespace vexorin
