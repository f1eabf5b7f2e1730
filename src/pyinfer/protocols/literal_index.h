// Indexing and slicing of the values inference knows literally: str and bytes
// constants, the elements of list, tuple and set values, and the entries of dicts.
// Python's own rules for negative indexes and slice clamping; a failure kind where
// Python raises (NimbrelIndex for IndexError and KeyError, NimbrelType for a wrong
// index type, NimbrelValue for a zero slice step).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// An element still to infer (a tree node) or a value in hand.
using ValueOrNode = Definition;
using ValueOrNodePair = std::pair<ValueOrNode, ValueOrNode>;

// What value[index] gives: a value, a node whose values are the answer, or why
// there is none.
struct SubscriptResult {
    enum class Form : std::uint8_t { Value, Node, Failure };
    Form form = Form::Failure;
    Value value;
    GNode node;
    InferenceErrorKind error = InferenceErrorKind::Inference;

    static SubscriptResult of_value(Value v) { return {Form::Value, std::move(v), {}, {}}; }
    static SubscriptResult of_node(GNode g) { return {Form::Node, {}, g, {}}; }
    static SubscriptResult failure(InferenceErrorKind k) { return {Form::Failure, {}, {}, k}; }
    // A node element as a node to infer, a value as itself.
    static SubscriptResult of_element(const ValueOrNode& e);
    bool failed() const { return form == Form::Failure; }
};

// One field of a slice: absent, a 64-bit integer, or something else.
struct SliceBound {
    enum class Form : std::uint8_t { Absent, Int, NotInt };
    Form form = Form::Absent;
    std::int64_t value = 0;
};

struct IndexSlice {
    std::optional<std::int64_t> lower, upper, step;
};

// The positions a slice selects in a sequence of `length` items, in order; none
// for a zero step.
std::optional<std::vector<std::int64_t>> slice_positions(const IndexSlice& s, std::int64_t length);

SliceBound slice_bound_value(ModuleGraph& graph, ModId m, std::optional<NodeId> field,
                             const ContextRef& ctx);

// The bounds of a `Slice` node or value; none for any other index.
std::optional<IndexSlice> slice_bounds(ModuleGraph& graph, const Value& index,
                                       const ContextRef& ctx);

SubscriptResult const_subscript(ModuleGraph& graph, const ConstValue& c, const Value& index,
                                const ContextRef& ctx);

SubscriptResult sequence_subscript(ModuleGraph& graph, std::span<const ValueOrNode> elements,
                                   SequenceKind kind, const Value& index, const ContextRef& ctx);

SubscriptResult dict_subscript(ModuleGraph& graph, std::span<const ValueOrNodePair> pairs,
                               const Value& index, const ContextRef& ctx);

// Hands the value of the pair whose key equals the index to `answer`: the consumer
// given the inferred values of one key.
struct MatchDictKey {
    const ModuleGraph& graph;
    const std::optional<ConstValue>& index;
    const ValueOrNode& pair_value;
    std::optional<SubscriptResult>& answer;
    Flow operator()(Value key);
};

// A value element of an inferred container as an element: a node reference stays
// a node to infer, anything else a value.
ValueOrNode element_of_value(const Value& v);

} // namespace vexorin
