/*
 * Answers attribute lookups on functions, bound and unbound methods, `lru_cache` wrappers and
 * slice nodes. The common chain tries the nodes recorded as assigned on the function, then the
 * `lru_cache` names, then the function's object model. What it finds is turned into definitions
 * for `infer_defining_nodes` or handed back directly as a value. `function_attribute` streams
 * values to a consumer, while the other entry points collect them; a name that nothing answers
 * comes back as an error kind. `method_attribute` settles the names a method has of its own before
 * it joins that chain.
 */
#include "pyinfer/getattr/funcattrs.h"

#include <string>
#include <vector>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/funcmodel.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

constexpr std::string_view kCacheInfoStub = "from functools import _CacheInfo\n"
                                            "_CacheInfo(0, 0, 0, 0)\n";
constexpr std::string_view kCacheClearStub = "def cache_clear(self): pass\n";

// The name is set on a clone, or on a new context when `ctx` is empty, so the caller's context
// keeps its own `lookup_name`.
ContextRef attribute_context(const ModuleGraph& graph, const ContextRef& ctx, SymId name) {
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
    work->lookup_name = name;
    return work;
}

Definition definition_of(Value v) {
    if (v.kind() == ValueKind::NodeRef)
        return Definition::node(v.node());
    return Definition::value(std::move(v));
}

