/*
 * Judges a call expression by the one value its callee is inferred to be. check_call first reports
 * a callee that cannot be called, or an attribute whose property getter gives only such values,
 * then describes the callee and binds the arguments to its signature. Binding works on lists of
 * ParamSlot: positional values fill them from the left, keywords fill them by name, a `**` mapping
 * fills the named positional ones, and a slot still empty without a default is reported as
 * missing. That order matters, because a keyword is redundant exactly when its slot is already
 * filled. Where inference leaves a doubt, the checks mostly stay silent.
 */
#include "pycheckers/typecheck/call_args.h"

#include <algorithm>
#include <string>

#include "pyast/pyrepr.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/pyset.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/typecheck/call.h"
#include "pycheckers/typecheck/checker.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

bool is_def_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && is_def(graph, v.node());
}

bool is_instance_kind(const Value& v) {
    return v.kind() == ValueKind::Instance || v.kind() == ValueKind::ExceptionInstance;
}

std::string sym_text(const ModuleGraph& graph, SymId s) {
    return name_text(graph, s);
}

// ---- Not callable ---------------------------------------------------------------

// An instance-like value that cannot be called, unless its class cannot be judged:
// unknown bases, a descriptor's own `__get__`, or a typing named tuple.
bool instance_not_callable_reported(ModuleGraph& graph, CheckerCache& cache, const Value& v) {
    if (!value_bases_known(graph, cache, v))
        return false;
    // For an Instance or ExceptionInstance, node() is the class, and the two exemptions below read
    // its body. Other kinds of value, and classes without a parent node, are reported without
    // those tests.
    if (!is_instance_kind(v) || !node_parent(graph, v.node()))
        return true;
    const GNode cls = v.node();
    // An object with `__get__` can hand out something else when it is read as an attribute, so the
    // inferred instance does not prove what is really called.
    if (has_local_name_definitions(graph, cls, intern_name(graph, "__get__")))
        return false;
    return !node_qualified_name_is(graph, cls, "typing.NamedTuple");
}

// `v` is known and cannot be called.
void check_not_callable(CheckerCtx& ctx, GNode call, GNode callee, const Value& v) {
    // The exemptions apply to instances alone; any other known value, such as a module, is
    // reported at once.
    if (!value_is_instance(ctx.graph, v) || instance_not_callable_reported(ctx.graph, ctx.cache, v))
        report(ctx, msg::not_callable, call, Where::Stored, {node_source_text(ctx.graph, callee)});
}

// Whether what the property-like getter returns can never be called.
bool getter_gives_only_non_callables(ModuleGraph& graph, GNode getter, GNode call) {
    // Runs the getter with the outer call as its call site and needs proof from the results.
    // Results of an unknown value and 3 give true, 3 and a function give false, and only unknown
    // values, or none, give false because `known` stays unset. A getter that raises also gives
    // false, even if some values were collected first.
    ValueList values;
    InferOutcome outcome =
        infer_function_call(graph, getter, call, ContextRef(), CollectValue{values});
    if (is_raised(outcome))
        return false;
    bool known = false;
    for (const Value& r : values) {
        if (r.is_uninferable())
            continue;
        known = true;
        if (value_is_callable(graph, r))
            return false;
    }
    return known;
}

// Handles `obj.prop()`, where calling the attribute really calls what the getter returned. The
// name is looked up on the class of `obj` so that the getter function itself is found. Each
// definition found is judged by itself, and the loop does not stop at the first report.
void check_property_results(CheckerCtx& ctx, GNode call, GNode callee) {
    ModuleGraph& graph = ctx.graph;
    if (node_kind(graph, callee) != NodeKind::Attribute)
        return;
    const auto& attr = graph_node(graph, callee).as<nodes::Attribute>();
    const GNode object{callee.m, attr.value};
    const SymId name = atom_sym(graph, callee.m, attr.attrname);
    std::optional<Value> owner = infer_single_value_cached(graph, ctx.cache, object);
    if (!owner || !is_instance_kind(*owner))
        return;
    AttributeLookup found = class_getattr(graph, owner->node(), name, ContextRef(), true);
    if (!found.found())
        return;
    for (const Definition& d : found.definitions) {
        const GNode* def = d.as_node();
        if (!def || !is_def(graph, *def) || !is_property_like(graph, ctx.cache, *def))
            continue;
        if (getter_gives_only_non_callables(graph, *def, call))
            report(ctx, msg::not_callable, call, Where::Stored, {node_source_text(graph, callee)});
    }
}

