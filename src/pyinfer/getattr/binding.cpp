/*
 * Works out the values a function parameter holds, either from the call being inferred or, without
 * one, from what the definition itself tells. infer_parameter starts from an `Arguments` node: it
 * tries the implicit first parameter, then a call whose callee has the function's name, then empty
 * star parameters and defaults. A matching call is flattened by build_call_arguments and handed to
 * infer_bound_argument, which picks the argument for one name. parameter_target_values takes the
 * same path for an assignment target, but looks for the call first. The context carries the shared
 * state: the current call, the bound object and the lookup name. Values go to the consumer one at
 * a time, and the collecting variants gather them in a list.
 */
#include "pyinfer/getattr/binding.h"

#include <algorithm>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"

namespace vexorin {

namespace {

InferOutcome fail() {
    return raised(InferenceErrorKind::Inference);
}

// An empty value is not an error here: the run ends Done with nothing reported.
InferOutcome yield_if(ValueConsumer consumer, std::optional<Value> v) {
    return v ? outcome_of(consumer(std::move(*v))) : InferOutcome::Done;
}

bool is_class_ref(const ModuleGraph& graph, const std::optional<Value>& v) {
    return v && v->kind() == ValueKind::NodeRef && node_is_classdef(graph, v->node());
}

// The kinds whose first parameter is filled by the object or class the function is reached
// through, so that call arguments start at the second one.
bool is_method_kind(FunctionKind k) {
    return k == FunctionKind::Method || k == FunctionKind::ClassMethod;
}

std::optional<Value> bound_value_of(const ContextRef& ctx) {
    if (!ctx)
        return std::nullopt;
    return *ctx->bound_value.read();
}

// Whether `node` is named by the `*args` or `**kwargs` name.
bool names_star_parameter(const ModuleGraph& graph, const Signature& s, GNode node) {
    std::optional<SymId> id = assign_name_id(graph, node);
    // The test on `id` matters: a node without a name gives an empty optional, which would compare
    // equal to the empty `vararg` or `kwarg` of a function that has no such parameter.
    return id && (id == s.vararg || id == s.kwarg);
}

SmallVec<GNode, 8> non_star_parameters(const ModuleGraph& graph, const Signature& s) {
    SmallVec<GNode, 8> out;
    for (GNode g : signature_parameter_nodes(s))
        if (!names_star_parameter(graph, s, g))
            out.push_back(g);
    return out;
}

Value tuple_of(ValueList elements) {
    return Value::sequence(SequenceKind::Tuple, make_rc<ValueList>(std::move(elements)));
}

Value str_const(const ModuleGraph& graph, SymId name) {
    return Value::constant(make_rc<ConstValue>(ConstValue::str(name_text(graph, name))));
}

using Keywords = std::vector<std::pair<SymId, Definition>>;

// Keys become str constants, while an argument still held as a node goes in as a node reference
// and is not inferred here.
Value kwargs_dict(const ModuleGraph& graph, const Keywords& kwargs) {
    auto entries = make_rc<DictEntries>();
    entries->reserve(kwargs.size());
    for (const auto& [name, d] : kwargs)
        entries->emplace_back(str_const(graph, name), definition_as_value(d));
    return Value::dict(std::move(entries));
}

// The implicit first argument of a method or class method, reached through the
// bound value or the class that holds the function.
InferOutcome bind_first_argument(ModuleGraph& graph, GNode f, FunctionKind kind,
                                 const std::vector<Definition>& positional, const ContextRef& ctx,
                                 ValueConsumer consumer) {
    std::optional<Value> bound = bound_value_of(ctx);
    const std::optional<GNode> parent = node_lookup::node_parent(graph, f);
    // With no bound object, a method called through its class, as in `C.m(obj)`, gets its first
    // parameter from the first positional argument. If there is none, or for a class method, the
    // frame around the function stands in for the bound object.
    if (!bound) {
        if (kind == FunctionKind::Method && !positional.empty())
            return infer_value(graph, positional.front(), ctx, consumer);
        if (parent)
            bound = frame_value_of_node(graph, *parent);
    }
    // This test has to come before the class-to-instance step below. With `class M(type)` defining
    // `m` and `class C(metaclass=M)`, `C.m()` has C bound and M is both its metaclass and the
    // scope of `m`, so the parameter is C itself and not an instance of C.
    if (is_class_ref(graph, bound) && parent) {
        // A metaclass method reached through its class receives the class.
        const GNode scope = node_scope(graph, *parent);
        std::optional<Value> meta = class_metaclass(graph, bound->node(), ctx);
        if (meta && meta->kind() == ValueKind::NodeRef && meta->node() == scope)
            return outcome_of(consumer(std::move(*bound)));
    }
    if (kind == FunctionKind::ClassMethod)
        return yield_if(consumer, std::move(bound));
    // For a plain method a class stands for its instances, so `self` becomes an instance of it; a
    // bound value that is not a class is passed on as it is.
    if (is_class_ref(graph, bound))
        return outcome_of(consumer(instance_of_class(graph, bound->node())));
    return yield_if(consumer, std::move(bound));
}

// The positional arguments the function's positional parameters take, with the
// keywords that name such parameters moved in; what is left of the keywords.
struct Spread {
    std::vector<Definition> positional;
    std::vector<Definition> extra;
    Keywords kwargs;
};

// Splits the arguments over `args`. For `def f(a, b, **kw)` called as `f(1, b=2, c=3)`, n is 2 and
// `positional` starts as [1]; the keyword b is then moved in, giving [1, 2], and `kwargs` keeps c
// alone.
Spread spread_arguments(const ModuleGraph& graph, const Signature& s,
                        const std::vector<Definition>& p, const CallArguments& a) {
    Spread out;
    const std::size_t n = s.args.size();
    out.positional.assign(p.begin(), p.begin() + std::min(n, p.size()));
    if (p.size() > n)
        out.extra.assign(p.begin() + n, p.end());
    // Keywords that fill keyword-only parameters are left out of `kwargs`, because they must not
    // show up in the `**kwargs` dict.
    std::vector<SymId> kwonly;
    for (GNode g : s.kwonlyargs)
        if (std::optional<SymId> id = assign_name_id(graph, g))
            kwonly.push_back(*id);
    for (auto& k : inferable_keyword_arguments(a))
        if (std::find(kwonly.begin(), kwonly.end(), k.first) == kwonly.end())
            out.kwargs.push_back(std::move(k));
    // With `args` filled by position there is nothing for a keyword to fill, so the remaining
    // keywords stay in `kwargs`.
    if (out.positional.size() >= n)
        return out;
    for (GNode param : s.args) {
        std::optional<SymId> id = assign_name_id(graph, param);
        auto it = std::find_if(out.kwargs.begin(), out.kwargs.end(),
                               [&](const auto& k) { return id && k.first == *id; });
        if (it == out.kwargs.end())
            continue;
        out.positional.push_back(std::move(it->second));
        out.kwargs.erase(it);
    }
    return out;
}

// An uninferable keyword counts as not given, so the caller goes on to its other sources. The
// pointer leads into `a.keywords` and holds only while that list is unchanged.
const Definition* keyword_entry(const CallArguments& a, SymId name) {
    auto it = a.keyword_index.find(name);
    if (it == a.keyword_index.end())
        return nullptr;
    const Definition& d = a.keywords[it->second].second;
    return is_uninferable_entry(d) ? nullptr : &d;
}

// The function node a callee value stands for.
std::optional<GNode> callee_function(const Value& callee) {
    switch (callee.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::BoundMethod:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return callee.node();
    default:
        return std::nullopt;
    }
}

// The call being inferred when its callee is named like `function`.
Rc<CallContext> matching_call(const ModuleGraph& graph, const ContextRef& ctx, GNode function);

// A run that was stopped is reported as Done, since its values are complete for the one who asked;
// a raised outcome is kept.
InferredValues collected(InferOutcome o, ValueList values) {
    return {std::move(values), is_raised(o) ? o : InferOutcome::Done};
}

} // namespace

InferredValues parameter_target_values(ModuleGraph& graph, GNode target, GNode arguments,
                                       const ContextRef& ctx) {
    std::optional<SymId> name = assign_name_id(graph, target);
    if (Rc<CallContext> call = matching_call(graph, ctx, node_frame(graph, target))) {
        // The call is taken out of the clone so that inferring an argument under it does not match
        // the same call again. The local `call` keeps the call context alive after the reset.
        ContextRef copy = clone_inference_context(ctx);
        copy->call_context.write()->reset();
        CallArguments a = build_call_arguments_fresh(graph, *call, copy);
        std::optional<GNode> function = node_lookup::node_parent(graph, arguments);
        if (!function || !name)
            return collected(fail(), {});
        return collect_bound_argument(graph, a, *function, *name, copy);
    }
    // No call matches, so the values come from the definition: the implicit first parameter, empty
    // star parameters or the default.
    return collect_parameter_values(graph, arguments, name,
                                    ctx ? ctx : new_inference_context(graph));
}

namespace {

// The match is by name and not by node, so a call to another function of the same name also
// counts. An empty result means that there is no context, no current call, a callee of a kind
// without a function node, or a name that is missing or different.
Rc<CallContext> matching_call(const ModuleGraph& graph, const ContextRef& ctx, GNode function) {
    if (!ctx)
        return {};
    Rc<CallContext> call = *ctx->call_context.read();
    if (!call)
        return {};
    std::optional<Value> callee = *call->callee.read();
    std::optional<GNode> target = callee ? callee_function(*callee) : std::nullopt;
    if (!target)
        return {};
    std::optional<std::string> a = node_name_string(graph, *target);
    std::optional<std::string> b = node_name_string(graph, function);
    return a && b && *a == *b ? call : Rc<CallContext>();
}

// The first parameter of a method, class method or metaclass method.
std::optional<InferOutcome> implicit_parameter(ModuleGraph& graph, GNode function,
                                               FunctionKind kind, const ContextRef& ctx,
                                               ValueConsumer consumer) {
    std::optional<Value> owner;
    bool metaclass = false;
    // The owner starts as the scope the function is defined in. The class of the bound object,
    // when there is one, replaces it, so an inherited method sees the class it was reached through
    // and not the one that defines it.
    if (std::optional<GNode> parent = node_lookup::node_parent(graph, function)) {
        const GNode scope = node_scope(graph, *parent);
        owner = Value::node_ref(scope);
        metaclass = node_is_classdef(graph, scope) &&
                    class_type_text(graph, scope) == std::string_view("metaclass");
    }
    if (std::optional<Value> bound = bound_value_of(ctx))
        if (std::optional<GNode> cls = instance_class_of_value(graph, *bound))
            owner = Value::node_ref(*cls);
    // These receive the class itself, so this has to be decided before the step that turns a class
    // into an instance.
    if (metaclass || kind == FunctionKind::ClassMethod)
        return yield_if(consumer, std::move(owner));
    // An empty result, unlike a Done outcome without values, tells infer_parameter to go on with
    // its other rules.
    if (kind != FunctionKind::Method)
        return std::nullopt;
    if (is_class_ref(graph, owner))
        return outcome_of(consumer(instance_of_class(graph, owner->node())));
    return yield_if(consumer, std::move(owner));
}

// Outside a known call `*args` is an empty tuple, with one exception: in `def __init__(*args)` the
// tuple has to hold the object under construction, so it gets one instance of the class.
Value unbound_star_args(ModuleGraph& graph, GNode function, bool no_other_parameter) {
    ValueList elements;
    if (no_other_parameter && node_name_string(graph, function) == std::string("__init__"))
        if (std::optional<GNode> parent = node_lookup::node_parent(graph, function)) {
            const GNode scope = node_scope(graph, *parent);
            if (node_is_classdef(graph, scope))
                elements.push_back(instance_of_class(graph, scope));
        }
    return tuple_of(std::move(elements));
}

} // namespace

std::optional<SymId> assign_name_id(const ModuleGraph& graph, GNode node) {
    const Node& n = node_lookup::graph_node(graph, node);
    if (n.kind != NodeKind::AssignName)
        return std::nullopt;
    return atom_sym(graph, node.m, n.as<nodes::Name>().name);
}

std::optional<std::size_t> parameter_index(const ModuleGraph& graph,
                                           std::span<const GNode> parameters, SymId name) {
    // A node without a name gives an empty optional, which is not equal to any `name`, so it is
    // passed over but still counts as a position.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (assign_name_id(graph, parameters[i]) == name)
            return i;
    return std::nullopt;
}

std::optional<GNode> parameter_default(const ModuleGraph& graph, const Signature& s, SymId name) {
    // A keyword-only parameter is settled here, even when it has no default, and does not reach
    // the positional arithmetic below.
    for (std::size_t i = 0; i < s.kwonlyargs.size(); ++i)
        if (assign_name_id(graph, s.kwonlyargs[i]) == name)
            return i < s.kw_defaults.size() ? s.kw_defaults[i] : std::nullopt;
    const SmallVec<GNode, 8> params = non_star_parameters(graph, s);
    std::optional<std::size_t> j = parameter_index(graph, params, name);
    if (!j)
        return std::nullopt;
    // Defaults belong to the last parameters, so the index is counted from the right. For `def
    // f(a, b, c=1)` there is one default and three parameters: b gives 1 - 3 + 1 = -1, so no
    // default, and c gives 1 - 3 + 2 = 0, the first default. The sum is signed because it can go
    // below zero.
    const auto k = static_cast<std::ptrdiff_t>(s.defaults.size() + s.kw_defaults.size()) -
                   static_cast<std::ptrdiff_t>(params.size()) + static_cast<std::ptrdiff_t>(*j);
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(s.defaults.size()))
        return std::nullopt;
    return s.defaults[static_cast<std::size_t>(k)];
}

