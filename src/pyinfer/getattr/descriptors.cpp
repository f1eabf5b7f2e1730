/*
 * Resolves an attribute in stages: look the name up, narrow the definitions found, infer those
 * left, and pass each value through a rule object that decides what the consumer gets. An instance
 * is first answered from the special attributes; failing that, the class lookup runs with
 * BindToInstance as its consumer, so values meet ClassValueRule first and BindToInstance second.
 * The second rule depends on the first, which turns plain functions into the unbound methods it
 * binds. Both rules hold references to locals of the call that builds them, including the flag
 * that records a consumer's stop, and must not outlive that call.
 */
#include "pyinfer/getattr/descriptors.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "platform/small_vec.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// A recorded scope takes precedence over the tree. The inner block ends the access to the map
// before the tree is walked.
std::optional<GNode> scope_of_parent(const ModuleGraph& graph, GNode g) {
    {
        auto scopes = graph.objects.synthetic_scopes.read();
        if (auto it = scopes->find(g); it != scopes->end())
            return it->second;
    }
    std::optional<GNode> parent = node_parent(graph, g);
    if (!parent)
        return std::nullopt;
    // Asked of the parent, so that a function or class gives the scope around it and not its own.
    return node_scope(graph, *parent);
}

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// The entries after the same-scope rule: those defined where the first one is.
// Moves the entries at `keep` to the front, in order, and drops the others: the
// filters below work in the list they are given.
void keep_only(Definitions& entries, std::span<const bool> keep) {
    std::size_t kept = 0;
    // With keep = {true, false, true}, entry 0 stays put, entry 2 moves to slot 1 and the tail
    // from 2 is erased. The comparison with i avoids moving an entry onto itself. `keep` needs a
    // flag for each entry.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (keep[i] && kept++ != i)
            entries[kept - 1] = std::move(entries[i]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
}

// If the first entry is defined in class A and later ones in a base B, only those of A stay, while
// two definitions in different branches of A both do. Without a scope for the first entry there is
// nothing to compare with, and the list is returned whole.
Definitions same_scope_entries(const ModuleGraph& graph, Definitions entries) {
    if (entries.size() < 2)
        return entries;
    std::optional<GNode> first = entry_parent_scope(graph, entries.front());
    if (!first)
        return entries;
    SmallVec<bool, 16> keep;
    keep.push_back(true);
    // An entry without a scope compares unequal to the first one's and is dropped.
    for (std::size_t i = 1; i < entries.size(); ++i)
        keep.push_back(entry_parent_scope(graph, entries[i]) == first);
    keep_only(entries, keep);
    return entries;
}

// The prefix tells a definition to be inferred (N) from a ready value (V).
std::string entry_trace_text(const ModuleGraph& graph, const Definition& d) {
    if (const GNode* g = d.as_node())
        return "N:" + node_qualified_name(graph, *g);
    return "V:" + value_dump_text(graph, *d.as_value());
}

void trace_entries(const ModuleGraph& graph, GNode cls, SymId name, const Definitions& entries) {
    std::string line =
        "IGA-ATTRS " + node_qualified_name(graph, cls) + " ." + name_text(graph, name) + " = [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i)
            line += ", ";
        line += entry_trace_text(graph, entries[i]);
    }
    line += "]\n";
    std::fputs(line.c_str(), stderr);
}

// Whether a decorator of the function is named "<something>.setter" (or "setter").
bool has_setter_decorator(ModuleGraph& graph, GNode f, const ContextRef& ctx) {
    for (const std::optional<std::string>& n : decorator_qualified_names(graph, f, ctx)) {
        if (!n)
            continue;
        // Only the part after the last dot is compared, so "m.C.x.setter" matches as "setter".
        const std::size_t dot = n->rfind('.');
        if ((dot == std::string::npos ? *n : n->substr(dot + 1)) == "setter")
            return true;
    }
    return false;
}

