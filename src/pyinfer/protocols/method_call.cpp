/*
 * Builds the call site under which a user method is inferred, turning each argument value into a
 * positional slot. method_call_context works on a context newly bound to the receiver, while
 * install_call_site overwrites the call site of the given context in place, so that context must
 * not be empty.
 */
#include "pyinfer/protocols/method_call.h"

#include "pyinfer/getattr/calls.h"

namespace vexorin {

void install_call_site(ModuleGraph& graph, const ContextRef& ctx, std::vector<Value> args,
                       std::optional<Value> callee) {
    std::vector<Definition> slots;
    slots.reserve(args.size());
    for (Value& v : args)
        slots.push_back(Definition::value(std::move(v)));
    Rc<CallContext> call = new_call_context(graph, std::move(slots), {}, std::move(callee));
    *ctx->call_context.write() = std::move(call);
}

ContextRef method_call_context(ModuleGraph& graph, const ContextRef& ctx, Value receiver,
                               std::vector<Value> args, std::optional<Value> callee) {
    ContextRef bound = context_with_bound_value(ctx, std::move(receiver));
    install_call_site(graph, bound, std::move(args), std::move(callee));
    return bound;
}

} // namespace vexorin
