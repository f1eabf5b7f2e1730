/*
 * Answers attribute lookups on `super()` values. infer_super_attribute takes the classes after the
 * super's own class from super_mro, infers the name in those that define it, and streams the
 * results through SuperValueRule, which binds functions, calls properties and passes other values
 * on. Names that none of those classes defines fall back to own_attribute. Values reach the
 * consumer as they are found, so its `Stop` ends the search early.
 */
#include "pyinfer/getattr/super.h"

#include <string>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/defining.h"

namespace vexorin {

namespace {

std::optional<GNode> super_type(const ModuleGraph& graph, const Value& object) {
    switch (object.kind()) {
    // A class node stands for itself, so a super bound to a class searches that class's own order,
    // not its metaclass's.
    case ValueKind::NodeRef:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return object.node();
    default:
        return std::nullopt;
    }
    (void)graph;
}

// Turns each value found in class `k` into what `super` gives for it.
struct SuperValueRule {
    ModuleGraph& graph;
    const SuperPayload& sup;
    GNode k;
    const ContextRef& caller_ctx;
    ValueConsumer consumer;
    bool& stopped;

    Flow pass(Value v) {
        Flow f = consumer(std::move(v));
        if (f == Flow::Stop)
            stopped = true;
        return f;
    }

    bool class_based() const {
        return sup.object->kind() == ValueKind::NodeRef &&
               node_kind(graph, sup.object->node()) == NodeKind::ClassDef;
    }

    // Gives what calling the getter gives. The call's own outcome is dropped: if it yields no
    // value, the consumer gets one uninferable value instead.
    Flow call_property(GNode f) {
        bool any = false;
        infer_function_call(graph, f, std::nullopt, caller_ctx, [&](Value v) {
            any = true;
            return pass(std::move(v));
        });
        if (stopped)
            return Flow::Stop;
        return any ? Flow::Go : pass(Value::uninferable());
    }

    // The order of the tests matters. Class methods bind to `k`, the class holding the definition,
    // not to the super's object. Static methods, other functions seen through a class-bound super,
    // and plain methods asked for inside a class method come out unbound. This precedes the
    // property test, so a property function reached through a class-bound super is passed on
    // uncalled.
    Flow function(Value v) {
        const GNode f = v.node();
        const FunctionKind kind = function_type(graph, f);
        if (kind == FunctionKind::ClassMethod)
            return pass(Value::bound_method(f, make_rc<Value>(Value::node_ref(k))));
        const bool scope_is_classmethod =
            function_type(graph, sup.scope_function) == FunctionKind::ClassMethod;
        if ((kind == FunctionKind::Method && scope_is_classmethod) ||
            kind == FunctionKind::StaticMethod || class_based())
            return pass(std::move(v));
        if (decorators_make_property(graph, f, ContextRef()))
            return call_property(f);
        return pass(Value::bound_method(f, make_rc<Value>(Value::node_ref(k))));
    }

    Flow operator()(Value v) {
        if (v.kind() == ValueKind::NodeRef) {
            const NodeKind nk = node_kind(graph, v.node());
            if (nk == NodeKind::FunctionDef || nk == NodeKind::AsyncFunctionDef)
                return function(std::move(v));
        }
        if (v.kind() == ValueKind::Property)
            return call_property(v.node());
        return pass(std::move(v));
    }
};

// The super object's own attributes, for names no class of its order defines.
InferOutcome own_attribute(ModuleGraph& graph, const Value& owner, std::string_view text,
                           ValueConsumer consumer) {
    const SuperPayload& sup = *owner.super_payload();
    if (text == "__new__" || text == "__init__") {
        std::optional<std::pair<GNode, GNode>> stubs = object_method_stubs(graph);
        if (!stubs)
            return raised(InferenceErrorKind::Attribute);
        const GNode stub = text == "__new__" ? stubs->first : stubs->second;
        return outcome_of(consumer(bound_method_on_value(stub, owner)));
    }
    // The object is non-null here, because super_mro has already refused an owner without one.
    if (text == "__self__")
        return outcome_of(consumer(*sup.object));
    if (text == "__thisclass__")
        return outcome_of(consumer(Value::node_ref(sup.this_class)));
    if (text == "__self_class__")
        return outcome_of(consumer(Value::node_ref(sup.enclosing_class)));
    return raised(InferenceErrorKind::Attribute);
}

} // namespace

Value bound_method_on_value(GNode function, const Value& receiver) {
    return Value::bound_method(function, make_rc<Value>(receiver));
}

std::variant<std::vector<GNode>, InferenceErrorKind> super_mro(ModuleGraph& graph,
                                                               const Value& owner) {
    if (owner.kind() != ValueKind::Super || !owner.super_payload() ||
        !owner.super_payload()->object)
        return InferenceErrorKind::Super;
    const SuperPayload& sup = *owner.super_payload();
    std::optional<GNode> type = super_type(graph, *sup.object);
    if (!type)
        return InferenceErrorKind::Super;
    const SharedMroResult mro = compute_shared_mro(graph, *type, ContextRef(), 0);
    const auto* shared = std::get_if<Rc<const ClassOrder>>(&mro);
    if (!shared)
        return InferenceErrorKind::Super;
    const ClassOrder& order = **shared;
    // With the order [D, B, C, object] and `this_class` B, k is 1 and the result is [C, object]. A
    // class in last place gives an empty list, not an error.
    for (std::size_t k = 0; k < order.size(); ++k)
        if (order[k] == sup.this_class)
            return std::vector<GNode>(order.begin() + k + 1, order.end());
    return InferenceErrorKind::Super;
}

InferOutcome infer_super_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer) {
    if (owner.kind() != ValueKind::Super || !owner.super_payload())
        return raised(InferenceErrorKind::Attribute);
    const std::string_view text = name_view(graph, name);
    // Answered before the order is computed, so it works even where super_mro would fail.
    if (text == "__class__")
        return outcome_of(
            consumer(Value::node_ref((*well_known_builtins(graph))[WellKnown::Super])));
    auto mro = super_mro(graph, owner);
    const auto* classes = std::get_if<std::vector<GNode>>(&mro);
    if (!classes)
        return raised(InferenceErrorKind::Attribute);
    const SuperPayload& sup = *owner.super_payload();
    bool found = false;
    // Does not end at the first match: each class defining the name adds the values of its first
    // definition until the consumer stops.
    for (GNode k : *classes) {
        std::vector<GNode> defs = local_name_definitions(graph, k, name);
        if (defs.empty())
            continue;
        // A new clone per class keeps path marks made for one class out of the next. Cloning does
        // not carry `lookup_name` over, so it is set here.
        ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
        work->lookup_name = name;
        bool stopped = false;
        SuperValueRule rule{graph, sup, k, ctx, consumer, stopped};
        const Definitions first{Definition::node(defs.front())};
        InferOutcome o =
            infer_defining_nodes(graph, first, work, std::nullopt, ValueConsumer(rule));
        if (stopped)
            return InferOutcome::Stopped;
        // Inference and name errors in one class do not end the search, and that class still
        // counts as found, so the result can be `Done` without a value.
        if (is_raised(o) && raised_kind(o) != InferenceErrorKind::Inference &&
            raised_kind(o) != InferenceErrorKind::NameError)
            return o;
        found = true;
    }
    if (found)
        return InferOutcome::Done;
    return own_attribute(graph, owner, text, consumer);
}

} // namespace vexorin
