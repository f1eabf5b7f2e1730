/*
 * Evaluates a unary operator once for each value its operand can have. `infer_unaryop_node` feeds
 * the operand's values to `UnaryOperatorProtocol`, which tries constant folding, then truth for
 * `not`, then a dunder call, and passes its answer to the consumer. The Flow the consumer returns
 * goes back up, so it can end the operand's inference early. The order of the values matters,
 * because `current` carries over from one to the next.
 */
#include "pyinfer/protocols/unary.h"

#include <string>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/binop.h"
#include "pyinfer/protocols/constfold.h"
#include "pyinfer/protocols/method_call.h"

namespace vexorin {

namespace {

// Classes count as well as instances, because a metaclass can define the dunder for the class
// object.
bool calls_a_dunder(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::Instance || v.kind() == ValueKind::ExceptionInstance ||
           (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::ClassDef);
}

} // namespace

Flow UnaryOperatorProtocol::operator()(Value operand) {
    auto hand = [this](Value v) { return consumer(std::move(v)); };
    if (operand.is_uninferable())
        return hand(Value::uninferable());
    if (const ConstValue* c = value_constant_ptr(graph, operand)) {
        FoldResult folded = fold_constant_unary(op, *c);
        return hand(folded ? Value::constant(make_rc<ConstValue>(std::move(*folded)))
                           : Value::uninferable());
    }
    // Has to come before the sequence check, which would turn `not [1]` into Uninferable. An
    // operand whose truth is False gives the constant True.
    if (op == UnaryOpKind::Not) {
        TruthValue t = truth_value_of(graph, operand, new_inference_context(graph));
        if (t == TruthValue::Unknown)
            return hand(Value::uninferable());
        return hand(
            Value::constant(make_rc<ConstValue>(ConstValue::boolean(t == TruthValue::False))));
    }
    if (sequence_elements(graph, operand))
        return hand(Value::uninferable());
    const std::string_view dunder = dunder_name(op);
    if (dunder.empty() || !calls_a_dunder(graph, operand))
        return hand(Value::uninferable());
    std::optional<std::vector<GNode>> defs =
        dunder_method_lookup(graph, operand, intern_name(graph, dunder));
    if (!defs)
        return hand(Value::uninferable());
    // Only the first definition is tried, and `front()` relies on a successful lookup holding at
    // least one.
    FirstValue method = infer_first_value(graph, defs->front(), current);
    // Nothing is handed over for this operand value, but the next one still gets its turn.
    if (!method.value || method.value->is_uninferable() || !value_is_callable(graph, *method.value))
        return Flow::Go;
    current = method_call_context(graph, current, operand, {}, *method.value);
    FirstValue result = first_call_result(graph, *method.value, std::nullopt, current);
    if (result.value)
        return hand(std::move(*result.value));
    // A call that ends with neither a value nor an error leaves the operand itself as the answer.
    return hand(result.error ? Value::uninferable() : std::move(operand));
}

InferOutcome infer_unaryop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                ValueConsumer consumer) {
    if (node_kind(graph, {m, n}) != NodeKind::UnaryOp)
        return raised(InferenceErrorKind::Inference);
    const nodes::UnaryOp& node = graph_node(graph, {m, n}).as<nodes::UnaryOp>();
    const UnaryOpKind op = node.op;
    const NodeId operand = node.operand;
    UnaryOperatorProtocol protocol{graph, op, ctx, consumer};
    return infer_node(graph, m, operand, ctx, protocol);
}

} // namespace vexorin
