/*
 * Each brain function here reduces call arguments to their first inferred value and answers in one
 * of up to three ways: a single value, an Uninferable result, or none when the call does not fit
 * the form it handles. The getattr and hasattr paths share getattr_arguments, which sorts the call
 * into a form; one then fetches the attribute's value, while the other looks only at how the
 * lookup ends. The isinstance path, which also serves issubclass, turns both arguments into
 * classes and searches the resolution order of the first. No state is kept between calls;
 * everything is read through the graph passed in.
 */
#include "pyinfer/brains/object_model.h"

#include <algorithm>
#include <ranges>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/builtins.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/iterable.h"
#include "pyinfer/protocols/value_type.h"

namespace vexorin {

namespace {

InferredValues answer_bool(bool b) {
    return single_value_result(Value::constant(make_rc<ConstValue>(ConstValue::boolean(b))));
}

// The class whose body holds the function `scope`, climbing frame by frame.
std::optional<GNode> enclosing_class_of(const ModuleGraph& graph, GNode scope) {
    // One climb object serves both loops, so each step continues from the node last reached.
    // Function frames are passed over: for a function nested in a method, the walk goes on through
    // the method to its class.
    ParentClimb climb(graph, scope);
    GNode at = scope;
    for (;;) {
        std::optional<GNode> up = climb.parent(at);
        if (!up)
            return std::nullopt;
        at = *up;
        // Nodes between two frames, such as an `if` around a def, are skipped here. If the parents
        // run out first, the break leaves `at` on a node that is not a class, and the next round
        // of the outer loop answers none.
        while (!node_is_frame(graph, at)) {
            std::optional<GNode> next = climb.parent(at);
            if (!next)
                break;
            at = *next;
        }
        if (node_kind(graph, at) == NodeKind::ClassDef)
            return at;
    }
}

bool is_class_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::ClassDef;
}

// A node entry replaced by the first value of its node; a value entry as itself.
std::optional<Value> entry_first_value(ModuleGraph& graph, const Definition& e,
                                       const ContextRef& ctx) {
    // Only the first value counts, even when the node could infer to several. The dereference
    // below is unchecked, so an entry that is not a node must hold a value.
    if (const GNode* g = e.as_node())
        return infer_first_value(graph, *g, ctx).value;
    return *e.as_value();
}

// The classes an isinstance or issubclass second argument names.
std::optional<ValueList> candidate_classes(ModuleGraph& graph, const Value& x,
                                           const ContextRef& ctx) {
    ValueList out;
    // A tuple still in source form: each element is inferred, and one failure drops the whole
    // answer, since a partial list could turn an unknown into a false. Tuples inside the tuple are
    // not flattened.
    if (x.kind() == ValueKind::NodeRef && node_kind(graph, x.node()) == NodeKind::Tuple) {
        for (const Definition& e : iterable_elements(graph, x)) {
            std::optional<Value> v = entry_first_value(graph, e, ctx);
            if (!v)
                return std::nullopt;
            out.push_back(std::move(*v));
        }
        return out;
    }
    // A tuple that already exists as a value may still hold node references, so those are inferred
    // once more, while the other elements are taken as they are.
    if (x.kind() == ValueKind::SequenceValue && x.sequence_kind() == SequenceKind::Tuple) {
        for (const Value& e : *x.elements()) {
            if (e.kind() != ValueKind::NodeRef) {
                out.push_back(e);
                continue;
            }
            std::optional<Value> v = infer_first_value(graph, e.node(), ctx).value;
            if (!v)
                return std::nullopt;
            out.push_back(std::move(*v));
        }
        return out;
    }
    // Anything but a tuple is passed on as the one candidate, class or not; undecidable_candidate
    // sorts it out later.
    out.push_back(x);
    return out;
}

// A candidate that cannot be a class the check could decide on.
bool undecidable_candidate(const ModuleGraph& graph, const Value& c) {
    switch (c.kind()) {
    case ValueKind::NodeRef:
        return is_literal_value_node(graph, c.node());
    case ValueKind::Uninferable:
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    // Kinds not listed pass as decidable, but brain_isinstance matches only node references, so
    // such a candidate can never give true.
    default:
        return false;
    }
}

std::optional<GNode> isinstance_object_class(ModuleGraph& graph, const Definition& e,
                                             const ContextRef& ctx) {
    // A node gets the type common to its inferred values, and gives none unless that type is a
    // class node; a ready value is asked for its type directly.
    if (const GNode* g = e.as_node()) {
        Value t = common_type_of_node(graph, *g, ctx);
        if (t.kind() != ValueKind::NodeRef)
            return std::nullopt;
        return t.node();
    }
    return type_of_value(graph, *e.as_value(), ctx);
}

} // namespace

