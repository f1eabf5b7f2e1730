/*
 * Decides what left OP right gives for one pair of operand values. plan_tries reads the two
 * operand classes and lists the tries in order; binary_operator_protocol then runs them one at a
 * time through run_try and hands each result to judge, which settles the answer or lets the next
 * try run. A missing method shows up as an Attribute error and a declined one as NotImplemented,
 * and both move on. When no try settles the matter, the answer is one Uninferable and not an
 * error.
 */
#include "pyinfer/protocols/binop.h"

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/protocols/bases_known.h"
#include "pyinfer/protocols/binop_result.h"
#include "pyinfer/protocols/method_call.h"
#include "pyinfer/protocols/percent_args.h"
#include "pyinfer/protocols/subscript.h"
#include "pyinfer/protocols/value_type.h"

namespace vexorin {

namespace {

// A marker and not a method to look up: run_try tests for it before any lookup.
constexpr std::string_view kUnionTry = "__or_union__";

OperatorAnswer one_uninferable() {
    return ValueList{Value::uninferable()};
}

// Compares qualified names and not nodes, so two nodes with one qualified name count as the same
// type. An unknown type equals nothing, not even another unknown one.
bool same_type(const ModuleGraph& graph, std::optional<GNode> a, std::optional<GNode> b) {
    return a && b && node_qualified_name(graph, *a) == node_qualified_name(graph, *b);
}

// The tries in the order they run; none when the operand classes' relation cannot
// be decided (the protocol then answers one Uninferable without trying anything).
std::optional<std::vector<OperatorTry>> plan_tries(ModuleGraph& graph, const Value& left,
                                                   const Value& right, BinOpKind op,
                                                   bool augmented) {
    const std::optional<GNode> left_type = operand_type(graph, left);
    const std::optional<GNode> right_type = operand_type(graph, right);
    std::vector<OperatorTry> tries;
    auto normal = [&] { tries.push_back({dunder_name(op), op, false, left, right}); };
    auto reflected = [&] {
        tries.push_back({reflected_dunder_name(op), op, false, right, left, true});
    };
    // Goes in first, so that a missing or declining in-place method falls back to the plain tries
    // below.
    if (augmented)
        tries.push_back({inplace_dunder_name(op), op, true, left, right});
    // With equal types the reflected method is not planned at all, as in Python.
    if (same_type(graph, left_type, right_type)) {
        normal();
    } else if (left_type && right_type) {
        // `sub` says that the left class derives from the right one, `sup` the reverse. The last
        // entry of an order does not count, so a right operand whose class is plain `object` gives
        // no `sub`.
        const std::optional<bool> sub = class_in_mro_prefix(graph, *right_type, *left_type);
        const std::optional<bool> sup = class_in_mro_prefix(graph, *left_type, *right_type);
        if (!sub)
            return std::nullopt;
        // The right class is an ancestor of the left one, so only the normal method is tried; an
        // undecided `sup` does not matter here.
        if (*sub) {
            normal();
        } else if (!sup) {
            return std::nullopt;
        } else if (*sup) {
            // The more derived right operand goes first: with `class B(A)`, `A() + B()` tries
            // `__radd__` on the B instance before `__add__` on the A instance.
            reflected();
            normal();
        } else {
            normal();
            reflected();
        }
    } else {
        // At least one class is unknown, so no subclass rule can apply and the plain order is
        // used.
        normal();
        reflected();
    }
    // `|=` builds no union type.
    if (op == BinOpKind::BitOr && !augmented && is_union_operand(graph, left) &&
        is_union_operand(graph, right))
        tries.push_back({kUnionTry, op, false, left, right});
    return tries;
}

// Runs one try up to a raw answer without judging it. Attribute is returned when the receiver's
// class has no such method, which judge takes as leave to go on.
OperatorAnswer run_try(ModuleGraph& graph, const OperatorTry& t, const ContextRef& ctx) {
    if (t.method == kUnionTry)
        return ValueList{Value::union_type()};
    std::optional<std::vector<GNode>> defs =
        dunder_method_lookup(graph, t.receiver, intern_name(graph, t.method));
    if (!defs || defs->empty())
        return InferenceErrorKind::Attribute;
    // Definitions come nearest first, and only the nearest is used.
    const GNode method_node = defs->front();
    ContextRef bound =
        method_call_context(graph, ctx, t.receiver, {t.other}, Value::node_ref(method_node));
    // A str's reflected `%` has a left operand that is no str: nothing to format.
    if (t.op == BinOpKind::Mod && !t.in_place && !t.reflected) {
        const ConstValue* c = value_constant_ptr(graph, t.receiver);
        if (const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr)
            return percent_format_constant(graph, s->utf8, t.other, bound);
    }
    // The outcome of infer_node is not looked at: a failure shows as `method` staying empty, which
    // becomes an Inference error and ends the protocol with one Uninferable.
    std::optional<Value> method;
    infer_node(graph, method_node.m, method_node.n, bound, KeepFirstValue{method});
    if (!method || method->is_uninferable())
        return InferenceErrorKind::Inference;
    return binary_operation_result(graph, t.receiver, t.op, t.in_place, t.other, bound, *method,
                                   t.reflected);
}

bool is_not_implemented(const ModuleGraph& graph, const Value& v) {
    const ConstValue* c = value_constant_ptr(graph, v);
    return c && std::holds_alternative<ConstValue::NotImplementedT>(c->data);
}

// The protocol's answer when the try is conclusive; none to go on.
std::optional<OperatorAnswer> judge(const ModuleGraph& graph, OperatorAnswer result) {
    if (const auto* k = std::get_if<InferenceErrorKind>(&result)) {
        if (*k == InferenceErrorKind::Attribute)
            return std::nullopt;
        // The method exists but its result cannot be worked out, so a later try must not answer in
        // its place.
        if (*k == InferenceErrorKind::Inference || *k == InferenceErrorKind::NameError)
            return one_uninferable();
        return result;
    }
    const ValueList& values = std::get<ValueList>(result);
    std::size_t not_implemented = 0;
    // One Uninferable among the values spoils the whole list.
    for (const Value& v : values) {
        if (v.is_uninferable())
            return one_uninferable();
        not_implemented += is_not_implemented(graph, v);
    }
    // An empty list is conclusive and is returned as it is; without the test for empty, 0 == 0
    // would pass it on to the next try.
    if (!values.empty() && not_implemented == values.size())
        return std::nullopt;
    // Some values decline and others do not: {NotImplemented, 3} gives one Uninferable, while {3,
    // 4} would be returned unchanged.
    if (not_implemented != 0)
        return one_uninferable();
    return result;
}

// The class's own body comes before its ancestors, which is what lets run_try take the front entry
// as the nearest definition.
std::vector<GNode> instance_dunder_definitions(ModuleGraph& graph, GNode cls, SymId name) {
    std::vector<GNode> out = local_name_definitions(graph, cls, name);
    trace_node(graph, "ANC", cls);
    std::vector<GNode> ancestors;
    walk_ancestors(graph, cls, true, new_inference_context(graph), 0, CollectGNode{ancestors});
    for (GNode a : ancestors)
        for (GNode d : local_name_definitions(graph, a, name))
            out.push_back(d);
    return out;
}

bool is_literal_node_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && is_literal_value_node(graph, v.node());
}

} // namespace

