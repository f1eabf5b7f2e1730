// Where an attribute of a class is defined: the class body and the bodies of all
// its ancestors, the implicit class attributes, and, when the class itself is
// asked, what its metaclasses provide and the object-model names no body defines.
// Nothing is inferred that need not be: the answer is definitions to infer.
//
// The metaclass part infers; its results are kept in the engine's bounded
// metaclass attribute cache, keyed by class, name and the caller's context.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/small_set.h"
#include "pyinfer/getattr/attribute_lookup.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;
struct Node;

// `class_context`: the class itself is asked (else an instance of it).  `ctx` may
// be empty; callers without a context share cache entries.
AttributeLookup class_getattr(ModuleGraph& graph, GNode cls, SymId name, const ContextRef& ctx,
                              bool class_context);

// Appends a definition node per recorded definition of `name` in `scope`.
void append_local_definitions(const ModuleGraph& graph, GNode scope, SymId name, Definitions& out);

// The identity under which the metaclass step takes a value for a duplicate.
struct MetaValueKey {
    std::uint8_t kind = 0;
    GNode node;
    std::uint64_t word = 0;
    friend bool operator==(const MetaValueKey&, const MetaValueKey&) = default;
};
struct MetaValueKeyHash {
    std::size_t operator()(const MetaValueKey& k) const;
};
// The identities met so far: a metaclass step meets a handful of values.
using MetaValueSeen = SmallIndexSet<MetaValueKey, 8, MetaValueKeyHash>;

// Appends the value unless one with its identity came before; values without an
// identity (constants, containers and the like) always go in.
void push_unique_value(MetaValueSeen& seen, ValueList& out, Value v);

ValueList node_refs_of_gnodes(std::span<const GNode> nodes);

// The function bound to a reference to the class.
Value bound_method_on_node(GNode cls, GNode function);

// The constant of node `id` when it is a `Const` node.
std::optional<ConstValue> const_payload_of_node(std::span<const Node> nodes, NodeId id);

} // namespace vexorin