std::optional<InferredValues> brain_super(ModuleGraph& graph, const std::vector<GNode>& args,
                                          ModId m, NodeId n, const ContextRef& ctx) {
    // The one-argument form is not modelled. With no arguments, class and object come from the
    // enclosing method; otherwise the first two arguments supply them.
    if (args.size() == 1)
        return std::nullopt;
    const GNode scope = node_scope(graph, {m, n});
    const NodeKind sk = node_kind(graph, scope);
    if (sk != NodeKind::FunctionDef && sk != NodeKind::AsyncFunctionDef)
        return std::nullopt;
    // Only methods and class methods have a first parameter from which the bare form can take its
    // object, so static methods and plain functions give none. The test applies to the
    // two-argument form as well.
    const FunctionKind kind = function_type(graph, scope);
    if (kind != FunctionKind::Method && kind != FunctionKind::ClassMethod)
        return std::nullopt;
    std::optional<GNode> cls = enclosing_class_of(graph, scope);
    if (!cls)
        return std::nullopt;
    Value pointer = Value::node_ref(*cls);
    Value self;
    // In a class method the bound object is the class itself, in an ordinary method an instance of
    // it.
    if (args.empty()) {
        self = kind == FunctionKind::ClassMethod ? Value::node_ref(*cls)
                                                 : instance_of_class(graph, *cls);
    } else {
        std::optional<Value> v0 = first_value_under(graph, args[0], ctx);
        if (!v0)
            return std::nullopt;
        std::optional<Value> v1 = first_value_under(graph, args[1], ctx);
        if (!v1)
            return std::nullopt;
        pointer = std::move(*v0);
        self = std::move(*v1);
    }
    if (!is_class_ref(graph, pointer) || self.is_uninferable())
        return std::nullopt;
    // The payload keeps two classes that may differ: for super(A, self) written in a method of B,
    // the pointer is A and the enclosing class is B.
    return single_value_result(Value::super_object(
        make_rc<SuperPayload>(SuperPayload{pointer.node(), *cls, scope, make_rc<Value>(self)})));
}

std::optional<InferredValues> brain_property(ModuleGraph& graph, const std::vector<GNode>& args,
                                             const ContextRef& ctx) {
    if (args.empty())
        return std::nullopt;
    std::optional<Value> v = first_value_under(graph, args[0], ctx);
    // Only the first argument, the getter, is read, and it must infer to a function-like node; any
    // further arguments have no effect on the result.
    if (!v || v->kind() != ValueKind::NodeRef || !is_function_like(graph, v->node()))
        return std::nullopt;
    return single_value_result(Value::property(v->node(), true));
}

GetattrArguments getattr_arguments(ModuleGraph& graph, const std::vector<GNode>& args,
                                   const ContextRef& ctx) {
    GetattrArguments out;
    // The form starts as Invalid, so each early return below reports that without setting it. A
    // third argument is neither inferred nor checked here; brain_getattr does that when it needs
    // the default.
    if (args.size() != 2 && args.size() != 3)
        return out;
    std::optional<Value> object = first_value_under(graph, args[0], ctx);
    if (!object)
        return out;
    std::optional<Value> name = first_value_under(graph, args[1], ctx);
    if (!name)
        return out;
    // This must come before the constant test: an uninferable name has no string constant and
    // would otherwise be reported as Invalid instead of Unresolved.
    if (object->is_uninferable() || name->is_uninferable()) {
        out.form = GetattrArguments::Form::Unresolved;
        return out;
    }
    std::optional<ConstValue> c = value_constant(graph, *name);
    const auto* text = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
    if (!text)
        return out;
    out.form = GetattrArguments::Form::Named;
    out.object = std::move(*object);
    out.name = text->utf8;
    return out;
}

std::optional<InferredValues> brain_getattr(ModuleGraph& graph, const std::vector<GNode>& args,
                                            const ContextRef& ctx) {
    GetattrArguments a = getattr_arguments(graph, args, ctx);
    if (a.form == GetattrArguments::Form::Invalid)
        return std::nullopt;
    if (a.form == GetattrArguments::Form::Unresolved)
        return uninferable_result();
    const Value& object = a.object;
    if (object.kind() == ValueKind::EvaluatedObject ||
        (object.kind() == ValueKind::NodeRef && is_lambda_or_unknown(graph, object.node())))
        return uninferable_result();
    // The name is interned only now, once the call is known to have a usable object and a constant
    // string name.
    FirstValue found = first_attribute_value(graph, object, intern_name(graph, a.name), ctx);
    if (found.value)
        return single_value_result(std::move(*found.value));
    // The default is inferred only after the lookup has yielded no value, whatever the reason. So
    // getattr(x, 'a', 0) gives the attribute's value if there is one and 0 otherwise; without a
    // default the answer is none.
    if (args.size() == 3)
        if (std::optional<Value> fallback = first_value_under(graph, args[2], ctx))
            return single_value_result(std::move(*fallback));
    return std::nullopt;
}

