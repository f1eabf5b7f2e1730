// Shortcuts into inference that the whole engine shares: the first value of a node
// with its error as one byte, the values of a value already in hand, and a module's
// record.  Each fixes one calling pattern; none adds a rule of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;
struct GraphModule;

// The first value of a node, or none with the error byte: the error kind of a run
// that raised, else 0.  A run that found nothing and one that raised Inference look
// the same here; `infer_first_value` tells them apart.
struct NodeFirstValue {
    std::optional<Value> value;
    std::uint8_t error = 0;
};

// Under `ctx` (shared, so the caller's path set and counter apply), or a new
// context when it is empty; stops the inference after the first value.
NodeFirstValue first_value_of_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx);

// A node reference is inferred under `ctx`; an evaluated object yields the value it
// wraps; any other value yields itself.
InferOutcome infer_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx,
                         ValueConsumer consumer);
// A node definition is inferred, a value definition as above.
InferOutcome infer_value(ModuleGraph& graph, const Definition& d, const ContextRef& ctx,
                         ValueConsumer consumer);

// A new reference to the module's record; the caller may keep it while the module
// table grows.
Rc<GraphModule> module_handle(const ModuleGraph& graph, ModId m);

} // namespace vexorin