// ---- isinstance without a signature ---------------------------------------------

void check_isinstance_only(CheckerCtx& ctx, GNode call, const CallNodeParts& parts,
                           const CallableDescription& d) {
    // The function is recognised by its bare name, as there is no signature to bind.
    // `isinstance()` gives both missing-value messages, `isinstance(x)` only the second one, and
    // `isinstance(x, int, 3)` gives the too-many message and still has its second argument
    // checked.
    if (node_name_view(ctx.graph, d.function) != "isinstance")
        return;
    const std::size_t n = parts.args.size();
    if (n > 2)
        report(ctx, msg::too_many_function_args, call, Where::Stored, {d.kind_word});
    if (n < 2) {
        if (n == 0)
            report(ctx, msg::no_value_for_parameter, call, Where::Stored, {"'_obj'", d.kind_word});
        report(ctx, msg::no_value_for_parameter, call, Where::Stored,
               {"'__class_or_tuple'", d.kind_word});
    }
    if (n >= 2 && isinstance_type_argument_invalid(ctx.graph, ctx.cache, parts.args[1]))
        report(ctx, msg::isinstance_second_argument_not_valid_type, call, Where::Stored);
}

// ---- Binding --------------------------------------------------------------------

// The signature a deferred binding binds: positional parameters and `type`.
void strip_for_deferred_binding(Signature& s) {
    // Edits the caller's own copy of the signature. With the defaults gone, each remaining
    // positional parameter is required, and so is the `type` slot that positional_slots appends
    // afterwards.
    s.kwonlyargs.clear();
    s.defaults.clear();
    s.kw_defaults.clear();
    s.vararg.reset();
    s.kwarg.reset();
    s.vararg_node.reset();
    s.kwarg_node.reset();
}

// Guards the search by name in check_keyword, which stops at the first slot that matches. For a
// deferred binding the extra `type` counts too: parameters `self, type` plus that extra repeat a
// name, so the call is not bound at all. Parameters without a name are skipped.
bool parameter_names_distinct(const ModuleGraph& graph, const Signature& s,
                              std::optional<SymId> extra) {
    SmallVec<SymId, 8> names;
    for (GNode p : positional_parameters(s))
        if (std::optional<SymId> n = assign_name_id(graph, p))
            names.push_back(*n);
    if (extra)
        names.push_back(*extra);
    // A parameter list is short: each name is read against the ones before it.
    for (std::size_t i = 1; i < names.size(); ++i)
        if (std::find(names.begin(), names.begin() + i, names[i]) != names.begin() + i)
            return false;
    return true;
}

// The index of a slot is the position of the argument that fills it, so positional-only parameters
// must come first and the extra slot last.
std::vector<ParamSlot> positional_slots(const ModuleGraph& graph, const Signature& s,
                                        std::optional<SymId> extra) {
    std::vector<ParamSlot> slots;
    slots.reserve(s.posonlyargs.size() + s.args.size() + 1);
    for (GNode p : s.posonlyargs)
        slots.push_back({assign_name_id(graph, p), false, false});
    for (GNode p : s.args)
        slots.push_back({assign_name_id(graph, p), false, false});
    if (extra)
        slots.push_back({extra, false, false});
    const std::size_t defaults = s.defaults.size();
    // Defaults belong to the last parameters. For `def f(a, b, c=1)` there are 3 slots and 1
    // default, so required is 2 and only slot 2 gets has_default. The comparison keeps the
    // unsigned subtraction from wrapping when there are more defaults than slots.
    const std::size_t required = slots.size() > defaults ? slots.size() - defaults : 0;
    for (std::size_t i = required; i < slots.size(); ++i)
        slots[i].has_default = true;
    return slots;
}

