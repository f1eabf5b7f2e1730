/*
 * Chooses the inference rule for a node from a table indexed by node kind and runs it, unless a
 * value bound to the node answers first. Rules push their values into a consumer and report how
 * the run ended through the returned outcome. Many go through `infer_guarded`, which refuses
 * re-entry on the context's path, drops repeated values and turns an empty run into an inference
 * error. Others handle these cases themselves: a binary operation, for instance, falls back to
 * Uninferable. Bound values and node redirects share one overlay table, and each lookup accepts
 * only its own alternative of the stored entry.
 */
#include "pyinfer/infer/dispatch.h"

#include <array>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/core/small_set.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/attribute.h"
#include "pyinfer/infer/compare.h"
#include "pyinfer/infer/fstring.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/literal_forms.h"
#include "pyinfer/infer/names.h"
#include "pyinfer/infer/sequences.h"
#include "pyinfer/protocols/binop_infer.h"
#include "pyinfer/protocols/subscript.h"
#include "pyinfer/protocols/unary.h"

namespace vexorin {

namespace {

struct IdentityKeyHash {
    // Every field that equality compares goes into the hash; a field added to the key belongs in
    // both.
    std::size_t operator()(ValueIdentityKey k) const {
        FxHasher h;
        h.add(k.form);
        h.add(k.a);
        h.add(k.b);
        return static_cast<std::size_t>(h.finish());
    }
};
// A rule run hands out a few values at most: they stand inline.
using IdentitySet = SmallIndexSet<ValueIdentityKey, 8, IdentityKeyHash>;

// Drops a value whose identity this run has handed out already.
struct ForwardUnseenValue {
    // Refers to a set in the frame of the running rule, so the filter must not outlive that run.
    IdentitySet& handed_out;
    ValueConsumer inner;
    Flow operator()(Value v) {
        // A value without an identity key skips the test and is handed on even when it repeats.
        if (std::optional<ValueIdentityKey> key = value_identity_key(v))
            if (!handed_out.insert(*key).second)
                return Flow::Go;
        return inner(std::move(v));
    }
};

// The table's default: kinds without a rule of their own raise without calling the consumer.
InferOutcome no_rule(ModuleGraph&, ModId, NodeId, const ContextRef&, ValueConsumer) {
    return raised(InferenceErrorKind::Inference);
}

InferOutcome itself(ModuleGraph&, ModId m, NodeId n, const ContextRef&, ValueConsumer consumer) {
    return outcome_of(consumer(Value::node_ref({m, n})));
}

InferOutcome unknown_node(ModuleGraph&, ModId, NodeId, const ContextRef&, ValueConsumer consumer) {
    return outcome_of(consumer(Value::uninferable()));
}

// Binds a rule at compile time and so yields a plain function with the KindRule signature, which
// the table can hold as a pointer.
template <KindRule Rule>
InferOutcome guarded(ModuleGraph& g, ModId m, NodeId n, const ContextRef& ctx, ValueConsumer c) {
    return infer_guarded(g, m, n, ctx, c, Rule);
}

InferOutcome binop_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                        ValueConsumer consumer) {
    // The path guard reports that this node is already being inferred. Unlike `infer_guarded`,
    // which raises here, a binary operation answers Uninferable and ends normally.
    if (context_push_path(*ctx, m, n)) {
        consumer(Value::uninferable());
        return InferOutcome::Done;
    }
    bool seen = false;
    IdentitySet handed_out;
    // The identity filter wraps the noting consumer, so `seen` is set only by values that are
    // really handed on. The first value always passes the filter, hence `seen` stays false only
    // when the rule produced nothing.
    ForwardValueNotingSeen noting{seen, consumer};
    InferOutcome o =
        infer_binop_node(graph, m, n, ctx, ForwardUnseenValue{handed_out, ValueConsumer(noting)});
    // Errors and early stops keep their outcome even when nothing was seen; only a normal end
    // without values gets the Uninferable below.
    if (o != InferOutcome::Done || seen)
        return o;
    consumer(Value::uninferable());
    return InferOutcome::Done;
}

// A function is a property value when its decorators make it one, else itself.
InferOutcome function_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef&,
                           ValueConsumer consumer) {
    Rc<GraphModule> module = module_by_id(graph, m);
    const bool decorated = module->tree.nodes[n].as<nodes::FunctionDef>().decorators.has_value();
    // The decorators are examined with an empty context, so the caller's context does not
    // influence whether the function counts as a property.
    Value v = decorated && decorators_make_property(graph, {m, n}, ContextRef())
                  ? Value::property({m, n}, false)
                  : Value::node_ref({m, n});
    return replay_inferred_values(single_value_result(std::move(v)), consumer);
}