Value frame_value_of_node(const ModuleGraph& graph, GNode node) {
    return Value::node_ref(node_frame(graph, node));
}

// Sources are tried in a fixed order: a keyword of that name, the implicit first argument, a
// positional argument, the `**kwargs` dict, the `*args` tuple, and last the default. The first one
// that fits ends the search.
InferOutcome infer_bound_argument(ModuleGraph& graph, const CallArguments& a, GNode f, SymId name,
                                  const ContextRef& ctx, ValueConsumer consumer) {
    if (!node_lookup::node_in_group(graph, f, KindGroup::FunctionLike))
        return fail();
    // A name given twice has no single value, so it fails before the keyword lookup.
    if (a.duplicated_set.contains(name))
        return fail();
    // Keywords first, whatever the parameter (positional-only ones too) and even
    // when the function has no parameter of that name.
    if (const Definition* k = keyword_entry(a, name))
        return infer_value(graph, *k, ctx, consumer);
    std::optional<Signature> s = signature_of_node(graph, f.m, f.n);
    if (!s || s->no_parameter_list)
        return fail();
    const std::vector<Definition> p = inferable_positional_arguments(a);
    // The limit is taken from `args`, which does not count positional-only parameters, so a
    // function that has some is not checked. A `*args` parameter takes any surplus.
    if (p.size() > s->args.size() && !s->vararg && s->posonlyargs.empty())
        return fail(); // too many positional arguments
    Spread spread = spread_arguments(graph, *s, p, a);
    // Star parameters get no index: they collect what is left over instead of taking the argument
    // at one position.
    std::optional<std::size_t> index;
    if (name != s->vararg && name != s->kwarg)
        index = parameter_index(graph, signature_parameter_nodes(*s), name);
    const FunctionKind kind = function_type(graph, f);
    if (index) {
        if (*index == 0 && is_method_kind(kind))
            return bind_first_argument(graph, f, kind, spread.positional, ctx, consumer);
        std::size_t i = *index;
        // For `def m(self, x)`, x has index 1. In `obj.m(5)` the object is bound and x reads p[0];
        // in `C.m(obj, 5)` nothing is bound and x reads p[1]. The decrement cannot go below zero,
        // because index 0 of a method has already returned above.
        if (is_method_kind(kind) && bound_value_of(ctx))
            --i; // the bound object took the first parameter
        if (i < p.size())
            return infer_value(graph, p[i], ctx, consumer);
    }
    // One keyword that could not be inferred makes the content of the whole dict uncertain, so the
    // binding fails instead of giving a partial dict.
    if (name == s->kwarg)
        return has_uninferable_keyword_argument(a)
                   ? fail()
                   : outcome_of(consumer(kwargs_dict(graph, spread.kwargs)));
    if (name == s->vararg) {
        if (has_uninferable_positional_argument(a))
            return fail();
        // The tuple holds the positional arguments beyond `args`: for `def f(a, *rest)` called as
        // `f(1, 2, 3)` it is (2, 3).
        ValueList elements;
        for (const Definition& d : spread.extra)
            elements.push_back(definition_as_value(d));
        return outcome_of(consumer(tuple_of(std::move(elements))));
    }
    if (std::optional<GNode> d = parameter_default(graph, *s, name))
        return infer_node(graph, d->m, d->n, ctx ? ctx : new_inference_context(graph), consumer);
    return fail();
}