std::vector<ParamSlot> keyword_only_slots(const ModuleGraph& graph, const Signature& s) {
    std::vector<ParamSlot> slots;
    for (std::size_t i = 0; i < s.kwonlyargs.size(); ++i) {
        std::optional<SymId> name = assign_name_id(graph, s.kwonlyargs[i]);
        // Slots without a name are dropped here, so param_name is set in each keyword-only slot;
        // the missing_kwoa report in bind_and_report dereferences it without a test.
        if (!name)
            continue;
        // kw_defaults runs parallel to kwonlyargs, with an empty entry for a parameter that has no
        // default: in `def f(*, a, b=1)` the entry of `a` is empty and that of `b` is set.
        const bool has_default = i < s.kw_defaults.size() && s.kw_defaults[i].has_value();
        slots.push_back({name, has_default, false});
    }
    return slots;
}

std::vector<SymId> posonly_parameter_names(const ModuleGraph& graph, const Signature& s) {
    std::vector<SymId> out;
    for (GNode p : s.posonlyargs)
        if (std::optional<SymId> n = assign_name_id(graph, p))
            out.push_back(*n);
    return out;
}

bool has_double_star_keyword(const ModuleGraph& graph, const CallNodeParts& parts) {
    // A keyword node without a name is a `**mapping` in the call.
    return std::any_of(parts.keywords.begin(), parts.keywords.end(),
                       [&](GNode k) { return !keyword_parts(graph, k).name; });
}

bool has_staticmethod_decorator(ModuleGraph& graph, GNode function) {
    for (const std::optional<std::string>& q :
         decorator_qualified_names(graph, function, ContextRef()))
        if (q && *q == "builtins.staticmethod")
            return true;
    return false;
}

// Passes the argument nodes on as written, in call order, with `**` entries as keywords without a
// name. Any unpacking is left to build_call_arguments_fresh, so the counts in bind_and_report come
// from its result and not from the syntax.
CallArguments build_arguments(ModuleGraph& graph, const CallNodeParts& parts) {
    std::vector<Definition> args;
    for (GNode a : parts.args)
        args.push_back(Definition::node(a));
    std::vector<KeywordArgument> keywords;
    for (GNode k : parts.keywords) {
        KeywordParts kp = keyword_parts(graph, k);
        keywords.push_back({kp.name, kp.value});
    }
    Rc<CallContext> call =
        new_call_context(graph, std::move(args), std::move(keywords), std::nullopt);
    return build_call_arguments_fresh(graph, *call, new_inference_context(graph));
}

void report_repeated_keywords(CheckerCtx& ctx, GNode call, const CallArguments& a) {
    std::vector<std::string> texts;
    for (SymId s : a.duplicated)
        texts.push_back(sym_text(ctx.graph, s));
    // python_set_order yields indexes into `texts`, and the messages come out in that order
    // instead of the order of the call.
    for (std::size_t i : python_set_order(texts))
        report(ctx, msg::repeated_keyword, call, Where::Stored, {texts[i]});
}

// Everything step by step that binding the call needs to know besides the slots.
struct BindingFacts {
    // Both references point at locals or parameters of bind_and_report, so the struct must not
    // outlive that call. The signature is the copy left after any stripping, which means a
    // deferred binding has no `**kwargs` here.
    const CallableDescription& d;
    const Signature& s;
    bool overload = false;
    bool forwards_args = false;
    bool forwards_kwargs = false;
};

// Counts the values that fill slots by position: those in the call, one for a first parameter
// already bound, and those stored in a partial. A bound `obj.m(1, 2)` gives 2 + 1 = 3. The
// keywords of a partial are added separately in bind_and_report.
std::size_t positional_total(ModuleGraph& graph, GNode call, const CallableDescription& d,
                             std::size_t npos) {
    std::size_t total = npos + (d.first_param_bound ? 1 : 0);
    if (d.callee.kind() == ValueKind::PartialFunction && d.callee.partial())
        total += d.callee.partial()->args ? d.callee.partial()->args->size() : 0;
    // Returning here keeps the unsigned `total - 1` at the end from wrapping round.
    if (total == 0)
        return total;
    // A method called by name in its own class body binds self from the first
    // argument.
    const GNode frame = frame_of_node(graph, call.m, call.n);
    if (node_kind(graph, frame) != NodeKind::ClassDef || !is_def_ref(graph, d.callee))
        return total;
    if (node_parent(graph, d.callee.node()) != std::optional<GNode>(frame))
        return total;
    // A static method has no self to account for, so its count stays whole.
    if (has_staticmethod_decorator(graph, d.callee.node()))
        return total;
    return total - 1;
}

