/*
 * Evaluates BinOp and AugAssign nodes by collecting the values of both operands and passing every
 * pair to the binary operator protocol. Both entry points gather their operand lists in full first
 * and share pair_results, which streams results to the consumer; they differ in how the left
 * values are found and in the `augmented` flag. An error while inferring an operand is returned
 * before the consumer has seen anything, whereas a failing pair only yields an Uninferable.
 */
#include "pyinfer/protocols/binop_infer.h"

#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/attribute.h"
#include "pyinfer/infer/constraint.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/protocols/binop.h"
#include "pyinfer/protocols/subscript.h"

namespace vexorin {

namespace {

InferOutcome pair_results(ModuleGraph& graph, const ValueList& left, const ValueList& right,
                          BinOpKind op, const ContextRef& ctx, bool augmented,
                          ValueConsumer consumer) {
    for (const Value& l : left)
        for (const Value& r : right) {
            // Ends both loops, not just this pair. With left values {1, Uninferable} and right
            // values {2, 3}, the consumer gets the results for 1 with 2 and 1 with 3, then one
            // Uninferable, and the last pair is not visited.
            if (l.is_uninferable() || r.is_uninferable())
                return outcome_of(consumer(Value::uninferable()));
            OperatorAnswer answer = binary_operator_protocol(graph, l, r, op, ctx, augmented);
            if (std::holds_alternative<InferenceErrorKind>(answer)) {
                if (consumer(Value::uninferable()) == Flow::Stop)
                    return InferOutcome::Stopped;
                continue;
            }
            // An empty answer hands on nothing for this pair and the loop continues.
            for (Value& v : std::get<ValueList>(answer))
                if (consumer(std::move(v)) == Flow::Stop)
                    return InferOutcome::Stopped;
        }
    return InferOutcome::Done;
}

// The values of a name target as the name reads there, under its constraints.
InferredValues name_target_values(ModuleGraph& graph, ModId m, NodeId target,
                                  const ContextRef& ctx) {
    const Atom atom = graph_node(graph, {m, target}).as<nodes::Name>().name;
    const SymId name = atom_sym(graph, m, atom);
    LookupResultRef found = cached_name_lookup(graph, m, target, name);
    InferredValues out;
    if (found->definitions.empty()) {
        out.outcome = raised(InferenceErrorKind::NameError);
        return out;
    }
    // The name and its constraints are set on a copy, so they do not leak into the caller's
    // context. Both must be in place before the defining nodes are inferred.
    ContextRef work = clone_inference_context(ctx);
    work->lookup_name = name;
    Rc<ConstraintList> constraints = name_constraint_list(graph, {m, target}, found->scope);
    work->constraints_by_name.write()->set(name, std::move(constraints));
    out.outcome = infer_defining_nodes(graph, found->definitions, work, found->scope,
                                       CollectValue{out.values});
    return out;
}

} // namespace

InferOutcome infer_binop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer) {
    if (node_kind(graph, {m, n}) != NodeKind::BinOp)
        return raised(InferenceErrorKind::Inference);
    const nodes::BinOp& node = graph_node(graph, {m, n}).as<nodes::BinOp>();
    const BinOpKind op = node.op;
    const NodeId left_node = node.left, right_node = node.right;
    // Each operand gets its own copy, so what inferring the left side leaves in its context is not
    // seen by the right side.
    ContextRef left_ctx = clone_inference_context(ctx);
    ContextRef right_ctx = clone_inference_context(ctx);
    ValueList left, right;
    InferOutcome o = infer_node(graph, m, left_node, left_ctx, CollectValue{left});
    // Returns before the right operand is inferred; values collected so far are dropped.
    if (is_raised(o))
        return o;
    o = infer_node(graph, m, right_node, right_ctx, CollectValue{right});
    if (is_raised(o))
        return o;
    return pair_results(graph, left, right, op, ctx, false, consumer);
}

InferOutcome infer_augassign_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer) {
    if (node_kind(graph, {m, n}) != NodeKind::AugAssign)
        return raised(InferenceErrorKind::Inference);
    const nodes::AugAssign& node = graph_node(graph, {m, n}).as<nodes::AugAssign>();
    const BinOpKind op = node.op;
    const NodeId target = node.target, value_node = node.value;
    InferredValues current = augassign_target_values(graph, m, target, ctx);
    // augassign_target_values turns Stopped into Done, so what returns here is an error.
    if (current.outcome != InferOutcome::Done)
        return current.outcome;
    ValueList values;
    InferOutcome o =
        infer_node(graph, m, value_node, clone_inference_context(ctx), CollectValue{values});
    if (is_raised(o))
        return o;
    return pair_results(graph, current.values, values, op, ctx, true, consumer);
}

InferredValues augassign_target_values(ModuleGraph& graph, ModId m, NodeId target,
                                       const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = InferOutcome::Done;
    // Whether a target without values counts as a failure. It holds for subscripts, names and
    // attributes; the default case clears it, and an empty list then passes as Done and yields no
    // pairs.
    bool judged = true;
    switch (node_kind(graph, {m, target})) {
    case NodeKind::Subscript:
        o = infer_subscript_node(graph, m, target, ctx, CollectValue{out.values});
        break;
    case NodeKind::AssignName: {
        InferredValues named = name_target_values(graph, m, target, ctx);
        out.values = std::move(named.values);
        o = named.outcome;
        break;
    }
    case NodeKind::AssignAttr:
        // A true result from the push ends the target with an Inference error before its attribute
        // is inferred.
        if (context_push_path(*ctx, m, target)) {
            out.outcome = raised(InferenceErrorKind::Inference);
            return out;
        }
        o = infer_attribute_node(graph, m, target, ctx, CollectValue{out.values});
        break;
    default:
        o = infer_node(graph, m, target, ctx, CollectValue{out.values});
        judged = false;
        break;
    }
    // A stop only means that collecting ended early, and the values gathered still count.
    if (o == InferOutcome::Stopped)
        o = InferOutcome::Done;
    // Recursion with no values is reported as Inference, as is a clean run that found none.
    // Recursion after some values is kept, and so are other kinds such as NameError.
    if (judged && out.values.empty() &&
        (o == InferOutcome::Done || o == raised(InferenceErrorKind::Recursion)))
        o = raised(InferenceErrorKind::Inference);
    out.outcome = o;
    return out;
}

} // namespace vexorin