bool find_setter(ModuleGraph& graph, const Definitions& entries, const ContextRef& ctx) {
    for (auto i = next_function_entry(graph, entries, 0); i;
         i = next_function_entry(graph, entries, *i + 1))
        if (has_setter_decorator(graph, *entries[*i].as_node(), ctx))
            return true;
    return false;
}

// Only the last function definition stays, with earlier ones that make properties
// (asked without the attribute's context).
Definitions last_function_entries(ModuleGraph& graph, Definitions entries) {
    std::optional<std::size_t> last;
    for (auto i = next_function_entry(graph, entries, 0); i;
         i = next_function_entry(graph, entries, *i + 1))
        last = i;
    // With no function among the entries there is nothing to narrow.
    if (!last)
        return entries;
    SmallVec<bool, 16> keep;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const GNode* g = entries[i].as_node();
        const bool function = g && is_def(graph, *g);
        // For a property getter followed by its setter function, the setter stays as the last
        // function and the getter as a property; of two plain functions only the second stays. The
        // order of the tests means decorators are inferred only for earlier functions.
        keep.push_back(!function || i == *last ||
                       decorators_make_property(graph, *g, ContextRef()));
    }
    keep_only(entries, keep);
    return entries;
}

// Tells which values have their class searched for `__get__`. Literal container nodes count like
// container values; other node references, such as classes and functions, do not.
bool is_descriptor_candidate(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::Generator:
        return true;
    case ValueKind::NodeRef: {
        const NodeKind k = node_kind(graph, v.node());
        return k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::List ||
               k == NodeKind::Tuple;
    }
    default:
        return false;
    }
}

// The per-value rule of a class attribute.
struct ClassValueRule {
    ModuleGraph& graph;
    GNode cls;
    bool class_context;
    const std::optional<Value>& metaclass;
    // Taken from the entries before they are narrowed; when true, property() does not make up a
    // call context.
    bool has_setter;
    const ContextRef& work;
    ValueConsumer consumer;
    // Shared with infer_class_attribute, which reads it once inference returns, whatever outcome
    // that reports.
    bool& stopped;

    // Values leave through here, or through the forwarding consumer of call_property, so that a
    // stop is recorded on either way.
    Flow pass(Value v) {
        Flow f = consumer(std::move(v));
        if (f == Flow::Stop)
            stopped = true;
        return f;
    }

    // Compares the scope around the function with the metaclass node itself, so a property
    // inherited from a base of the metaclass does not match.
    bool defined_in_metaclass(GNode f) const {
        if (!metaclass || metaclass->kind() != ValueKind::NodeRef)
            return false;
        std::optional<GNode> parent = node_parent(graph, f);
        return parent && node_scope(graph, *parent) == metaclass->node();
    }

    Flow call_property(GNode f) {
        // The results go straight to the consumer and are not put through this rule again. The
        // flag, not the outcome of the call, decides whether the walk over the definitions goes
        // on.
        infer_function_call(graph, f, cls, work, ForwardValueNotingStop{consumer, stopped});
        return stopped ? Flow::Stop : Flow::Go;
    }

    Flow property(Value v) {
        const GNode f = v.node();
        // Reading a property on its class gives the property itself. One defined on the metaclass
        // is called instead, because the class is then the instance it is read from.
        if (class_context)
            return defined_in_metaclass(f) ? call_property(f) : pass(std::move(v));
        // Without a call context, one is made with the property function's own parameter nodes as
        // arguments. An existing context is left as it is.
        if (!*work->call_context.read() && !has_setter) {
            Rc<CallContext> call =
                new_call_context(graph, node_entries_of_gnodes(parameter_nodes(graph, f)), {}, v);
            *work->call_context.write() = std::move(call);
        }
        return call_property(f);
    }