// Tries the places a keyword can go in order and stops at the first that takes it: positional
// slots, keyword-only slots, then `**kwargs`. Positional values must have been marked before this
// runs. For `def f(a)` and `f(1, a=2)`, slot `a` is already filled by 1, so the keyword is
// redundant.
void check_keyword(CheckerCtx& ctx, GNode call, const BindingFacts& f, SymId name,
                   std::vector<ParamSlot>& slots, std::vector<ParamSlot>& kwonly,
                   const std::vector<SymId>& posonly) {
    ModuleGraph& graph = ctx.graph;
    const std::string text = sym_text(graph, name);
    // With `def f(a, /, **kw)` the keyword in `f(a=2)` lands in `kw` and cannot reach the
    // parameter. Returning without marking the slot lets the missing value for `a` be reported as
    // well.
    if (f.s.kwarg && std::find(posonly.begin(), posonly.end(), name) != posonly.end()) {
        report(ctx, msg::kwarg_superseded_by_positional_arg, call, Where::Stored,
               {text, "**" + sym_text(graph, *f.s.kwarg)});
        return;
    }
    for (ParamSlot& slot : slots) {
        if (slot.param_name != name)
            continue;
        if (!slot.filled) {
            slot.filled = true;
            return;
        }
        // `"{self}".format(self=1)` is valid Python: the name is a format field there, although
        // the slot called self is already taken by the string.
        if (text == "self" &&
            value_type_name(graph, f.d.callee) == std::optional<std::string>("builtins.str.format"))
            return;
        report(ctx, msg::redundant_keyword_arg, call, Where::Stored, {text, f.d.kind_word});
        return;
    }
    for (ParamSlot& slot : kwonly) {
        if (slot.param_name != name)
            continue;
        if (slot.filled)
            report(ctx, msg::redundant_keyword_arg, call, Where::Stored, {text, f.d.kind_word});
        slot.filled = true;
        return;
    }
    if (f.s.kwarg)
        return;
    if (f.overload)
        return;
    // A decorated function is replaced by what its decorator returns, so a keyword missing from
    // the written signature may still be taken by the wrapper. This is asked last because it can
    // need inference.
    if (is_def_ref(graph, f.d.callee) &&
        decorators_accept_keyword(graph, ctx.cache, f.d.function, name))
        return;
    report(ctx, msg::unexpected_keyword_arg, call, Where::Stored, {text, f.d.kind_word});
}

std::string parameter_repr(const ModuleGraph& graph, const ParamSlot& slot) {
    if (!slot.param_name)
        return "<tuple>";
    return python_str_repr(sym_text(graph, *slot.param_name));
}