OperatorAnswer binary_operator_protocol(ModuleGraph& graph, const Value& left, const Value& right,
                                        BinOpKind op, const ContextRef& ctx, bool augmented) {
    std::optional<std::vector<OperatorTry>> tries = plan_tries(graph, left, right, op, augmented);
    if (!tries)
        return one_uninferable();
    for (const OperatorTry& t : *tries)
        if (std::optional<OperatorAnswer> answer = judge(graph, run_try(graph, t, ctx)))
            return std::move(*answer);
    return one_uninferable();
}

std::optional<bool> class_in_mro_prefix(ModuleGraph& graph, GNode a, GNode b) {
    // Both classes need fully known bases, since an unknown base could hide the relation and turn
    // "unknown" into a wrong "no".
    if (!class_bases_known(graph, a, 0) || !class_bases_known(graph, b, 0))
        return std::nullopt;
    MroResult mro = compute_mro(graph, b, ContextRef(), 0);
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    if (!order)
        return std::nullopt;
    // Written as `i + 1 < size` so that an empty order does not wrap around. For the order B, A,
    // object, a search for A stops at index 1 with true, while object at index 2 is not reached
    // and gives false.
    for (std::size_t i = 0; i + 1 < order->size(); ++i)
        if ((*order)[i] == a)
            return true;
    return false;
}

std::optional<std::vector<GNode>> dunder_method_lookup(ModuleGraph& graph, const Value& receiver,
                                                       SymId name) {
    std::vector<GNode> defs;
    switch (receiver.kind()) {
    case ValueKind::NodeRef:
        if (node_kind(graph, receiver.node()) == NodeKind::ClassDef) {
            defs =
                metaclass_definitions(graph, receiver.node(), name, new_inference_context(graph));
            break;
        }
        // A literal node is handled like the constant or container it stands for; other nodes that
        // are no class have no dunder here.
        if (!is_literal_node_ref(graph, receiver))
            return std::nullopt;
        [[fallthrough]];
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
        if (std::optional<GNode> cls = class_of_value(graph, receiver))
            defs = local_name_definitions(graph, *cls, name);
        break;
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        defs = instance_dunder_definitions(graph, receiver.node(), name);
        break;
    case ValueKind::Generator:
        if (std::optional<GNode> cls = class_of_value(graph, receiver))
            defs = instance_dunder_definitions(graph, *cls, name);
        break;
    default:
        return std::nullopt;
    }
    // Callers can rely on a returned list having at least one entry.
    if (defs.empty())
        return std::nullopt;
    return defs;
}

bool is_union_operand(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::UnionType)
        return true;
    if (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::ClassDef)
        return true;
    if (v.kind() != ValueKind::Const && v.kind() != ValueKind::NodeRef)
        return false;
    const ConstValue* c = value_constant_ptr(graph, v);
    return c && std::holds_alternative<ConstValue::NoneT>(c->data);
}

} // namespace vexorin