// A display without a ** entry is its own value; one with merges its entries.
InferOutcome dict_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                       ValueConsumer consumer) {
    Rc<GraphModule> module = module_by_id(graph, m);
    bool unpacks = false;
    for (const nodes::DictItem& item : module->tree.nodes[n].as<nodes::Dict>().items)
        unpacks = unpacks || module->tree.nodes[item.key].kind == NodeKind::DictUnpack;
    // The tree is needed only for the scan above, so this share of the module is released before
    // the merge runs further inference.
    module.reset();
    if (!unpacks)
        return replay_inferred_values(single_value_result(Value::node_ref({m, n})), consumer);
    DictEntriesOrError merged = infer_dict_node(graph, m, n, ctx);
    InferredValues result;
    // Either the merged entries become one Dict value, or the error becomes the outcome with no
    // values; both leave through the same replay.
    if (merged.entries)
        result.values.push_back(Value::dict(make_rc<DictEntries>(std::move(*merged.entries))));
    else
        result.outcome = raised(merged.error);
    return replay_inferred_values(std::move(result), consumer);
}

// Has neither the path guard nor the identity filter of `infer_guarded`: equal values coming out
// of the rule are not dropped here.
InferOutcome ifexp_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                        ValueConsumer consumer) {
    bool seen = false;
    InferOutcome o = infer_ifexp_node(graph, m, n, ctx, ForwardValueNotingSeen{seen, consumer});
    return nothing_inferred_rule(o, seen);
}

InferOutcome arguments_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                            ValueConsumer consumer) {
    bool seen = false;
    InferOutcome o = infer_arguments_node(graph, m, n, ctx, ForwardValueNotingSeen{seen, consumer});
    return nothing_inferred_rule(o, seen);
}

constexpr std::array<KindRule, kNodeKindCount> make_kind_table() {
    std::array<KindRule, kNodeKindCount> t{};
    // Each slot is filled first, so a kind not listed below raises an inference error instead of
    // calling a null pointer.
    for (KindRule& r : t)
        r = no_rule;
    auto set = [&](NodeKind k, KindRule r) { t[static_cast<std::size_t>(k)] = r; };
    set(NodeKind::Module, itself);
    set(NodeKind::ClassDef, itself);
    set(NodeKind::Lambda, itself);
    set(NodeKind::Const, itself);
    set(NodeKind::Slice, itself);
    set(NodeKind::FunctionDef, function_rule);
    set(NodeKind::AsyncFunctionDef, function_rule);
    set(NodeKind::AugAssign, guarded<infer_augassign_node>);
    set(NodeKind::Import, guarded<infer_import_node>);
    set(NodeKind::ImportFrom, guarded<infer_import_node>);
    set(NodeKind::Global, guarded<infer_global_node>);
    set(NodeKind::BoolOp, guarded<infer_boolop_node>);
    set(NodeKind::BinOp, binop_rule);
    set(NodeKind::UnaryOp, guarded<infer_unaryop_node>);
    set(NodeKind::IfExp, ifexp_rule);
    set(NodeKind::Dict, dict_rule);
    set(NodeKind::Set, infer_sequence_node);
    set(NodeKind::List, infer_sequence_node);
    set(NodeKind::Tuple, infer_sequence_node);
    set(NodeKind::Compare, infer_compare_node);
    set(NodeKind::Call, guarded<infer_call_node>);
    set(NodeKind::FormattedValue, infer_formatted_value_node);
    set(NodeKind::JoinedStr, infer_joined_str_node);
    set(NodeKind::Attribute, guarded<infer_attribute_node>);
    set(NodeKind::Subscript, guarded<infer_subscript_node>);
    set(NodeKind::Name, guarded<infer_name_node>);
    set(NodeKind::AssignName, guarded<infer_assigned_target>);
    set(NodeKind::AssignAttr, guarded<infer_assigned_target>);
    set(NodeKind::Arguments, arguments_rule);
    set(NodeKind::EmptyNode, guarded<infer_empty_node>);
    set(NodeKind::Unknown, unknown_node);
    return t;
}
constexpr std::array<KindRule, kNodeKindCount> kKindRules = make_kind_table();

} // namespace