    Flow function(Value v) {
        const GNode f = v.node();
        switch (function_type(graph, f)) {
        case FunctionKind::ClassMethod:
            // Bound to the class that was asked, not the one holding the definition: for a class
            // method f of C read through a subclass D, the receiver is D.
            return pass(Value::bound_method(f, make_rc<Value>(Value::node_ref(cls))));
        case FunctionKind::StaticMethod:
            // Stays a plain node reference, which BindToInstance then passes on without binding.
            return pass(std::move(v));
        default:
            // For an instance lookup this is the form BindToInstance waits for; for a class lookup
            // it is the final answer.
            return pass(Value::unbound_method(f));
        }
    }

    Flow operator()(Value v) {
        // Constants are settled first and skip the search for `__get__`.
        if (value_constant_ptr(graph, v))
            return pass(std::move(v));
        if (is_descriptor_candidate(graph, v)) {
            std::optional<GNode> k = class_of_value(graph, v);
            // A class with `__get__` makes the value a descriptor. Its `__get__` is not run, so
            // the result is unknown; a value without a known class passes unchanged.
            if (k && class_getattr(graph, *k, intern_name(graph, "__get__"), work, true).found())
                return pass(Value::uninferable());
            return pass(std::move(v));
        }
        if (v.kind() == ValueKind::Property)
            return property(std::move(v));
        if (v.kind() == ValueKind::NodeRef && is_def(graph, v.node()))
            return function(std::move(v));
        return pass(std::move(v));
    }
};

// The per-value rule of an attribute asked for an instance.
struct BindToInstance {
    ModuleGraph& graph;
    const Value& owner;
    const ContextRef& work;
    ValueConsumer consumer;
    bool& stopped;
    // Set as soon as one value arrives, even if that value is then dropped;
    // infer_instance_attribute uses it to choose the error it reports.
    bool& seen;

    Flow pass(Value v) {
        Flow f = consumer(std::move(v));
        if (f == Flow::Stop)
            stopped = true;
        return f;
    }

    bool is_self_lambda(GNode g) const {
        const auto* lambda = graph_node(graph, g).try_as<nodes::Lambda>();
        if (!lambda || node_kind(graph, g) != NodeKind::Lambda)
            return false;
        const auto* a = graph_node(graph, {g.m, lambda->args}).try_as<nodes::Arguments>();
        // Goes by the spelling of the first ordinary parameter: `lambda self: 1` is bound, `lambda
        // x: 1` is not. Positional-only parameters are not looked at.
        return a && !a->args.empty() && is_assign_name_self(graph, {g.m, a->args.front()});
    }

    // The method gets its own copy of the owner, so it does not depend on the reference held here.
    Value bound(GNode f) const { return Value::bound_method(f, make_rc<Value>(owner)); }

    Flow operator()(Value v) {
        seen = true;
        switch (v.kind()) {
        case ValueKind::NodeRef:
            return pass(is_self_lambda(v.node()) ? bound(v.node()) : std::move(v));
        case ValueKind::BoundMethod: {
            // A class method normally passes on still bound to its class; one that also makes a
            // property has to be called to give the attribute's value.
            if (!decorators_make_property(graph, v.node(), ContextRef()))
                return pass(std::move(v));
            // At the depth limit this value is left out and the walk goes on with the next one.
            if (at_max_depth(graph))
                return Flow::Go;
            {
                // The block limits the extra depth level to the call below.
                const DepthGuard deeper(graph);
                infer_call_of_value(graph, v, std::nullopt, work,
                                    ForwardValueNotingStop{consumer, stopped});
            }
            return stopped ? Flow::Stop : Flow::Go;
        }
        case ValueKind::UnboundMethod:
            if (decorators_make_property(graph, v.node(), ContextRef())) {
                // What the property returns is the attribute's value, so it goes to the consumer
                // directly and is not bound to the owner.
                infer_function_call(graph, v.node(), std::nullopt, work,
                                    ForwardValueNotingStop{consumer, stopped});
                return stopped ? Flow::Stop : Flow::Go;
            }
            return pass(bound(v.node()));
        default:
            return pass(std::move(v));
        }
    }
};