AttributeLookup hasattr_lookup(ModuleGraph& graph, const Value& object, SymId name,
                               const ContextRef& ctx) {
    // An empty result counts as found, so a caller wanting an undecided answer for an uninferable
    // object has to test for it first, as brain_hasattr does.
    if (object.is_uninferable())
        return {};
    if (object.kind() == ValueKind::NodeRef) {
        const GNode g = object.node();
        switch (node_kind(graph, g)) {
        case NodeKind::Module:
            return module_getattr(graph, g.m, name, false);
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
        case NodeKind::Lambda: {
            bool bound = false;
            {
                // A name assigned on the function, as by f.cache = 1, is recorded in this table.
                // The inner braces end the life of `table` once the flag is set, before the name
                // text is fetched.
                auto table = graph.objects.instance_attributes.read();
                auto it = table->find(g);
                bound = it != table->end() && it->second.contains(name);
            }
            const std::string_view text = name_view(graph, name);
            if (bound || std::ranges::find(kFunctionSpecialAttributes, text) !=
                             kFunctionSpecialAttributes.end())
                return {};
            // For functions and lambdas the two sources above are the whole answer, so any other
            // name is reported as an attribute error and hasattr becomes false rather than
            // undecided.
            return AttributeLookup::fail(InferenceErrorKind::Attribute);
        }
        case NodeKind::ClassDef:
            return class_getattr(graph, g, name, ctx, true);
        default:
            break;
        }
    }
    return special_attribute(graph, object, name, ctx, true);
}

std::optional<InferredValues> brain_hasattr(ModuleGraph& graph, const std::vector<GNode>& args,
                                            const ContextRef& ctx) {
    GetattrArguments a = getattr_arguments(graph, args, ctx);
    // Unlike brain_getattr, an Invalid form gives Uninferable here, not none.
    if (a.form != GetattrArguments::Form::Named || a.object.is_uninferable())
        return uninferable_result();
    AttributeLookup found = hasattr_lookup(graph, a.object, intern_name(graph, a.name), ctx);
    if (found.found())
        return answer_bool(true);
    // Only a plain missing attribute proves false; any other failure means the lookup itself could
    // not be completed. The dereference relies on `error` being set whenever found() is false.
    if (*found.error == InferenceErrorKind::Attribute)
        return answer_bool(false);
    return uninferable_result();
}

std::optional<InferredValues> brain_isinstance(ModuleGraph& graph, ModId m, NodeId n,
                                               const ContextRef& ctx, bool subclass) {
    CallArguments call = inferred_call_arguments(graph, m, n, ctx);
    if (!inferable_keyword_arguments(call).empty())
        return std::nullopt;
    std::vector<Definition> p = inferable_positional_arguments(call);
    if (p.size() != 2)
        return std::nullopt;
    std::optional<GNode> object_class;
    // issubclass needs its first argument to be a class itself, whereas isinstance takes the class
    // of the object, worked out further down after the candidates are known.
    if (subclass) {
        std::optional<Value> first = entry_first_value(graph, p[0], ctx);
        if (!first || !is_class_ref(graph, *first))
            return std::nullopt;
        object_class = first->node();
    }
    std::optional<Value> second = entry_first_value(graph, p[1], ctx);
    if (!second)
        return std::nullopt;
    std::optional<ValueList> candidates = candidate_classes(graph, *second, ctx);
    if (!candidates)
        return std::nullopt;
    if (!subclass) {
        object_class = isinstance_object_class(graph, p[0], ctx);
        if (!object_class)
            return std::nullopt;
    }
    std::optional<std::vector<GNode>> mro;
    // Candidates are tried in order and the first match ends the search, so an undecidable one
    // matters only if nothing before it matched: for an instance of A, (A, 3) gives true but (B,
    // 3), with B unrelated, gives none. An empty tuple skips the loop and gives false.
    for (const Value& c : *candidates) {
        if (undecidable_candidate(graph, c))
            return std::nullopt;
        // The resolution order is computed once, at the first decidable candidate, and reused for
        // the rest. If it cannot be computed, no answer is given.
        if (!mro) {
            MroResult r = compute_mro(graph, *object_class, ContextRef(), 0);
            if (!std::holds_alternative<std::vector<GNode>>(r))
                return std::nullopt;
            mro = std::get<std::vector<GNode>>(std::move(r));
        }
        if (c.kind() == ValueKind::NodeRef && std::ranges::find(*mro, c.node()) != mro->end())
            return answer_bool(true);
    }
    return answer_bool(false);
}

} // namespace vexorin
