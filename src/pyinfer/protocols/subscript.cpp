/*
 * Infers a subscript expression by pairing the values of the object with the values of the index.
 * infer_subscript_node feeds object values to value_stage, which infers the index for each and
 * passes every pair through index_stage to subscript_protocol; deliver then hands the answer to
 * the consumer. The stages can only say go on or stop, so the reason for stopping is kept in the
 * shared SubscriptRun and turned into an outcome at the end. Classes and instances are answered by
 * calling their user-defined methods, literals and known containers by the literal index
 * functions.
 */
#include "pyinfer/protocols/subscript.h"

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/protocols/method_call.h"

namespace vexorin {

namespace {

using Form = SubscriptResult::Form;

// What the two stages of one subscript run share.
struct SubscriptRun {
    ModuleGraph& graph;
    GNode self;
    NodeId slice;
    const ContextRef& ctx;
    ValueConsumer consumer;
    // These three record why a run ended: Uninferable was handed out, the consumer had enough, or
    // an error came up. Once one is set, no further pair is tried.
    bool uninferable_seen = false;
    bool stopped = false;
    std::optional<InferenceErrorKind> recorded_error;

    bool finished() const { return uninferable_seen || stopped || recorded_error; }

    // What the consumer returns is ignored, since the run ends after an Uninferable in any case.
    Flow hand_uninferable() {
        consumer(Value::uninferable());
        uninferable_seen = true;
        return Flow::Stop;
    }

    Flow record(InferenceErrorKind k) {
        recorded_error = k;
        return Flow::Stop;
    }

