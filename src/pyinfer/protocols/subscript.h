// Subscripts: what value[index] evaluates to.  `infer_subscript_node` pairs every
// value of the subscripted expression with every value of the index (re-inferred
// per subscripted value); `subscript_protocol` answers one pair: literal indexing
// for constants, sequences and dicts, the metaclass `__getitem__` or the class's
// `__class_getitem__` for classes, and a call of `__getitem__` for instances.
#pragma once

#include <optional>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/protocols/literal_index.h"

namespace vexorin {

class ModuleGraph;

// The first Uninferable met (value, index or result) is the last value handed
// over, and the run ends Done; a protocol failure ends it Raised(Inference).
InferOutcome infer_subscript_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer);

// The index is used as given (no `__index__` conversion).
SubscriptResult subscript_protocol(ModuleGraph& graph, const Value& object, const Value& index,
                                   const ContextRef& ctx);

// The definitions of `name` on the class's metaclass: its own body, else its
// ancestors' bodies in walk order; empty without a metaclass.
std::vector<GNode> metaclass_definitions(ModuleGraph& graph, GNode cls, SymId name,
                                         const ContextRef& ctx);

// The int an instance index stands for through its `__index__`; none when no call
// gives one.
std::optional<Value> index_protocol(ModuleGraph& graph, const Value& index);

} // namespace vexorin