// A collected run: its values, and as outcome the kind it raised, else Done.
template <class Run> InferredValues collected(Run&& run) {
    InferredValues out;
    InferOutcome o = run(ValueConsumer(CollectValue{out.values}));
    // Any outcome that is not a raise is stored as Done. After a raise, the values gathered before
    // it stay in `out.values` beside the raised kind.
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

AttributeValues one(Value v) {
    InferredValues out;
    out.values.push_back(std::move(v));
    return out;
}

// The nodes that assign `name` on the function object, with the model's value
// last; none when nothing assigns it.
std::optional<Definitions> assigned_definitions(ModuleGraph& graph, GNode f, SymId name) {
    // The inner block ends the read of the table before the model is asked, so that lookup, which
    // takes the graph as mutable, does not run with the reader held.
    Definitions defs;
    {
        auto table = graph.objects.instance_attributes.read();
        auto it = table->find(f);
        if (it == table->end())
            return std::nullopt;
        auto n = it->second.find(name);
        // An entry with an empty list counts as no assignment, so the caller goes on to the
        // `lru_cache` names and the model.
        if (n == it->second.end() || n->second.empty())
            return std::nullopt;
        for (GNode g : n->second)
            defs.push_back(Definition::node(g));
    }
    // Two assignments to a name the model also knows give three definitions: the two nodes, then
    // the model's value.
    if (std::optional<Value> model = function_model_attribute(graph, f, name_text(graph, name)))
        defs.push_back(definition_of(std::move(*model)));
    return defs;
}

Value none_value() {
    return Value::constant(make_rc<ConstValue>(ConstValue::none()));
}

// Parses the stub and files its `_CacheInfo(0, 0, 0, 0)` expression under `f` in `call_results`,
// then returns `f` bound to itself. The method is returned even if the stub could not be built;
// only the table entry is then left out.
Value cache_info(ModuleGraph& graph, GNode f) {
    if (std::optional<ModId> m = build_module_from_source(graph, kCacheInfoStub, "")) {
        Rc<GraphModule> mod = module_by_id(graph, *m);
        const IdList& body = mod->tree.nodes.at(0).as<nodes::Module>().body;
        // The stub's body is the import followed by the expression, so the last statement is the
        // one wanted. The tests come first because `back()` needs a non-empty body and the cast
        // needs an Expr.
        if (!body.empty() && mod->tree.nodes.at(body.back()).kind == NodeKind::Expr) {
            const NodeId expr = mod->tree.nodes.at(body.back()).as<nodes::Value>().value;
            (*graph.objects.call_results.write())[f] = GNode{*m, expr};
        }
    }
    return Value::bound_method(f, make_rc<Value>(Value::node_ref(f)));
}

// One stub function serves the whole graph through the memo. A failed build is not remembered, so
// the next lookup tries again.
std::optional<GNode> cache_clear_function(ModuleGraph& graph) {
    if (std::optional<GNode> memo = *graph.objects.cache_clear_memo.read())
        return memo;
    std::optional<ModId> m = build_module_from_source(graph, kCacheClearStub, "");
    if (!m)
        return std::nullopt;
    std::vector<GNode> defs = scope_definitions(graph, {*m, 0}, intern_name(graph, "cache_clear"));
    if (defs.empty())
        return std::nullopt;
    *graph.objects.cache_clear_memo.write() = defs.front();
    return defs.front();
}

// An empty result means that `f` is not in the `lru_cache` table or that the name is not special,
// and the caller then asks the model.
std::optional<AttributeValues> lru_cache_name(ModuleGraph& graph, GNode f, std::string_view text) {
    if (!graph.transforms.lru_cache_functions.read()->contains(f))
        return std::nullopt;
    if (text == "cache_info")
        return one(cache_info(graph, f));
    if (text == "cache_clear") {
        std::optional<GNode> stub = cache_clear_function(graph);
        std::optional<GNode> parent = node_parent(graph, f);
        // Answering with Uninferable, not with an empty result, keeps the lookup from going on to
        // the model.
        if (!stub || !parent)
            return one(Value::uninferable());
        // The receiver is the scope of `f`'s parent, whereas `cache_info` binds `f` to itself.
        return one(Value::bound_method(
            *stub, make_rc<Value>(Value::node_ref(node_scope(graph, *parent)))));
    }
    // The wrapper has no node of its own here, so the wrapped function is `f` again.
    if (text == "__wrapped__")
        return one(Value::node_ref(f));
    return std::nullopt;
}

// Only references to module, function, class and lambda nodes count; a receiver of another value
// kind, such as an instance, gives false.
bool receiver_has_no_func(const ModuleGraph& graph, const Value& receiver) {
    if (receiver.kind() != ValueKind::NodeRef)
        return false;
    switch (node_kind(graph, receiver.node())) {
    case NodeKind::Module:
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::ClassDef:
    case NodeKind::Lambda:
        return true;
    default:
        return false;
    }
}

// For a bound method the model is asked first, and assigned attributes are reached only when it
// lacks the name. `function_attribute` uses the opposite order.
AttributeValues bound_model_attribute(ModuleGraph& graph, GNode f, const Rc<Value>& receiver,
                                      SymId name, std::string_view text, const ContextRef& ctx) {
    std::optional<Value> model = function_model_attribute(graph, f, text);
    if (!model)
        return callable_object_attribute(graph, f, name, ctx);
    if (model->kind() == ValueKind::BoundMethodDeferred) {
        // `__get__` of a bound method rebinds the same function to the same object.
        const GNode g = model->node();
        Value bound = Value::bound_method(g, receiver);
        return one(Value::bound_method_deferred(g, make_rc<Value>(std::move(bound))));
    }
    return one(std::move(*model));
}

// Whatever is neither "start" nor "stop" yields the step, so the caller must have checked the name
// already.
std::optional<NodeId> slice_part(const nodes::Slice& s, std::string_view text) {
    if (text == "start")
        return s.lower;
    if (text == "stop")
        return s.upper;
    return s.step;
}

} // namespace

InferOutcome function_attribute(ModuleGraph& graph, GNode f, SymId name, const ContextRef& ctx,
                                ValueConsumer consumer) {
    if (std::optional<Definitions> defs = assigned_definitions(graph, f, name))
        return infer_defining_nodes(graph, *defs, attribute_context(graph, ctx, name), std::nullopt,
                                    consumer);
    // Assignments were ruled out above, so this enters the chain one step later than
    // `callable_object_attribute` does.
    AttributeValues r = lru_cache_attribute(graph, f, name, ctx);
    if (const auto* k = std::get_if<InferenceErrorKind>(&r))
        return raised(*k);
    InferredValues& got = std::get<InferredValues>(r);
    // The values go out before the outcome, so a consumer may receive some and still see a raised
    // outcome returned. Once it stops, the remaining values are dropped.
    for (Value& v : got.values)
        if (consumer(std::move(v)) == Flow::Stop)
            return InferOutcome::Stopped;
    return got.outcome;
}

