/*
 * Infers list, tuple and set displays, conditional expressions and boolean operators, passing each
 * result to a consumer that can stop the run. A display stands for itself unless a starred or
 * walrus element forces a new sequence to be built. A conditional merges the truths of its test to
 * choose one branch or both. A boolean operator infers its operands in full first, then walks
 * through the combinations of their values.
 */
#include "pyinfer/infer/sequences.h"

#include <vector>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

struct SequenceNode {
    NodeKind kind = NodeKind::List;
    NodeList elements;
};

// Copies the kind and the element ids out, so the caller holds no reference into the module's tree
// while it infers.
SequenceNode read_sequence(const ModuleGraph& graph, ModId m, NodeId n) {
    Rc<GraphModule> module = module_by_id(graph, m);
    const Node& node = module->tree.nodes[n];
    return {node.kind, node.as<nodes::Elts>().elts};
}

SequenceKind sequence_kind_of(NodeKind k) {
    return k == NodeKind::List    ? SequenceKind::List
           : k == NodeKind::Tuple ? SequenceKind::Tuple
                                  : SequenceKind::Set;
}

// The one usable value of an element's expression.
std::optional<Value> single_usable(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    std::optional<Value> v = infer_only_value(graph, node, ctx);
    if (v && v->is_uninferable())
        return std::nullopt;
    return v;
}

// The elements with starred ones unpacked and walrus ones inferred; none on failure.
std::optional<ValueList> expanded_elements(ModuleGraph& graph, ModId m,
                                           std::span<const NodeId> elts, const ContextRef& ctx) {
    ValueList out;
    for (NodeId e : elts) {
        const Node& node = graph_node(graph, {m, e});
        if (node.kind == NodeKind::NamedExpr || node.kind == NodeKind::Starred) {
            NodeId inner = node.kind == NodeKind::NamedExpr ? node.as<nodes::NamedExpr>().value
                                                            : node.as<nodes::Starred>().value;
            const bool starred = node.kind == NodeKind::Starred;
            std::optional<Value> v = single_usable(graph, {m, inner}, ctx);
            if (!v)
                return std::nullopt;
            // A walrus adds its one value, while a starred element adds each item of its value.
            // `[1, *(2, 3)]` gives three elements, and one that cannot be split fails the whole
            // display.
            if (!starred) {
                out.push_back(std::move(*v));
                continue;
            }
            std::optional<ValueList> items = sequence_elements(graph, *v);
            if (!items)
                return std::nullopt;
            for (Value& item : *items)
                out.push_back(std::move(item));
        } else {
            // Other elements stay as references to their expressions and are not inferred here.
            out.push_back(Value::node_ref({m, e}));
        }
    }
    return out;
}

struct BranchNode {
    NodeId test = 0, body = 0, orelse = 0;
};

// The operands of a boolean operator as inferred, each value with its truth
// computed once.
struct Operand {
    // Runs parallel to `truth`: the same index in both belongs to the same value.
    ValueList values;
    std::vector<TruthValue> truth; // Unknown for Uninferable
};

// Each value gets a fresh context because truth_value_of writes the bound value and the call
// context of an instance into the one it is given.
std::vector<TruthValue> truths_of(ModuleGraph& graph, const ValueList& values) {
    std::vector<TruthValue> out;
    out.reserve(values.size());
    for (const Value& v : values)
        out.push_back(v.is_uninferable() ? TruthValue::Unknown
                                         : truth_value_of(graph, v, new_inference_context(graph)));
    return out;
}

// The value Python's `and`/`or` picks in one combination (indices into each
// operand), or Uninferable when one truth is unknown.
Value pick_operand(const std::vector<Operand>& ops, const std::vector<std::size_t>& at,
                   bool is_or) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        TruthValue t = ops[i].truth[at[i]];
        // The loop goes on after a choice is made, so an unknown truth in a later operand also
        // makes the result Uninferable.
        if (t == TruthValue::Unknown)
            return Value::uninferable();
        // `or` is decided by the first true operand and `and` by the first false one; Unknown has
        // already returned.
        const bool decides = is_or ? t == TruthValue::True : t != TruthValue::True;
        if (decides && !chosen)
            chosen = i;
    }
    // With no decider the last operand is the result: `0 or ''` gives '' and `1 and 2` gives 2.
    // `ops` must not be empty, or the subtraction wraps around.
    std::size_t i = chosen.value_or(ops.size() - 1);
    return ops[i].values[at[i]];
}

// Steps the odometer (last operand fastest); false after the last combination.
bool next_combination(const std::vector<Operand>& ops, std::vector<std::size_t>& at) {
    // With 2 and 3 values the steps run (0,0), (0,1), (0,2), (1,0) and so on to (1,2), after which
    // every index wraps to 0 and the walk ends. Each operand needs at least one value.
    for (std::size_t i = ops.size(); i-- > 0;) {
        if (++at[i] < ops[i].values.size())
            return true;
        at[i] = 0;
    }
    return false;
}

} // namespace

