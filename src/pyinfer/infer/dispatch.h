// The per-kind rules of inference: what `infer_node` runs for a node when no tip
// answered and the result cache had nothing, and what the f-string rules run
// directly for the parts of a `JoinedStr`.
#pragma once

#include <cstdint>
#include <optional>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// A value bound to the node first; else the rule of the node's kind.
InferOutcome infer_by_kind(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                           ValueConsumer consumer);

// The value bound to a node (the per-kind rules answer it first); the bound value
// `infer_node` hands out directly (a node marked so); the node a node stands for.
std::optional<Value> value_bound_to_node(const ModuleGraph& graph, GNode node);
std::optional<Value> directly_answered_value(const ModuleGraph& graph, GNode node);
std::optional<GNode> redirect_target(const ModuleGraph& graph, GNode node);

// The signature every per-kind rule has.
using KindRule = InferOutcome (*)(ModuleGraph&, ModId, NodeId, const ContextRef&, ValueConsumer);

// Runs `rule` in the guarded form: the (node, lookup name) path guard, the identity
// filter, and the nothing-inferred rule over what reached the consumer.
InferOutcome infer_guarded(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                           ValueConsumer consumer, KindRule rule);

// A rule's outcome as its caller sees it: Done with nothing seen, and Recursion
// with nothing seen, become Raised(Inference).
InferOutcome nothing_inferred_rule(InferOutcome outcome, bool seen);

// The identity a rule run filters values by: a node (a NodeRef, or an Instance of
// that class), the one Uninferable, a shared record, an exception instance's id, or
// a bound method with its receiver record.  Some kinds have none and always pass.
struct ValueIdentityKey {
    std::uint8_t form = 0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(ValueIdentityKey, ValueIdentityKey) = default;
};
std::optional<ValueIdentityKey> value_identity_key(const Value& v);

// Sets `seen` and hands the value on.
struct ForwardValueNotingSeen {
    bool& seen;
    ValueConsumer inner;
    Flow operator()(Value v) {
        seen = true;
        return inner(std::move(v));
    }
};

} // namespace vexorin