    Flow deliver(SubscriptResult r);
    Flow index_stage(const Value& object, Value index);
    Flow value_stage(Value object);
};

bool delivered_directly(ValueKind k) {
    return k == ValueKind::Const || k == ValueKind::SequenceValue || k == ValueKind::Dict ||
           k == ValueKind::FrozenSet;
}

Flow SubscriptRun::deliver(SubscriptResult r) {
    // The precise kind, such as a bad index or a wrong type, is dropped here: whoever infers the
    // subscript sees a plain inference error.
    if (r.failed())
        return record(InferenceErrorKind::Inference);
    // An answer that is this very subscript node would lead back into the same inference, so it
    // becomes Uninferable.
    if (r.form == Form::Node && r.node == self)
        return hand_uninferable();
    if (r.form == Form::Value) {
        if (r.value.is_uninferable())
            return hand_uninferable();
        // These kinds are already final results and go straight to the consumer, without another
        // round of inference.
        if (delivered_directly(r.value.kind())) {
            if (consumer(std::move(r.value)) == Flow::Stop) {
                stopped = true;
                return Flow::Stop;
            }
            // Values handed over directly do not pass through infer_value, so they are counted
            // here, and only when the consumer wants more.
            ++*ctx->value_counter;
            return Flow::Go;
        }
    }
    const Value entry = r.form == Form::Node ? Value::node_ref(r.node) : std::move(r.value);
    bool consumer_stopped = false;
    // One entry may yield several values, all forwarded to the consumer. The flag tells a stop by
    // the consumer from an ordinary end.
    InferOutcome o =
        infer_value(graph, entry, ctx, ForwardValueNotingStop{consumer, consumer_stopped});
    if (consumer_stopped) {
        stopped = true;
        return Flow::Stop;
    }
    if (is_raised(o))
        return record(raised_kind(o));
    return Flow::Go;
}

Flow SubscriptRun::index_stage(const Value& object, Value index) {
    if (index.is_uninferable())
        return hand_uninferable();
    // A built-in container needs a real integer, so an instance used as index is converted through
    // its __index__ method. When the object is itself an Instance, its __getitem__ receives the
    // index unconverted.
    if (index.kind() == ValueKind::Instance && object.kind() != ValueKind::Instance) {
        std::optional<Value> converted = index_protocol(graph, index);
        if (!converted)
            return record(InferenceErrorKind::Inference);
        index = std::move(*converted);
    }
    return deliver(subscript_protocol(graph, object, index, ctx));
}

Flow SubscriptRun::value_stage(Value object) {
    if (object.is_uninferable())
        return hand_uninferable();
    auto stage = [this, &object](Value index) { return index_stage(object, std::move(index)); };
    // The index is inferred again for each object value: two objects and three indexes make up to
    // six answers, all those of the first object coming first.
    InferOutcome o = infer_node(graph, self.m, slice, ctx, stage);
    // A recorded reason takes precedence over the outcome, which by itself cannot tell why a stage
    // stopped.
    if (finished())
        return Flow::Stop;
    if (is_raised(o))
        return record(raised_kind(o));
    return Flow::Go;
}

std::vector<ValueOrNode> node_elements(ModId m, std::span<const NodeId> elts) {
    std::vector<ValueOrNode> out;
    out.reserve(elts.size());
    for (NodeId e : elts)
        out.push_back(Definition::node({m, e}));
    return out;
}

std::vector<ValueOrNode> value_elements(const ValueList& elements) {
    std::vector<ValueOrNode> out;
    out.reserve(elements.size());
    for (const Value& v : elements)
        out.push_back(element_of_value(v));
    return out;
}

// A value wins over an error, and a call that ends with neither counts as Uninferable, not as a
// failure.
SubscriptResult first_call_answer(FirstValue first) {
    if (first.value)
        return SubscriptResult::of_value(std::move(*first.value));
    if (first.error)
        return SubscriptResult::failure(*first.error);
    return SubscriptResult::of_value(Value::uninferable());
}

// The definition nodes of a class attribute, in class context; synthesised values
// are left out.
std::vector<GNode> class_attribute_nodes(ModuleGraph& graph, GNode cls, SymId name) {
    std::vector<GNode> out;
    AttributeLookup found = class_getattr(graph, cls, name, ContextRef(), true);
    if (!found.found())
        return out;
    for (const Definition& d : found.definitions)
        if (const GNode* g = d.as_node())
            out.push_back(*g);
    return out;
}

SubscriptResult class_rule(ModuleGraph& graph, GNode cls, const Value& index,
                           const ContextRef& ctx) {
    // A __getitem__ on the metaclass comes first, as in Python, where a class is subscripted as an
    // instance of its metaclass. The __class_getitem__ of the class itself is looked up only if
    // there is none.
    std::vector<GNode> defs =
        metaclass_definitions(graph, cls, intern_name(graph, "__getitem__"), ctx);
    if (defs.empty())
        defs = class_attribute_nodes(graph, cls, intern_name(graph, "__class_getitem__"));
    if (defs.empty())
        return SubscriptResult::failure(InferenceErrorKind::NimbrelType);
    // Only the first definition decides; later ones are not tried when it turns out not to be
    // callable.
    const GNode d = defs.front();
    const NodeKind kind = node_kind(graph, d);
    // An EmptyNode has no body to infer, so the subscript answers with the class itself.
    if (kind == NodeKind::EmptyNode)
        return SubscriptResult::of_node(cls);
    if (!is_def_or_lambda(graph, d))
        return SubscriptResult::failure(InferenceErrorKind::Attribute);
    const Value method = Value::node_ref(d);
    ContextRef call_ctx = method_call_context(graph, ctx, Value::node_ref(cls), {index}, method);
    return first_call_answer(first_call_result(graph, method, std::nullopt, call_ctx));
}

SubscriptResult instance_rule(ModuleGraph& graph, const Value& object, const Value& index,
                              const ContextRef& ctx) {
    // The lookup below runs under `ctx` and the call under this bound clone, so the receiver and
    // the call site stay out of the context of the caller.
    ContextRef method_ctx = context_with_bound_value(ctx, object);
    std::optional<Value> method;
    infer_value_attribute(graph, object, intern_name(graph, "__getitem__"), ctx,
                          KeepFirstValue{method});
    if (!method || method->kind() != ValueKind::BoundMethod)
        return SubscriptResult::failure(InferenceErrorKind::Inference);
    const GNode function = method->node();
    // The function must take exactly two positional parameters, the receiver and the index: (self,
    // i) passes, (self) is a type failure. Without a signature the check is skipped.
    if (std::optional<Signature> s = signature_of_node(graph, function.m, function.n))
        if (positional_parameters(*s).size() != 2)
            return SubscriptResult::failure(InferenceErrorKind::NimbrelType);
    install_call_site(graph, method_ctx, {index}, *method);
    std::optional<Value> first;
    // At the depth limit the call does not run and `first` stays empty. That gives Uninferable,
    // just like a call that yields no value or raises.
    run_one_level_deeper(graph, [&] {
        infer_call_of_value(graph, *method, std::nullopt, method_ctx, KeepFirstValue{first});
    });
    return SubscriptResult::of_value(first ? std::move(*first) : Value::uninferable());
}

SubscriptResult node_subscript(ModuleGraph& graph, GNode g, const Value& index,
                               const ContextRef& ctx) {
    // The handle is held for the whole function, because `node` refers into the tree of the module
    // while the calls below infer other code.
    Rc<GraphModule> module = module_handle(graph, g.m);
    const Node& node = module->tree.nodes[g.n];
    switch (node.kind) {
    case NodeKind::ClassDef:
        return class_rule(graph, g, index, ctx);
    case NodeKind::Dict: {
        // Keys and values go in as nodes and are not inferred here. A `**` entry keeps its
        // DictUnpack key, by which dict_subscript recognises it.
        std::vector<ValueOrNodePair> pairs;
        for (const nodes::DictItem& item : node.as<nodes::Dict>().items)
            pairs.emplace_back(Definition::node({g.m, item.key}),
                               Definition::node({g.m, item.value}));
        return dict_subscript(graph, pairs, index, ctx);
    }
    case NodeKind::Const:
        return const_subscript(graph, node.as<nodes::Const>().value, index, ctx);
    case NodeKind::List:
    case NodeKind::Tuple: {
        const SequenceKind kind =
            node.kind == NodeKind::List ? SequenceKind::List : SequenceKind::Tuple;
        return sequence_subscript(graph, node_elements(g.m, node.as<nodes::Elts>().elts), kind,
                                  index, ctx);
    }
    // A set literal ends here too, as Python does not allow sets to be subscripted.
    default:
        return SubscriptResult::failure(InferenceErrorKind::NimbrelType);
    }
}

} // namespace

InferOutcome infer_subscript_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer) {
    if (node_kind(graph, {m, n}) != NodeKind::Subscript)
        return raised(InferenceErrorKind::Inference);
    // Copied out of the tree, since inference runs while the fields are still in use.
    const nodes::Subscript sub = graph_node(graph, {m, n}).as<nodes::Subscript>();
    SubscriptRun run{graph, {m, n}, sub.slice, ctx, consumer, false, false, std::nullopt};
    auto stage = [&run](Value object) { return run.value_stage(std::move(object)); };
    InferOutcome o = infer_node(graph, m, sub.value, ctx, stage);
    // The recorded reasons are read before `o`, which would show a stop for all three. An
    // Uninferable already handed over is a normal end, hence Done. Without a recorded reason, `o`
    // tells how inferring the object went, including an error raised there.
    if (run.stopped)
        return InferOutcome::Stopped;
    if (run.uninferable_seen)
        return InferOutcome::Done;
    if (run.recorded_error)
        return raised(*run.recorded_error);
    return o;
}