// The value-bound tables are read here only, so that where they live is one
// function's business.
std::optional<Value> value_bound_to_node(const ModuleGraph& graph, GNode node) {
    auto map = graph.overlays.bound_values.read();
    auto it = map->find(node);
    if (it == map->end())
        return std::nullopt;
    // The table holds either a Value or a GNode per node. A redirect therefore counts as no bound
    // value here, and the value is returned as a copy that does not depend on the table.
    if (const Value* v = std::get_if<Value>(&it->second))
        return *v;
    return std::nullopt;
}

std::optional<Value> directly_answered_value(const ModuleGraph& graph, GNode node) {
    // The mark alone is not enough: a marked node whose entry is missing or is a redirect still
    // gives nothing.
    if (!graph.overlays.bound_value_marks.read()->contains(node))
        return std::nullopt;
    return value_bound_to_node(graph, node);
}

std::optional<GNode> redirect_target(const ModuleGraph& graph, GNode node) {
    auto map = graph.overlays.bound_values.read();
    auto it = map->find(node);
    if (it == map->end())
        return std::nullopt;
    if (const GNode* g = std::get_if<GNode>(&it->second))
        return *g;
    return std::nullopt;
}

InferOutcome nothing_inferred_rule(InferOutcome outcome, bool seen) {
    if (outcome == InferOutcome::Done)
        return seen ? outcome : raised(InferenceErrorKind::Inference);
    // Recursion is softened only when no value got out; once values were handed on, it reaches the
    // caller unchanged, as other errors do in either case.
    if (outcome == raised(InferenceErrorKind::Recursion) && !seen)
        return raised(InferenceErrorKind::Inference);
    return outcome;
}

std::optional<ValueIdentityKey> value_identity_key(const Value& v) {
    // Packs the module id above the node id: module 2, node 5 becomes 0x200000005. Distinct nodes
    // stay distinct as long as the node id fits in 32 bits.
    auto node_word = [](GNode g) { return (std::uint64_t{g.m} << 32) | g.n; };
    // `form` keeps the groups apart, so a payload serial of 7 never matches an instance id of 7.
    // NodeRef and Instance deliberately share form 1: a class and its instance count as one
    // identity, and whichever comes second in a run is dropped.
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::Instance:
        return ValueIdentityKey{1, node_word(v.node()), 0};
    case ValueKind::Uninferable:
        return ValueIdentityKey{2, 0, 0};
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::Slice:
    case ValueKind::FrozenSet:
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
    case ValueKind::Generator:
        return ValueIdentityKey{3, v.payload_serial(), 0};
    // Keyed by instance id and not by class, so two separate instances of one exception class both
    // pass.
    case ValueKind::ExceptionInstance:
        return ValueIdentityKey{4, v.instance_id(), 0};
    case ValueKind::BoundMethod:
        return ValueIdentityKey{5, node_word(v.node()), v.payload_serial()};
    default:
        return std::nullopt;
    }
}

InferOutcome infer_guarded(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                           ValueConsumer consumer, KindRule rule) {
    // Re-entry gives Raised(Inference) without running the rule or calling the consumer.
    if (context_push_path(*ctx, m, n))
        return nothing_inferred_rule(InferOutcome::Done, false);
    bool seen = false;
    IdentitySet handed_out;
    ForwardValueNotingSeen noting{seen, consumer};
    // `handed_out` lives for this one run, so repeats are dropped within a run but not across
    // separate inferences of the node.
    InferOutcome o = rule(graph, m, n, ctx, ForwardUnseenValue{handed_out, ValueConsumer(noting)});
    return nothing_inferred_rule(o, seen);
}

InferOutcome infer_by_kind(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                           ValueConsumer consumer) {
    // A bound value wins over the kind's rule whether or not the node is marked. An entry that is
    // a redirect does not answer here, and the rule runs on the node itself.
    if (std::optional<Value> bound = value_bound_to_node(graph, {m, n}))
        return outcome_of(consumer(std::move(*bound)));
    NodeKind kind = node_lookup::node_kind(graph, {m, n});
    return kKindRules[static_cast<std::size_t>(kind)](graph, m, n, ctx, consumer);
}

} // namespace vexorin