InferredValues collect_bound_argument(ModuleGraph& graph, const CallArguments& a, GNode f,
                                      SymId name, const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = infer_bound_argument(graph, a, f, name, ctx, CollectValue{out.values});
    // Values gathered before a raise stay in the list next to the raised outcome.
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

InferOutcome infer_parameter(ModuleGraph& graph, GNode g, std::optional<SymId> name,
                             const ContextRef& ctx, ValueConsumer consumer) {
    std::optional<Signature> s = build_signature(graph, g.m, g.n);
    if (!s)
        return fail();
    const SmallVec<GNode, 8> all = signature_parameter_nodes(*s);
    std::optional<GNode> function = node_lookup::node_parent(graph, g);
    // With no parameters to choose from, or no function around the node, the answer is one
    // uninferable value and not an error.
    if (all.empty() || !function)
        return outcome_of(consumer(Value::uninferable()));
    const FunctionKind kind = function_type(graph, *function);
    const SmallVec<GNode, 8> plain = non_star_parameters(graph, *s);

    // `plain` must not be empty: in `def m(*args)` the first parameter is the star one, which does
    // not stand for `self`. This comes before the call lookup, so the implicit parameter of a
    // method is taken from the bound object or the class and not from the call's arguments.
    if (!plain.empty() && kind != FunctionKind::StaticMethod &&
        assign_name_id(graph, all.front()) == name)
        if (std::optional<InferOutcome> o =
                implicit_parameter(graph, *function, kind, ctx, consumer))
            return *o;

    if (Rc<CallContext> call = matching_call(graph, ctx, *function)) {
        if (!name)
            return fail();
        // A matching call implies that `ctx` is not empty. The arguments are unpacked under a new
        // context, which takes over just the recorded node contexts; the binding itself runs under
        // `ctx`, where the bound object is found.
        Rc<const NodeContextMap> map = *ctx->node_contexts.read();
        CallArguments a = build_call_arguments(graph, *call, new_inference_context(graph), map);
        return infer_bound_argument(graph, a, *function, *name, ctx, consumer);
    }
    if (!name)
        return outcome_of(consumer(Value::uninferable()));
    if (name == s->vararg)
        return outcome_of(consumer(unbound_star_args(graph, *function, plain.empty())));
    if (name == s->kwarg)
        return outcome_of(consumer(Value::dict(make_rc<DictEntries>())));
    // A default is one possible value, as a caller may pass something else. For `def f(x=3)` the
    // consumer therefore gets 3 and then an uninferable value, unless the run over the default was
    // stopped or raised.
    if (std::optional<GNode> d = parameter_default(graph, *s, *name)) {
        InferOutcome o =
            infer_node(graph, d->m, d->n,
                       clone_inference_context(ctx ? ctx : new_inference_context(graph)), consumer);
        if (o != InferOutcome::Done)
            return o;
    }
    return outcome_of(consumer(Value::uninferable()));
}

InferredValues collect_parameter_values(ModuleGraph& graph, GNode g, std::optional<SymId> name,
                                        const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = infer_parameter(graph, g, name, ctx, CollectValue{out.values});
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

} // namespace vexorin

namespace vexorin {

InferOutcome infer_arguments_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer) {
    // The lookup name is what tells which parameter is wanted, so without it there is nothing to
    // infer.
    if (!ctx || !ctx->lookup_name)
        return fail();
    return infer_parameter(graph, {m, n}, ctx->lookup_name, ctx, consumer);
}

} // namespace vexorin