// Takes the signature by value because a deferred binding strips it. The steps depend on each
// other: stripping comes before the name test, positional values before keywords, and the
// missing-value reports after everything that can fill a slot.
void bind_and_report(CheckerCtx& ctx, GNode call, const CallNodeParts& parts,
                     const CallableDescription& d, Signature s) {
    ModuleGraph& graph = ctx.graph;
    std::optional<SymId> type_slot;
    if (d.deferred_binding) {
        strip_for_deferred_binding(s);
        type_slot = intern_name(graph, "type");
    }
    if (!parameter_names_distinct(graph, s, type_slot))
        return;
    CallArguments a = build_arguments(graph, parts);
    report_repeated_keywords(ctx, call, a);
    // An argument that cannot be inferred may stand for an unknown number of values or names, so
    // nothing past this point could be counted. Repeated keywords do not depend on that and are
    // reported first.
    if (has_uninferable_positional_argument(a) || has_uninferable_keyword_argument(a))
        return;

    const std::size_t npos = inferable_positional_arguments(a).size();
    std::vector<SymId> keyword_names;
    for (const auto& [name, value] : inferable_keyword_arguments(a))
        keyword_names.push_back(name);
    BindingFacts f{d, s};
    f.overload = is_typing_overload(ctx.cache, graph, d.function);
    const GNode scope = node_scope(graph, call);
    const NodeKind scope_kind = node_kind(graph, scope);
    // Only a function or lambda has variadic parameters to pass on; in a class body or at module
    // level both flags stay false.
    if (scope_kind == NodeKind::FunctionDef || scope_kind == NodeKind::AsyncFunctionDef ||
        scope_kind == NodeKind::Lambda) {
        f.forwards_args = call_forwards_star_args(graph, ctx.cache, call, scope);
        f.forwards_kwargs = call_forwards_star_kwargs(graph, ctx.cache, call, scope);
    }
    if (d.callee.kind() == ValueKind::PartialFunction && d.callee.partial() &&
        d.callee.partial()->keywords)
        for (const auto& [name, value] : *d.callee.partial()->keywords)
            keyword_names.push_back(name);

    const std::size_t total = positional_total(graph, call, d, npos);
    std::vector<ParamSlot> slots = positional_slots(graph, s, type_slot);
    std::vector<ParamSlot> kwonly = keyword_only_slots(graph, s);
    check_arguments_out_of_order(ctx, call, d.function, slots, a);

    // With 2 slots and 4 values, k = 0 and 1 fill the slots and k = 2 reports once and stops. A
    // `*args` parameter or an overload takes the surplus silently.
    for (std::size_t k = 0; k < total; ++k) {
        if (k == slots.size()) {
            if (!s.vararg && !f.overload)
                report(ctx, msg::too_many_function_args, call, Where::Stored, {d.kind_word});
            break;
        }
        slots[k].filled = true;
    }
    const std::vector<SymId> posonly = posonly_parameter_names(graph, s);
    for (SymId name : keyword_names)
        check_keyword(ctx, call, f, name, slots, kwonly, posonly);
    // The mapping could supply any of these names, so none may be reported as missing. This has to
    // follow the keyword loop, or each keyword written out in the call would find its slot filled
    // and be called redundant.
    if (has_double_star_keyword(graph, parts) && !slots.empty())
        for (ParamSlot& slot : slots)
            if (slot.param_name)
                slot.filled = true;
    // For `def f(a, b=1)` and `f()` only `a` is reported. Forwarding `*args` silences this loop,
    // while forwarding `**kwargs` silences the keyword-only loop below.
    for (const ParamSlot& slot : slots)
        if (!slot.has_default && !slot.filled && !f.forwards_args && !f.overload)
            report(ctx, msg::no_value_for_parameter, call, Where::Stored,
                   {parameter_repr(graph, slot), d.kind_word});
    for (const ParamSlot& slot : kwonly)
        if (!slot.has_default && !slot.filled && !f.forwards_kwargs && !f.overload)
            report(ctx, msg::missing_kwoa, call, Where::Stored,
                   {sym_text(graph, *slot.param_name), d.kind_word});
}

// The function whose parameters a call binds: a property accessor stands for the
// function it was made from.
GNode signature_function(ModuleGraph& graph, GNode function) {
    if (std::optional<std::pair<GNode, std::uint64_t>> entry =
            property_accessor_entry(graph, function))
        return entry->first;
    return function;
}

} // namespace

void check_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode call{m, n};
    std::optional<CallNodeParts> parts = call_node_parts(graph, call);
    if (!parts)
        return;
    std::optional<Value> v = infer_call_callee(graph, ctx.cache, parts->func);
    // The two checks exclude each other, so a call is never reported as not callable by both. A
    // callee without a single known value still gets the property check, which infers the owner on
    // its own.
    if (v && !v->is_uninferable() && !value_is_callable(graph, *v))
        check_not_callable(ctx, call, parts->func, *v);
    else
        check_property_results(ctx, call, parts->func);
    if (!v)
        return;
    std::optional<CallableDescription> d = describe_callable(graph, *v);
    if (!d)
        return;
    // Only the signature comes from this function; the overload, decorator and out-of-order tests
    // in bind_and_report keep using d->function.
    const GNode bound = signature_function(graph, d->function);
    std::optional<Signature> s = signature_of_node(graph, bound.m, bound.n);
    if (!s || s->no_parameter_list) {
        check_isinstance_only(ctx, call, *parts, *d);
        return;
    }
    bind_and_report(ctx, call, *parts, *d, std::move(*s));
}

} // namespace vexorin