// Gives one answer for one object value and one index value, without calling a consumer. Elements
// that are node references stay nodes in the answer, so the caller has to infer them.
SubscriptResult subscript_protocol(ModuleGraph& graph, const Value& object, const Value& index,
                                   const ContextRef& ctx) {
    switch (object.kind()) {
    case ValueKind::NodeRef:
        return node_subscript(graph, object.node(), index, ctx);
    case ValueKind::Const:
        return const_subscript(graph, *object.constant(), index, ctx);
    case ValueKind::SequenceValue:
        return sequence_subscript(graph, value_elements(*object.elements()), object.sequence_kind(),
                                  index, ctx);
    case ValueKind::Dict: {
        std::vector<ValueOrNodePair> pairs;
        pairs.reserve(object.entries()->size());
        for (const auto& [k, v] : *object.entries())
            pairs.emplace_back(element_of_value(k), element_of_value(v));
        return dict_subscript(graph, pairs, index, ctx);
    }
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return instance_rule(graph, object, index, ctx);
    default:
        return SubscriptResult::failure(InferenceErrorKind::NimbrelType);
    }
}

std::vector<GNode> metaclass_definitions(ModuleGraph& graph, GNode cls, SymId name,
                                         const ContextRef& ctx) {
    std::optional<Value> meta = class_metaclass(graph, cls, ctx);
    // A class without a known metaclass, or whose metaclass is not a node in a tree, has no
    // definitions to offer.
    if (!meta || meta->kind() != ValueKind::NodeRef)
        return {};
    const GNode metaclass = meta->node();
    // Definitions in the metaclass itself hide inherited ones. Otherwise those of all ancestors
    // are collected in walk order, so the front of the list belongs to the first ancestor that has
    // the name.
    std::vector<GNode> own = local_name_definitions(graph, metaclass, name);
    if (!own.empty())
        return own;
    trace_node(graph, "ANC", metaclass);
    std::vector<GNode> ancestors;
    // The walk gets a new context of its own, so it does not use the state in `ctx`.
    walk_ancestors(graph, metaclass, true, new_inference_context(graph), 0,
                   CollectGNode{ancestors});
    std::vector<GNode> out;
    for (GNode a : ancestors)
        for (GNode d : local_name_definitions(graph, a, name))
            out.push_back(d);
    return out;
}

std::optional<Value> index_protocol(ModuleGraph& graph, const Value& index) {
    ContextRef ctx = new_inference_context(graph);
    ValueList methods;
    InferOutcome o = infer_value_attribute(graph, index, intern_name(graph, "__index__"), ctx,
                                           CollectValue{methods});
    // An error matters only when no method was found before it; methods already collected are
    // still tried.
    if (is_raised(o) && methods.empty())
        return std::nullopt;
    // One context serves all methods, so the receiver and the call site are set anew for each
    // before its call.
    for (const Value& method : methods) {
        if (method.kind() != ValueKind::BoundMethod)
            continue;
        *ctx->bound_value.write() = index;
        install_call_site(graph, ctx, {}, method);
        ValueList results;
        // At the depth limit `results` stays empty and the loop moves on to the next method.
        run_one_level_deeper(graph, [&] {
            infer_function_call(graph, method.node(), std::nullopt, ctx, CollectValue{results});
        });
        for (Value& r : results) {
            std::optional<ConstValue> c = value_constant(graph, r);
            // Small and large ints both count. A bool is held as a separate alternative, so a
            // method returning True does not qualify, and the search goes on to the next result or
            // method.
            if (c && (std::holds_alternative<std::int64_t>(c->data) ||
                      std::holds_alternative<ConstValue::BigInt>(c->data)))
                return std::move(r);
        }
    }
    return std::nullopt;
}

} // namespace vexorin
