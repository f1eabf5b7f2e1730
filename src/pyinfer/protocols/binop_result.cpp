/*
 * Produces the result of one operator try whose method has already been found.
 * binary_operation_result picks the route by receiver: constants are folded, lists and tuples go
 * through sequence_operator, and the rest call the method. The first two routes do not run the
 * method; they compute the result directly and answer NotImplemented where the operand does not
 * fit, so that the protocol can go on to its next try. Sequence results are capped in length, and
 * unknown elements are replaced by a placeholder node when concatenating.
 */
#include "pyinfer/protocols/binop_result.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/constfold.h"
#include "pyinfer/protocols/method_call.h"

namespace vexorin {

namespace {

Value constant_value(ConstValue c) {
    return Value::constant(make_rc<ConstValue>(std::move(c)));
}

OperatorAnswer not_implemented() {
    return ValueList{constant_value(ConstValue::not_implemented())};
}

OperatorAnswer sequence_answer(SequenceKind kind, ValueList elements) {
    return ValueList{Value::sequence(kind, make_rc<ValueList>(std::move(elements)))};
}

// The answer itself is a list or tuple and not Uninferable, so the protocol accepts it as
// conclusive; only its single element is unknown.
OperatorAnswer over_limit(SequenceKind kind) {
    return sequence_answer(kind, ValueList{Value::uninferable()});
}

// Appends the values one element stands for; an error kind when its node raised.
std::optional<InferenceErrorKind> append_element(ModuleGraph& graph, const ValueOrNode& e,
                                                 const ContextRef& ctx, ValueList& out) {
    // Stands in for an unknown element, so that the element keeps its place in the result.
    const GNode placeholder = shared_placeholder_node(graph);
    if (const GNode* g = e.as_node()) {
        ValueList values;
        InferOutcome o = infer_node(graph, g->m, g->n, ctx, CollectValue{values});
        if (is_raised(o))
            return raised_kind(o);
        // An element node with several possible values adds all of them, so the result can be
        // longer than the literal.
        for (Value& v : values)
            out.push_back(v.is_uninferable() ? Value::node_ref(placeholder) : std::move(v));
        return std::nullopt;
    }
    const Value& v = *e.as_value();
    if (v.is_uninferable()) {
        out.push_back(Value::node_ref(placeholder));
        return std::nullopt;
    }
    Value guarded = guard_synthesised_value(graph, v, *ctx);
    out.push_back(guarded.is_uninferable() ? Value::node_ref(placeholder) : std::move(guarded));
    return std::nullopt;
}

OperatorAnswer concatenate(ModuleGraph& graph, SequenceKind kind,
                           const std::vector<ValueOrNode>& left,
                           const std::vector<ValueOrNode>& right, const ContextRef& ctx) {
    // Turns away oversized operands before any element is inferred: 600000 + 600000 elements are
    // over the limit, while exactly 1000000 pass.
    if (left.size() + right.size() > kMaxSequenceResultElements)
        return over_limit(kind);
    ValueList out;
    for (const auto* side : {&left, &right})
        for (const ValueOrNode& e : *side) {
            if (std::optional<InferenceErrorKind> k = append_element(graph, e, ctx, out))
                return *k;
            // Checked again because one element node may have added several values.
            if (out.size() > kMaxSequenceResultElements)
                return over_limit(kind);
        }
    return sequence_answer(kind, std::move(out));
}

// The count of `* n`: bools and small ints as they are.
std::optional<std::int64_t> repetition_count(const ConstValue& c) {
    if (const bool* b = std::get_if<bool>(&c.data))
        return *b ? 1 : 0;
    if (const auto* v = std::get_if<std::int64_t>(&c.data))
        return *v;
    return std::nullopt;
}

OperatorAnswer repeat(ModuleGraph& graph, SequenceKind kind,
                      const std::vector<ValueOrNode>& elements, std::int64_t count,
                      const ContextRef& ctx) {
    // Covers `[x] * 0` and negative counts. It must come before the division below, which needs a
    // nonzero length, and before the count is cast to unsigned.
    if (count < 1 || elements.empty())
        return sequence_answer(kind, {});
    const auto n = static_cast<std::uint64_t>(elements.size());
    // Dividing the limit avoids an overflow in count * n. With 3 elements the quotient is 333333:
    // that count gives 999999 elements and passes, while 333334 is over the limit.
    if (static_cast<std::uint64_t>(count) > kMaxSequenceResultElements / n)
        return over_limit(kind);
    // Each element is resolved once and the outcome is copied `count` times, so repeating does not
    // infer again.
    ValueList resolved;
    for (const ValueOrNode& e : elements) {
        if (const GNode* g = e.as_node()) {
            // A node without a single clear value becomes one Uninferable, unlike in
            // append_element, which adds each value.
            std::optional<Value> only = infer_only_value(graph, *g, ctx);
            resolved.push_back(only ? std::move(*only) : Value::uninferable());
        } else if (!e.as_value()->is_uninferable()) {
            resolved.push_back(*e.as_value());
        }
    }
    ValueList out;
    out.reserve(resolved.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        out.insert(out.end(), resolved.begin(), resolved.end());
    return sequence_answer(kind, std::move(out));
}

OperatorAnswer sequence_operator(ModuleGraph& graph, SequenceKind kind,
                                 const std::vector<ValueOrNode>& elements, BinOpKind op,
                                 bool in_place, const Value& other, const ContextRef& bound,
                                 bool reflected) {
    *bound->bound_value.write() = std::nullopt;
    // For `a += [1]` on a list, this NotImplemented makes the protocol try `__add__` next, and
    // that try builds the concatenation.
    if (in_place)
        return not_implemented();
    if (op == BinOpKind::Add) {
        auto other_seq = sequence_kind_and_elements(graph, other);
        // Both sides must be of the same kind: `[1] + (2,)` answers NotImplemented.
        if (!other_seq || other_seq->first != kind)
            return not_implemented();
        // When reflected, `elements` belongs to the right operand, so the other side's elements
        // must come first.
        return reflected ? concatenate(graph, kind, other_seq->second, elements, bound)
                         : concatenate(graph, kind, elements, other_seq->second, bound);
    }
    if (op == BinOpKind::Mult) {
        std::optional<ConstValue> c = value_constant(graph, other);
        // A count past the 64-bit range cannot be an index: CPython raises.
        if (c && std::holds_alternative<ConstValue::BigInt>(c->data))
            return ValueList{Value::uninferable()};
        std::optional<std::int64_t> count = c ? repetition_count(*c) : std::nullopt;
        if (!count)
            return not_implemented();
        // `reflected` plays no part, since `3 * [x]` and `[x] * 3` are equal.
        return repeat(graph, kind, elements, *count, bound);
    }
    return not_implemented();
}

// Gives at least one value. The outcome of the call is dropped, so an Attribute error raised
// inside the method cannot be mistaken for a missing method by the protocol.
OperatorAnswer call_method(ModuleGraph& graph, const Value& method, const ContextRef& bound) {
    if (!is_call_candidate(graph, method))
        return ValueList{Value::uninferable()};
    ValueList values;
    run_one_level_deeper(graph, [&] {
        infer_call_of_value(graph, method, std::nullopt, bound, CollectValue{values});
    });
    if (values.empty())
        values.push_back(Value::uninferable());
    return values;
}

} // namespace

OperatorAnswer binary_operation_result(ModuleGraph& graph, const Value& receiver, BinOpKind op,
                                       bool in_place, const Value& other, const ContextRef& bound,
                                       const Value& method, bool reflected) {
    if (std::optional<ConstValue> own = value_constant(graph, receiver)) {
        std::optional<ConstValue> operand = value_constant(graph, other);
        // The other operand is no constant, so its own method gets a chance in a later try.
        if (!operand)
            return not_implemented();
        // Restores the source order of the operands: for `10 - 3` tried from the right, `own` is 3
        // and `operand` is 10, and the fold must compute 10 - 3.
        FoldResult folded = reflected ? fold_constant_binop(*operand, op, *own)
                                      : fold_constant_binop(*own, op, *operand);
        return ValueList{folded ? constant_value(std::move(*folded)) : Value::uninferable()};
    }
    // Set values are left out here and go on to the method call.
    if (auto seq = sequence_kind_and_elements(graph, receiver);
        seq && seq->first != SequenceKind::Set)
        return sequence_operator(graph, seq->first, seq->second, op, in_place, other, bound,
                                 reflected);
    return call_method(graph, method, bound);
}

std::optional<std::pair<SequenceKind, std::vector<ValueOrNode>>>
sequence_kind_and_elements(const ModuleGraph& graph, const Value& v) {
    std::vector<ValueOrNode> out;
    if (v.kind() == ValueKind::NodeRef) {
        const NodeKind k = node_kind(graph, v.node());
        if (k != NodeKind::List && k != NodeKind::Tuple)
            return std::nullopt;
        // Elements stay uninferred nodes; concatenate and repeat infer them later in their own
        // context.
        for (NodeId e : graph_node(graph, v.node()).as<nodes::Elts>().elts)
            out.push_back(Definition::node({v.node().m, e}));
        return std::pair{k == NodeKind::List ? SequenceKind::List : SequenceKind::Tuple,
                         std::move(out)};
    }
    if (v.kind() != ValueKind::SequenceValue)
        return std::nullopt;
    for (const Value& e : *v.elements())
        out.push_back(element_of_value(e));
    return std::pair{v.sequence_kind(), std::move(out)};
}

} // namespace vexorin