InferOutcome missing_class_attribute(ModuleGraph& graph, GNode cls, SymId name,
                                     const ContextRef& work, ValueConsumer consumer) {
    const std::string_view text = name_view(graph, name);
    // Names with two leading underscores get no fallback, so a missing `__len__` raises even if
    // the class has its own `__getattr__`.
    if (text.size() >= 2 && text.starts_with("__"))
        return raised(InferenceErrorKind::Inference);
    // `__getattribute__` is asked about only when `__getattr__` is not found at all (2). Only user
    // code (1) counts in the end, since object itself supplies a `__getattribute__`; the attribute
    // then exists with one unknown value.
    std::uint8_t defined = class_attribute_user_defined(graph, cls, work, "__getattr__");
    if (defined == 2)
        defined = class_attribute_user_defined(graph, cls, work, "__getattribute__");
    if (defined != 1)
        return raised(InferenceErrorKind::Inference);
    return outcome_of(consumer(Value::uninferable()));
}

// The entries of an object-model answer, with methods bound to the owner and
// properties called.
bool is_unbound_method_entry(const Definition& d) {
    const Value* v = d.as_value();
    return v && v->kind() == ValueKind::UnboundMethod;
}

// Entries keep their order, but a property is replaced in place by the values its call gives, so
// the list can grow or shrink.
Definitions bound_special_entries(ModuleGraph& graph, const Value& owner, Definitions found,
                                  const ContextRef& work) {
    // Only unbound methods change; most answers hold none and stand as they are.
    if (std::none_of(found.begin(), found.end(), is_unbound_method_entry))
        return found;
    Definitions out;
    for (Definition& d : found) {
        const Value* v = d.as_value();
        if (!v || v->kind() != ValueKind::UnboundMethod) {
            out.push_back(std::move(d));
            continue;
        }
        const GNode f = v->node();
        if (!decorators_make_property(graph, f, ContextRef())) {
            out.push_back(Definition::value(Value::bound_method(f, make_rc<Value>(owner))));
            continue;
        }
        ValueList values;
        // The values are collected before use because the caller needs them as definitions, to be
        // inferred along with the rest.
        infer_function_call(graph, f, std::nullopt, work, CollectValue{values});
        for (Value& r : values)
            out.push_back(Definition::value(std::move(r)));
    }
    return out;
}

} // namespace

std::optional<GNode> entry_parent_scope(const ModuleGraph& graph, const Definition& entry) {
    if (const GNode* g = entry.as_node())
        return scope_of_parent(graph, *g);
    // An entry that is not a node is taken to hold a value, so the pointer is not tested.
    const Value& v = *entry.as_value();
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return scope_of_parent(graph, v.node());
    // Constants and containers, among others, have no node to place them, so same_scope_entries
    // keeps them only when the first entry has no scope or is the entry itself.
    default:
        return std::nullopt;
    }
}

// To visit each function entry, start at 0 and go on from the returned index plus one; a start
// past the end gives none.
std::optional<std::size_t> next_function_entry(const ModuleGraph& graph, const Definitions& entries,
                                               std::size_t from) {
    for (std::size_t i = from; i < entries.size(); ++i)
        if (const GNode* g = entries[i].as_node(); g && is_def(graph, *g))
            return i;
    return std::nullopt;
}

std::vector<GNode> parameter_nodes(const ModuleGraph& graph, GNode f) {
    const Node& node = graph_node(graph, f);
    std::optional<NodeId> args;
    if (const auto* def = node.try_as<nodes::FunctionDef>())
        args = def->args;
    else if (const auto* lambda = node.try_as<nodes::Lambda>())
        args = lambda->args;
    std::vector<GNode> out;
    if (!args)
        return out;
    const auto* a = graph_node(graph, {f.m, *args}).try_as<nodes::Arguments>();
    if (!a)
        return out;
    // The order is that of a Python signature: `def f(a, /, b, *c, d, **e)` gives a, b, c, d, e.
    // property() passes the list on as call arguments in this order.
    for (NodeId p : a->posonlyargs)
        out.push_back({f.m, p});
    for (NodeId p : a->args)
        out.push_back({f.m, p});
    if (a->vararg_node)
        out.push_back({f.m, *a->vararg_node});
    for (NodeId p : a->kwonlyargs)
        out.push_back({f.m, p});
    if (a->kwarg_node)
        out.push_back({f.m, *a->kwarg_node});
    return out;
}