// Folds the truths of a stream of values into one. True, True stays True; True, False becomes
// Unknown and stops the stream, since no later value could settle it.
Flow MergeTruthValues::operator()(Value v) {
    TruthValue t = v.is_uninferable() ? TruthValue::Unknown
                                      : truth_value_of(graph, v, new_inference_context(graph));
    if (t == TruthValue::Unknown) {
        merged = TruthValue::Unknown;
        any = true;
        return Flow::Stop;
    }
    // Unknown stands both for no value yet and for a settled doubt, and `any` tells them apart.
    // Only the first value may replace it.
    if (merged == TruthValue::Unknown) {
        if (!any)
            merged = t;
        any = true;
        return Flow::Go;
    }
    if (merged == t)
        return Flow::Go;
    merged = TruthValue::Unknown;
    return Flow::Stop;
}

InferOutcome infer_sequence_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                 ValueConsumer consumer) {
    SequenceNode seq = read_sequence(graph, m, n);
    bool plain = true;
    for (NodeId e : seq.elements) {
        NodeKind k = node_kind(graph, {m, e});
        plain = plain && k != NodeKind::Starred && k != NodeKind::NamedExpr;
    }
    InferredValues result;
    // Without starred or walrus elements the node is its own value, and an empty display counts as
    // plain too.
    if (plain) {
        result = single_value_result(Value::node_ref({m, n}));
    } else if (std::optional<ValueList> items = expanded_elements(graph, m, seq.elements, ctx)) {
        result = single_value_result(
            Value::sequence(sequence_kind_of(seq.kind), make_rc<ValueList>(std::move(*items))));
    } else {
        result.outcome = raised(InferenceErrorKind::Inference);
    }
    return replay_inferred_values(std::move(result), consumer);
}

InferOutcome infer_ifexp_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer) {
    BranchNode b;
    {
        Rc<GraphModule> module = module_by_id(graph, m);
        const nodes::IfExp& e = module->tree.nodes[n].as<nodes::IfExp>();
        b = {e.test, e.body, e.orelse};
    }
    // The three contexts are cloned before any inference starts, so the test and the branches do
    // not run in the same one.
    ContextRef test_ctx = clone_inference_context(ctx);
    ContextRef body_ctx = clone_inference_context(ctx);
    ContextRef else_ctx = clone_inference_context(ctx);
    MergeTruthValues merge{graph};
    InferOutcome tested = infer_node(graph, m, b.test, test_ctx, merge);
    TruthValue truth = merge.merged;
    // A test that fails with one of these two errors only leaves its truth open, so both branches
    // are tried. Other errors end the inference. Stopped is normal here, as merging stops at the
    // first doubt.
    if (tested == raised(InferenceErrorKind::Inference) ||
        tested == raised(InferenceErrorKind::NameError))
        truth = TruthValue::Unknown;
    else if (is_raised(tested))
        return tested;
    InferOutcome last = InferOutcome::Done;
    if (truth != TruthValue::False) {
        last = infer_node(graph, m, b.body, body_ctx, consumer);
        // A stop or an error in the body must end the run here, or the else branch would still
        // feed the same consumer.
        if (last != InferOutcome::Done)
            return last;
    }
    if (truth != TruthValue::True)
        last = infer_node(graph, m, b.orelse, else_ctx, consumer);
    return last;
}

InferOutcome infer_boolop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                               ValueConsumer consumer) {
    nodes::BoolOp op;
    {
        Rc<GraphModule> module = module_by_id(graph, m);
        op = module->tree.nodes[n].as<nodes::BoolOp>();
    }
    // pick_operand relies on there being operands.
    if (op.values.size() < 2)
        return raised(InferenceErrorKind::Inference);
    std::vector<Operand> operands;
    for (NodeId operand : op.values) {
        InferredValues all = infer_all_values(graph, {m, operand}, ctx);
        if (is_raised(all.outcome))
            return all.outcome;
        // An operand without values would leave pick_operand indexing into an empty list.
        if (all.values.empty())
            return raised(InferenceErrorKind::Inference);
        std::vector<TruthValue> truth = truths_of(graph, all.values);
        operands.push_back({std::move(all.values), std::move(truth)});
    }
    const bool is_or = op.op == BoolOpKind::Or;
    std::vector<std::size_t> at(operands.size(), 0);
    std::uint64_t combinations = 0;
    do {
        // The count of combinations is the product of the operands' value counts: three operands
        // with 10 values each make 1000. Past the limit one Uninferable stands for the rest, after
        // the results already passed on.
        if (++combinations > kMaxBoolOpCombinations)
            return outcome_of(consumer(Value::uninferable()));
        if (consumer(pick_operand(operands, at, is_or)) == Flow::Stop)
            return InferOutcome::Stopped;
    } while (next_combination(operands, at));
    return InferOutcome::Done;
}

} // namespace vexorin
