// Call inference: what a call can return.  A `Call` node infers its callee and
// calls each callee value through `infer_call_of_value`, the one entry through
// which the engine calls any value (functions, classes, methods, `__call__`,
// partial functions); the call being inferred travels in the context as a
// `CallContext`, through which the callee's parameters bind to the arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/base/call_context.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// A new record with the next call id of the engine.
Rc<CallContext> new_call_context(ModuleGraph& graph, std::vector<Definition> args,
                                 std::vector<KeywordArgument> keywords,
                                 std::optional<Value> callee);

// The call site of `Call` node `call` with its arguments as written (a new call
// id); `callee` may be absent.
Rc<CallContext> call_context_of_node(ModuleGraph& graph, GNode call, std::optional<Value> callee);

// The rule of a `Call` node.
InferOutcome infer_call_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                             ValueConsumer consumer);

// Calls `callee`; `caller` is the `Call` node being inferred, absent when a rule
// calls a value it holds.  `ctx` may be empty.
InferOutcome infer_call_of_value(ModuleGraph& graph, const Value& callee,
                                 std::optional<GNode> caller, const ContextRef& ctx,
                                 ValueConsumer consumer);

// `infer_call_of_value` one level deeper; Raised(Recursion) at the depth limit.
InferOutcome infer_call_depth_guarded(ModuleGraph& graph, const Value& callee,
                                      std::optional<GNode> caller, const ContextRef& ctx,
                                      ValueConsumer consumer);

// The function a synthetic property accessor stands for and its role (1 for an
// "fget" accessor, 2 for an "fset" one); none for any other function.
std::optional<std::pair<GNode, std::uint64_t>> property_accessor_entry(const ModuleGraph& graph,
                                                                       GNode function);

// What calling the function (or lambda) `function` returns.
InferOutcome infer_function_call(ModuleGraph& graph, GNode function, std::optional<GNode> caller,
                                 const ContextRef& ctx, ValueConsumer consumer);

// The `return` statements of a function body, nested functions and lambdas not
// entered; empty for anything but a `def`.
std::vector<GNode> collect_return_statements(const ModuleGraph& graph, GNode function);

// The call of a method's function: a builtin `__new__` makes its result from the
// arguments; anything else is a function call.
InferOutcome infer_method_call(ModuleGraph& graph, GNode function, std::optional<GNode> caller,
                               const ContextRef& ctx, ValueConsumer consumer);

// The call of a value that is no function, through its class's `__call__`.
InferOutcome infer_dunder_call(ModuleGraph& graph, const Value& callee, std::optional<GNode> caller,
                               const ContextRef& ctx, ValueConsumer consumer);

// The call of a class: `type(name, bases, namespace)`, a metaclass `__call__`, or
// an instance.
InferOutcome infer_class_call(ModuleGraph& graph, GNode cls, std::optional<GNode> caller,
                              const ContextRef& ctx, ValueConsumer consumer);

// The class that `type.__new__(metaclass, name, bases, namespace)` makes: a value,
// none (no valid call: the caller goes on), or the error of an argument.
struct TypeNewResult {
    std::optional<Value> value;
    std::optional<InferenceErrorKind> error;
};
TypeNewResult build_class_from_type_new(ModuleGraph& graph, GNode call, const ContextRef& ctx);

} // namespace vexorin