AttributeValues callable_object_attribute(ModuleGraph& graph, GNode f, SymId name,
                                          const ContextRef& ctx) {
    std::optional<Definitions> defs = assigned_definitions(graph, f, name);
    if (!defs)
        return lru_cache_attribute(graph, f, name, ctx);
    ContextRef work = attribute_context(graph, ctx, name);
    return collected(
        [&](ValueConsumer c) { return infer_defining_nodes(graph, *defs, work, std::nullopt, c); });
}

AttributeValues lru_cache_attribute(ModuleGraph& graph, GNode f, SymId name,
                                    const ContextRef& ctx) {
    const std::string_view text = name_view(graph, name);
    // The special names win over whatever the model has under the same name.
    if (std::optional<AttributeValues> r = lru_cache_name(graph, f, text))
        return std::move(*r);
    std::optional<Value> model = function_model_attribute(graph, f, text);
    if (!model)
        return InferenceErrorKind::Inference;
    const Definitions defs{definition_of(std::move(*model))};
    ContextRef work = attribute_context(graph, ctx, name);
    return collected(
        [&](ValueConsumer c) { return infer_defining_nodes(graph, defs, work, std::nullopt, c); });
}

AttributeValues method_attribute(ModuleGraph& graph, GNode f, const Rc<Value>& receiver, SymId name,
                                 const ContextRef& ctx) {
    const std::string_view text = name_view(graph, name);
    // `__func__` and `__self__` are settled before the split into bound and unbound, because both
    // kinds answer them.
    if (text == "__func__") {
        if (receiver && receiver_has_no_func(graph, *receiver))
            return InferenceErrorKind::Attribute;
        return one(Value::node_ref(f));
    }
    if (text == "__self__")
        return one(receiver ? *receiver : none_value());
    // Bound methods leave here, so the names below, `im_func` and `im_self` among them, are
    // special-cased for unbound methods only.
    if (receiver)
        return bound_model_attribute(graph, f, receiver, name, text, ctx);
    if (text == "im_func")
        return one(Value::node_ref(f));
    if (text == "im_self")
        return one(none_value());
    if (text == "__class__" || text == "im_class")
        return one(Value::node_ref((*well_known_builtins(graph))[WellKnown::Function]));
    // For these two names the model's value comes ahead of anything assigned on the function; if
    // the model has none, the usual chain follows.
    if (text == "__init__" || text == "__new__")
        if (std::optional<Value> model = function_model_attribute(graph, f, text))
            return one(std::move(*model));
    return callable_object_attribute(graph, f, name, ctx);
}

AttributeValues slice_attribute(ModuleGraph& graph, GNode s, SymId name, const ContextRef& ctx) {
    const Node& node = graph_node(graph, s);
    if (node.kind != NodeKind::Slice)
        return InferenceErrorKind::Attribute;
    const std::string_view text = name_view(graph, name);
    if (text == "start" || text == "stop" || text == "step") {
        std::optional<NodeId> part = slice_part(node.as<nodes::Slice>(), text);
        // A part left out of the source reads as None: for `x[1:]`, "start" infers the node `1`
        // and "stop" gives None.
        if (!part)
            return one(none_value());
        ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
        return collected([&](ValueConsumer c) { return infer_node(graph, s.m, *part, work, c); });
    }
    const GNode cls = (*well_known_builtins(graph))[WellKnown::Slice];
    InferredValues got = collected([&](ValueConsumer c) {
        return infer_class_attribute(graph, cls.m, cls.n, name, ctx, false, c);
    });
    // The error is reported only when nothing was found; values gathered before a raise are
    // returned together with the raised outcome.
    if (is_raised(got.outcome) && got.values.empty())
        return InferenceErrorKind::Inference;
    return got;
}

} // namespace vexorin