Definitions node_entries_of_gnodes(const std::vector<GNode>& nodes) {
    Definitions out;
    for (GNode g : nodes)
        out.push_back(Definition::node(g));
    return out;
}

bool is_assign_name_self(const ModuleGraph& graph, GNode g) {
    return node_kind(graph, g) == NodeKind::AssignName && node_name_string(graph, g) == "self";
}

InferOutcome infer_class_attribute(ModuleGraph& graph, ModId m, NodeId n, SymId name,
                                   const ContextRef& ctx, bool class_context,
                                   ValueConsumer consumer) {
    const GNode cls{m, n};
    // The lookup name is set on the clone, so the caller's context keeps its own.
    // infer_instance_attribute relies on this when it passes its context in.
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
    work->lookup_name = name;
    const std::optional<Value> metaclass = class_metaclass(graph, cls, work);
    AttributeLookup found = class_getattr(graph, cls, name, work, class_context);
    if (!found.found())
        return missing_class_attribute(graph, cls, name, work, consumer);
    // The scope filter must come before last_function_entries. With f defined in C and then in its
    // base B, taking the last function first would keep the one of B and lose the one of C.
    Definitions entries = same_scope_entries(graph, std::move(found.definitions));
    if (trace_infer_enabled())
        trace_entries(graph, cls, name, entries);
    // Looked for before the next step, which can drop the function that carries the setter
    // decorator.
    const bool has_setter = find_setter(graph, entries, work);
    entries = last_function_entries(graph, std::move(entries));
    bool stopped = false;
    ClassValueRule rule{graph, cls, class_context, metaclass, has_setter, work, consumer, stopped};
    InferOutcome o = infer_defining_nodes(graph, entries, work, cls, ValueConsumer(rule));
    // A stop by the consumer overrides whatever outcome the inference reports.
    return stopped ? InferOutcome::Stopped : o;
}

InferOutcome infer_instance_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                      const ContextRef& ctx, ValueConsumer consumer) {
    // No clone here: a context passed in keeps the new lookup name after the return.
    ContextRef work = ctx ? ctx : new_inference_context(graph);
    work->lookup_name = name;
    // An answer found here ends the search, and the class is not consulted.
    AttributeLookup special = special_attribute(graph, owner, name, work, false);
    if (special.found()) {
        Definitions entries =
            bound_special_entries(graph, owner, std::move(special.definitions), work);
        // The consumer is used without BindToInstance, as bound_special_entries has already bound
        // the methods and called the properties.
        return infer_defining_nodes(graph, entries, work, std::nullopt, consumer);
    }
    std::optional<GNode> cls = class_of_value(graph, owner);
    if (!cls)
        return raised(InferenceErrorKind::Inference);
    bool stopped = false;
    bool seen = false;
    BindToInstance rule{graph, owner, work, consumer, stopped, seen};
    // False for the class context: properties are called and plain functions arrive unbound, ready
    // for the rule to bind to the owner.
    InferOutcome o =
        infer_class_attribute(graph, cls->m, cls->n, name, work, false, ValueConsumer(rule));
    if (stopped)
        return InferOutcome::Stopped;
    if (!is_raised(o))
        return InferOutcome::Done;
    // An error after at least one value is reported as it came; if no value arrived, the kind
    // becomes Inference whatever it was before.
    return seen ? o : raised(InferenceErrorKind::Inference);
}

} // namespace vexorin
