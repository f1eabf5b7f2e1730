/*
 * Works out what a call expression gives. infer_call_node infers the callee expression and hands
 * each callee value to CallEachCallee, which builds a call context for it and sends it through
 * infer_call_of_value; that dispatches on the kind of callee to functions, classes, bound methods,
 * partials or `__call__`. Results are pushed to a consumer, whose Flow::Stop must travel back as
 * InferOutcome::Stopped, apart from raised errors. The context carries the call's arguments, the
 * bound receiver and the contexts in which argument nodes are to be inferred, so it has to be
 * prepared before a body is inferred. Calls that create classes build a synthetic class and then
 * bind its placeholder nodes to the real bases, metaclass and members.
 */
#include "pyinfer/getattr/calls.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/fatal.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"

namespace vexorin {

namespace {

// The keywords of a call as written: name (absent for `**`) and value node.
std::vector<KeywordArgument> call_keywords(const ModuleGraph& graph, GNode call) {
    // Held for the whole function, because `keywords` and the nodes read in the loop are
    // references into this module's tree.
    Rc<GraphModule> module = module_by_id(graph, call.m);
    const IdList& keywords = module->tree.node(call.n).as<nodes::Call>().keywords;
    std::vector<KeywordArgument> out;
    out.reserve(keywords.size());
    for (NodeId k : keywords) {
        const Node& node = module->tree.node(k);
        if (node.kind != NodeKind::Keyword)
            continue;
        const nodes::Keyword& kw = node.as<nodes::Keyword>();
        std::optional<SymId> name;
        // The tree stores names as atoms of its own module; `atom_syms` turns them into symbols
        // that can be compared across modules. For `f(a=1, **d)` the result is `a` with its value
        // node, then an entry without a name for `d`.
        if (kw.arg)
            name = module->atom_syms.at(*kw.arg);
        out.push_back({name, {call.m, kw.value}});
    }
    return out;
}

// Starred arguments stay as their `Starred` nodes here; `f(x, *y)` gives two entries whatever `y`
// holds, since flattening is left to the building of CallArguments.
std::vector<Definition> call_positionals(const ModuleGraph& graph, GNode call) {
    const IdList& args = node_lookup::graph_node(graph, call).as<nodes::Call>().args;
    std::vector<Definition> out;
    out.reserve(args.size());
    for (NodeId a : args)
        out.push_back(Definition::node({call.m, a}));
    return out;
}

} // namespace

// Takes over the three parts and numbers the context. The callee is optional, for calls whose
// callee value is not known.
Rc<CallContext> new_call_context(ModuleGraph& graph, std::vector<Definition> args,
                                 std::vector<KeywordArgument> keywords,
                                 std::optional<Value> callee) {
    auto call = make_rc<CallContext>();
    *call->args.write() = std::move(args);
    *call->keywords.write() = std::move(keywords);
    *call->callee.write() = std::move(callee);
    // The counter moves on with each context made, so two contexts for the same call node can be
    // told apart by their ids.
    call->call_id = graph.infer.call_id_counter++;
    return call;
}

// Arguments are recorded as nodes, not values: nothing is inferred here, and the cost is one pass
// over the written arguments.
Rc<CallContext> call_context_of_node(ModuleGraph& graph, GNode call, std::optional<Value> callee) {
    return new_call_context(graph, call_positionals(graph, call), call_keywords(graph, call),
                            std::move(callee));
}

namespace {

InferOutcome fail() {
    return raised(InferenceErrorKind::Inference);
}

// True when the caller may go on to its next candidate: the run did not raise, or raised one of
// the two kinds that only mean this candidate gave nothing. Other kinds, Recursion among them,
// give false and have to be passed up.
bool swallowed(InferOutcome o) {
    return !is_raised(o) || raised_kind(o) == InferenceErrorKind::Inference ||
           raised_kind(o) == InferenceErrorKind::NameError;
}

ContextRef or_new(const ModuleGraph& graph, const ContextRef& ctx) {
    return ctx ? ctx : new_inference_context(graph);
}

// The positional argument nodes of `caller` when it is a `Call`.
NodeList positional_arguments(const ModuleGraph& graph, std::optional<GNode> caller) {
    // No caller, or a caller that is not a `Call`, gives an empty list. Several callers rely on
    // this: a non-empty list proves that `caller` is set, so they dereference it after checking
    // the list alone.
    if (!caller || !is_call(graph, *caller))
        return {};
    return node_lookup::graph_node(graph, *caller).as<nodes::Call>().args;
}

// The first value of an argument: the value, or none with the error kind
// (`Inference` when the run did not raise).
FirstValue first_value_of(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    // Exactly one of value and error is set in the result, so callers may dereference `error` as
    // soon as `value` is missing.
    NodeFirstValue v = first_value_of_node(graph, node.m, node.n, ctx);
    FirstValue out{std::move(v.value), std::nullopt};
    if (!out.value)
        out.error = static_cast<InferenceErrorKind>(v.error);
    return out;
}

// The text of a str constant, held across the inferences that follow its ask.  A
// constant value's text is shared, not copied: a name built by repetition can be tens
// of megabytes.  A constant node's text is copied, as no borrow into a tree outlives
// a call that can build a module.
class StrConstant {
  public:
    explicit StrConstant(Rc<ConstValue> shared) : shared_(std::move(shared)) {}
    explicit StrConstant(std::string copy) : copy_(std::move(copy)) {}
    std::string_view text() const {
        return shared_ ? std::string_view(std::get<ConstValue::Str>(shared_->data).utf8)
                       : std::string_view(copy_);
    }
    // The text with the constant as its owner, for a table that keeps it longer than
    // this ask; a copied text has no owner and is copied again where it is kept.
    SharedText kept() const {
        // A null `shared_` marks the copied form, even when the copied text is empty.
        if (!shared_)
            return SharedText(text());
        // The shared_ptr does not own the constant by its pointer: its deleter frees nothing
        // itself, but the captured `keep` holds a reference that is dropped with the deleter. The
        // constant thus lives as long as the last SharedText made from it.
        auto owner = std::shared_ptr<const void>(shared_.get(), [keep = shared_](const void*) {});
        return SharedText::of_constant(std::get<ConstValue::Str>(shared_->data).utf8,
                                       std::move(owner));
    }

  private:
    Rc<ConstValue> shared_;
    std::string copy_;
};

// None for anything that is not a str constant. `s` is only a borrow, so the result must take
// either a share of the constant or a copy of the text before it leaves this function.
std::optional<StrConstant> str_constant(const ModuleGraph& graph, const Value& v) {
    const ConstValue* c = value_constant_ptr(graph, v);
    const ConstValue::Str* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
    if (!s)
        return std::nullopt;
    // Only a constant value has a counted owner to share; a constant found through a node belongs
    // to its tree and is copied.
    if (v.kind() == ValueKind::Const)
        return StrConstant(v.constant());
    return StrConstant(s->utf8.str());
}

bool is_class_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && node_is_classdef(graph, v.node());
}

// Runs `body` one level deeper, or answers Raised(Recursion) at the limit.
template <class F> InferOutcome one_level_deeper(ModuleGraph& graph, F&& body) {
    // The limit is tested before the guard is taken, so a refused call leaves the depth as it was.
    // The guard must outlive `body()`: everything the body infers, including what its consumer
    // does with each value, counts as one level deeper.
    if (at_max_depth(graph))
        return raised(InferenceErrorKind::Recursion);
    const DepthGuard deeper(graph);
    return body();
}

// Synthetic classes are built with placeholder nodes for their bases, metaclass and value members.
// The overlay maps such a node to the value or node it stands for; binding the same placeholder
// again replaces the former entry.
void bind_placeholder(ModuleGraph& graph, GNode placeholder, ValueEntry entry) {
    graph.overlays.bound_values.write()->insert_or_assign(placeholder, std::move(entry));
}

// ---- Call nodes ----

// The state `infer_call_node` shares with the consumer of its callee values.
struct CallSite {
    // A reference rather than a copy, as is the usual rule for the graph; the site lives on the
    // stack of infer_call_node and must not outlast that call.
    ModuleGraph& graph;
    GNode call;
    // The context the callee bodies are inferred in. It is reused for all callees of the call,
    // with its call context replaced for each one.
    ContextRef holder;
    ValueConsumer outer;
    // Meaningful only once `status_set` is true. A consumer can answer no more than Go or Stop, so
    // an error that must end the call is left here for infer_call_node to return.
    InferOutcome status = InferOutcome::Done;
    bool status_set = false;
};

// Consumes the values of the callee expression one by one. With callees `f` and `g`, where `f`
// raises Inference and `g` returns 1, the outer consumer still gets 1.
struct CallEachCallee {
    CallSite& site;
    Flow operator()(Value callee) {
        ModuleGraph& graph = site.graph;
        // An unknown callee makes the call's result unknown as well, and the outer consumer
        // decides whether to go on.
        if (callee.is_uninferable())
            return site.outer(std::move(callee));
        if (!is_call_candidate(graph, callee))
            return Flow::Go;
        *site.holder->call_context.write() = call_context_of_node(graph, site.call, callee);
        // Tells a stop asked for by the outer consumer from an error in the callee; both end the
        // inner run, but only the error may be skipped or recorded.
        bool stopped = false;
        InferOutcome o = one_level_deeper(graph, [&] {
            return infer_call_of_value(graph, callee, site.call, site.holder,
                                       ForwardValueNotingStop{site.outer, stopped});
        });
        if (stopped)
            return Flow::Stop;
        if (swallowed(o))
            return Flow::Go;
        // Inference stops at this callee, and the flag makes infer_call_node prefer this status to
        // the plain stop that the callee's inference will report.
        site.status = o;
        site.status_set = true;
        return Flow::Stop;
    }
};

// Each argument expression is inferred in the caller's context, not the callee's.
Rc<const NodeContextMap> argument_contexts(const ModuleGraph& graph, GNode call,
                                           const ContextRef& arguments) {
    // One entry per argument, all pointing to the same context.
    std::vector<NodeContextMap::Entry> entries;
    const nodes::Call& c = node_lookup::graph_node(graph, call).as<nodes::Call>();
    entries.reserve(c.args.size() + c.keywords.size());
    for (NodeId a : c.args) {
        const Node& node = node_lookup::graph_node(graph, {call.m, a});
        // For `*xs` the key is the node of `xs`, because that inner expression is what gets
        // inferred when the arguments are flattened.
        const NodeId target = node.kind == NodeKind::Starred ? node.as<nodes::Starred>().value : a;
        entries.emplace_back(GNode{call.m, target}, arguments);
    }
    for (NodeId k : c.keywords) {
        const Node& node = node_lookup::graph_node(graph, {call.m, k});
        if (node.kind == NodeKind::Keyword)
            entries.emplace_back(GNode{call.m, node.as<nodes::Keyword>().value}, arguments);
    }
    return make_rc<const NodeContextMap>(std::move(entries));
}

// ---- Bound methods, descriptors, partials ----

std::optional<Value> dict_view_of(const ModuleGraph& graph, const Value& receiver, GNode function) {
    // Answers `d.keys()`, `d.items()` and `d.values()` with a view of the receiver instead of
    // inferring the builtin method's body. The receiver may be a dict literal in a tree or a
    // computed dict value; any other receiver gives none.
    const bool node = receiver.kind() == ValueKind::NodeRef && is_dict(graph, receiver.node());
    if (!node && receiver.kind() != ValueKind::Dict)
        return std::nullopt;
    // The qualified name is compared, so a method of the same name defined elsewhere is not taken
    // for the builtin one.
    const std::string q = node_qualified_name(graph, function);
    ValueKind kind;
    if (q == "builtins.dict.keys")
        kind = ValueKind::DictKeys;
    else if (q == "builtins.dict.items")
        kind = ValueKind::DictItems;
    else if (q == "builtins.dict.values")
        kind = ValueKind::DictValues;
    else
        return std::nullopt;
    auto source = make_rc<DictSource>();
    if (node) {
        // A literal is recorded by its node, a computed dict by its entries; the tag tells a
        // reader of the source which of the two fields is filled, with 1 for entries.
        source->node = receiver.node();
    } else {
        source->tag = 1;
        source->entries = receiver.entries();
    }
    return Value::dict_view(kind, std::move(source));
}

// A method bound to its own function whose call result an expression stands for
// (the `cache_info` of a cached function).
std::optional<InferOutcome> recorded_call_result(ModuleGraph& graph, const Value& receiver,
                                                 GNode function, ValueConsumer consumer) {
    // Only a method whose receiver is the function itself qualifies, which an ordinary method
    // never is.
    if (receiver.kind() != ValueKind::NodeRef || receiver.node() != function)
        return std::nullopt;
    // The result is copied out within this block so that the read access to the map ends before
    // the inference below, which may itself need to write the map.
    std::optional<GNode> result;
    {
        auto map = graph.objects.call_results.read();
        auto it = map->find(function);
        if (it != map->end())
            result = it->second;
    }
    if (!result)
        return std::nullopt;
    // A fresh context keeps the arguments and binding of the present call out of the recorded
    // expression. When there is no single value, the answer is Uninferable rather than an error.
    std::optional<Value> only = infer_only_value(graph, *result, new_inference_context(graph));
    return outcome_of(consumer(only ? std::move(*only) : Value::uninferable()));
}

// `C.mro()`: the class's resolution order as a tuple of classes.
std::optional<InferOutcome> mro_call(ModuleGraph& graph, const Value& receiver, GNode function,
                                     const ContextRef& ctx, ValueConsumer consumer) {
    if (!is_class_ref(graph, receiver))
        return std::nullopt;
    const GNode type = (*well_known_builtins(graph))[WellKnown::Type];
    // The function must be the first definition of `mro` in the builtin `type` itself. A metaclass
    // that defines its own `mro` is therefore inferred like any other method.
    std::vector<GNode> defs = local_name_definitions(graph, type, intern_name(graph, "mro"));
    if (defs.empty() || defs.front() != function)
        return std::nullopt;
    const SharedMroResult mro = compute_shared_mro(graph, receiver.node(), ctx, 0);
    // The result is either a class order or some failure; a class whose order cannot be computed
    // makes the call fail instead of falling back to the method's body.
    const auto* classes = std::get_if<Rc<const ClassOrder>>(&mro);
    if (!classes)
        return fail();
    auto elements = make_rc<ValueList>(node_refs_of_gnodes(**classes));
    return outcome_of(consumer(Value::sequence(SequenceKind::Tuple, std::move(elements))));
}

// Matches `type.__new__(meta, name, bases, namespace)`, where the metaclass is passed explicitly,
// hence four positionals and not three. build_class_from_type_new reads all four without counting
// them again, so this test must come first.
bool is_type_new_call(ModuleGraph& graph, const Value& receiver, GNode function,
                      std::optional<GNode> caller) {
    return caller && is_class_ref(graph, receiver) &&
           node_name_string(graph, receiver.node()) == std::string("type") &&
           node_name_string(graph, function) == std::string("__new__") && is_call(graph, *caller) &&
           positional_arguments(graph, caller).size() == 4;
}

// The special answers are tried before the general path, since each stands in for a body that
// would say less. Each returns none when it does not apply, and the order matters only in that the
// last step, infer_method_call, takes whatever is left.
InferOutcome bound_method_call(ModuleGraph& graph, const Value& method, std::optional<GNode> caller,
                               const ContextRef& ctx, ValueConsumer consumer) {
    const GNode function = method.node();
    // A method stored without a receiver is treated as bound to an unknown object.
    const Value receiver = method.receiver() ? *method.receiver() : Value::uninferable();
    if (std::optional<InferOutcome> o = recorded_call_result(graph, receiver, function, consumer))
        return *o;
    if (std::optional<InferOutcome> o = mro_call(graph, receiver, function, ctx, consumer))
        return *o;
    if (std::optional<Value> view = dict_view_of(graph, receiver, function))
        return outcome_of(consumer(std::move(*view)));
    // The body sees the receiver through this context, which is what lets its first parameter bind
    // to it.
    ContextRef bound = context_with_bound_value(ctx, receiver);
    if (is_type_new_call(graph, receiver, function, caller)) {
        TypeNewResult r = build_class_from_type_new(graph, *caller, bound);
        if (r.value)
            return outcome_of(consumer(std::move(*r.value)));
        // A result with neither value nor error means the arguments do not describe a class that
        // can be built; control then falls through to the ordinary method call.
        if (r.error)
            return raised(*r.error);
    }
    return infer_method_call(graph, function, caller, bound, consumer);
}

// What a function's `__get__` gives, called with the object (and type) to bind to.
InferOutcome descriptor_binding_call(ModuleGraph& graph, const Value& deferred,
                                     std::optional<GNode> caller, const ContextRef& ctx,
                                     ValueConsumer consumer) {
    NodeList args = positional_arguments(graph, caller);
    // `__get__` takes the object and optionally its type: `f.__get__(obj)` and `f.__get__(obj, C)`
    // pass, none or three arguments fail. The second argument is not looked at.
    if (args.empty() || args.size() > 2)
        return fail();
    FirstValue first = infer_first_value(graph, {caller->m, args.front()},
                                         clone_inference_context(or_new(graph, ctx)));
    if (!first.value || first.value->is_uninferable())
        return fail();
    // A function that is already bound keeps its first binding, so `obj.m.__get__(other)` gives
    // `obj.m` again. The argument must still have been inferable to get here.
    const Rc<Value>& receiver = deferred.receiver();
    if (receiver && receiver->kind() == ValueKind::BoundMethod)
        return outcome_of(consumer(*receiver));
    // Binding is all that happens: the function's body is inferred only when the bound method is
    // called in turn.
    return outcome_of(
        consumer(Value::bound_method(deferred.node(), make_rc<Value>(std::move(*first.value)))));
}

// A partial's stored arguments join the call being inferred: its positionals in
// front, its keywords unless the call names them itself.
void merge_partial_arguments(const PartialPayload& p, CallContext& call) {
    // For `p = partial(f, 1, k=2)`, the call `p(3, k=5)` becomes `f(1, 3, k=5)` and `p(3, j=4)`
    // becomes `f(1, 3, j=4, k=2)`. Both lists are built aside and written back at the end.
    std::vector<KeywordArgument> keywords = *call.keywords.read();
    // Only the first `written` entries come from the call. The search stops there, so stored
    // keywords are compared with the call's own names and not with stored ones just added.
    const std::size_t written = keywords.size();
    if (p.keywords)
        for (const auto& [name, value] : *p.keywords) {
            bool named = false;
            for (std::size_t i = 0; i < written && !named; ++i)
                named = keywords[i].name == name;
            if (!named)
                keywords.push_back({name, value});
        }
    std::vector<Definition> args;
    if (p.args)
        for (GNode a : *p.args)
            args.push_back(Definition::node(a));
    for (const Definition& d : *call.args.read())
        args.push_back(d);
    *call.keywords.write() = std::move(keywords);
    *call.args.write() = std::move(args);
}

InferOutcome partial_function_call(ModuleGraph& graph, const Value& partial,
                                   std::optional<GNode> caller, const ContextRef& ctx,
                                   ValueConsumer consumer) {
    // Changes the call context in place. CallEachCallee makes a new one for each callee, so the
    // stored arguments are merged once and do not reach the next callee.
    if (ctx && partial.partial())
        if (Rc<CallContext> call = *ctx->call_context.read())
            merge_partial_arguments(*partial.partial(), *call);
    bool stopped = false;
    InferOutcome o = infer_function_call(graph, partial.node(), caller, ctx, [&](Value v) {
        // A generator's body is inferred later, from its own context. The entry, keyed by the
        // serial of this generator's payload, records that it came from a partial and with which
        // context.
        if (v.kind() == ValueKind::Generator)
            graph.objects.partial_call_generators.write()->insert_or_assign(v.payload_serial(),
                                                                            v.context());
        Flow f = consumer(std::move(v));
        stopped = stopped || f == Flow::Stop;
        return f;
    });
    // Once the consumer has stopped, that is the answer, whatever outcome the function call
    // reports.
    return stopped ? InferOutcome::Stopped : o;
}

// ---- Function calls ----

const IdList* statement_body(const Node& node) {
    // Null for anything without a statement body, a lambda included. return_values dereferences
    // the result without a test, so it may only be given the two function kinds.
    switch (node.kind) {
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return &node.as<nodes::FunctionDef>().body;
    default:
        return nullptr;
    }
}

void collect_returns(const ModuleGraph& graph, ModId m, std::span<const NodeId> body,
                     std::vector<GNode>& out);

// Appends the `return` statements of `s` in source order, descending into compound statements.
// Conditions are not weighed: both branches of an `if` count, so `if a: return 1` with `else:
// return 2` yields two returns.
void collect_returns_of(const ModuleGraph& graph, ModId m, NodeId s, std::vector<GNode>& out) {
    const Node& node = node_lookup::graph_node(graph, {m, s});
    switch (node.kind) {
    case NodeKind::Return:
        out.push_back({m, s});
        break;
    case NodeKind::If:
    case NodeKind::While:
        collect_returns(graph, m, node.as<nodes::Branch>().body, out);
        collect_returns(graph, m, node.as<nodes::Branch>().orelse, out);
        break;
    case NodeKind::For:
    case NodeKind::AsyncFor:
        collect_returns(graph, m, node.as<nodes::For>().body, out);
        collect_returns(graph, m, node.as<nodes::For>().orelse, out);
        break;
    case NodeKind::With:
    case NodeKind::AsyncWith:
        collect_returns(graph, m, node.as<nodes::With>().body, out);
        break;
    case NodeKind::Try:
    case NodeKind::TryStar: {
        const nodes::Try& t = node.as<nodes::Try>();
        // Source order is kept: body, handlers, `else`, `finally`.
        collect_returns(graph, m, t.body, out);
        for (NodeId h : t.handlers)
            collect_returns(graph, m,
                            node_lookup::graph_node(graph, {m, h}).as<nodes::ExceptHandler>().body,
                            out);
        collect_returns(graph, m, t.orelse, out);
        collect_returns(graph, m, t.finalbody, out);
        break;
    }
    case NodeKind::Match:
        for (NodeId c : node.as<nodes::Match>().cases)
            collect_returns(
                graph, m, node_lookup::graph_node(graph, {m, c}).as<nodes::MatchCase>().body, out);
        break;
    case NodeKind::ClassDef:
        collect_returns(graph, m, node.as<nodes::ClassDef>().body, out);
        break;
    // Nested functions end up here and are not entered, because their returns belong to them and
    // not to the function being walked.
    default:
        break;
    }
}

void collect_returns(const ModuleGraph& graph, ModId m, std::span<const NodeId> body,
                     std::vector<GNode>& out) {
    for (NodeId s : body)
        collect_returns_of(graph, m, s, out);
}

// `with_metaclass(meta, *bases)`: a temporary class of those bases with that
// metaclass.  None when the idiom does not apply.
std::optional<InferOutcome> with_metaclass_call(ModuleGraph& graph, GNode function,
                                                std::optional<GNode> caller, const ContextRef& ctx,
                                                ValueConsumer consumer) {
    const Node& node = node_lookup::graph_node(graph, function);
    // The function is recognised by its plain name, whichever module defines it, and then by its
    // shape: exactly one ordinary parameter followed by `*bases`. Anything else is inferred as an
    // ordinary function.
    if (!is_functiondef(graph, function) ||
        node_name_string(graph, function) != std::string("with_metaclass"))
        return std::nullopt;
    const nodes::Arguments& params =
        node_lookup::graph_node(graph, {function.m, node.as<nodes::FunctionDef>().args})
            .as<nodes::Arguments>();
    NodeList args = positional_arguments(graph, caller);
    if (params.args.size() != 1 || !params.vararg || args.empty())
        return std::nullopt;
    FirstValue meta = first_value_of(graph, {caller->m, args.front()}, ctx);
    if (!meta.value) {
        // A metaclass that merely cannot be inferred drops the idiom and lets the function's own
        // body be tried; a graver error ends the call.
        if (!swallowed(raised(*meta.error)))
            return raised(*meta.error);
        return std::nullopt;
    }
    if (!is_class_ref(graph, *meta.value))
        return std::nullopt;
    ValueList bases;
    // Starts at 1 because the first argument is the metaclass: for `with_metaclass(Meta, A, B)`
    // the bases are `A` and `B`.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::optional<Value> last;
        infer_node(graph, caller->m, args[i], clone_inference_context(ctx), [&](Value v) {
            // Each value overwrites the one before, so a base with several possible values is
            // represented by the last. One that gives nothing or Uninferable is left out, and the
            // class gets fewer bases.
            last = std::move(v);
            return Flow::Go;
        });
        if (last && !last->is_uninferable())
            bases.push_back(std::move(*last));
    }
    // The number of bases is fixed here, after the unusable ones are gone, so there is one
    // placeholder for each and the indexes below match.
    SyntheticClass cls =
        build_synthetic_class(graph, "__nimbrel_synthetic", "temporary_class", 0, 0,
                              static_cast<std::uint32_t>(bases.size()), true, 0);
    // Marks the class as temporary, so that code which meets it later can tell it from one written
    // in source.
    graph.class_model.temporary_classes.write()->insert(cls.class_node);
    const ModId m = cls.class_node.m;
    for (std::size_t i = 0; i < bases.size(); ++i)
        bind_placeholder(graph, {m, cls.bases[i]}, std::move(bases[i]));
    bind_placeholder(graph, {m, cls.metaclass}, std::move(*meta.value));
    return outcome_of(consumer(Value::node_ref(cls.class_node)));
}

// Gives the values of each `return` in turn. `function` must be a `def` or `async def`, which
// infer_function_call checks before it comes here.
InferOutcome return_values(ModuleGraph& graph, GNode function, const ContextRef& ctx,
                           ValueConsumer consumer) {
    std::vector<GNode> returns = collect_return_statements(graph, function);
    // Without a `return` there are three cases: an empty body says nothing and fails, an abstract
    // function is Uninferable because an override will decide, and any other function gives None.
    if (returns.empty()) {
        if (statement_body(node_lookup::graph_node(graph, function))->empty())
            return fail();
        if (function_is_abstract(graph, function, true, true))
            return outcome_of(consumer(Value::uninferable()));
        return outcome_of(consumer(Value::constant(make_rc<ConstValue>(ConstValue::none()))));
    }
    for (GNode r : returns) {
        OptNodeId value = node_lookup::graph_node(graph, r).as<nodes::OptValue>().value;
        // A bare `return` gives None.
        if (!value) {
            if (consumer(Value::constant(make_rc<ConstValue>(ConstValue::none()))) == Flow::Stop)
                return InferOutcome::Stopped;
            continue;
        }
        bool stopped = false;
        InferOutcome o =
            infer_node(graph, r.m, *value, ctx, ForwardValueNotingStop{consumer, stopped});
        if (stopped)
            return InferOutcome::Stopped;
        if (!is_raised(o))
            continue;
        // One return that cannot be inferred does not hide the others: it counts as Uninferable
        // and the loop goes on. Recursion and the other graver kinds end the whole call.
        if (!swallowed(o))
            return o;
        if (consumer(Value::uninferable()) == Flow::Stop)
            return InferOutcome::Stopped;
    }
    return InferOutcome::Done;
}

// ---- Builtin __new__ ----

// The frame around the function's parent is a builtins class other than `type`.
bool is_builtin_new(const ModuleGraph& graph, GNode function) {
    if (node_name_string(graph, function) != std::string("__new__"))
        return false;
    std::optional<GNode> parent = node_lookup::node_parent(graph, function);
    if (!parent)
        return false;
    const std::string q = node_qualified_name(graph, node_frame(graph, *parent));
    return q.size() > 8 && q.starts_with("builtins.") && q != "builtins.type";
}

// Stands in for the `__new__` of builtin classes. With a constant second argument, as in
// `int.__new__(cls, 5)`, the answer is that constant, 5; with `object.__new__(cls)` it is a new
// instance of `cls`.
InferOutcome builtin_new_call(ModuleGraph& graph, std::optional<GNode> caller,
                              const ContextRef& given, ValueConsumer consumer) {
    NodeList args = positional_arguments(graph, caller);
    if (args.empty())
        return InferOutcome::Done;
    const ModId m = caller->m;
    const ContextRef ctx = or_new(graph, given);
    if (args.size() >= 2) {
        std::optional<ConstValue> c;
        const Node& second = node_lookup::graph_node(graph, {m, args[1]});
        if (second.kind == NodeKind::Const) {
            // A literal is taken straight from the tree; other expressions are inferred, and an
            // error there ends the call.
            c = second.as<nodes::Const>().value;
        } else {
            FirstValue v = first_value_fresh_context(graph, {m, args[1]});
            if (v.error)
                return raised(*v.error);
            if (v.value)
                c = value_constant(graph, *v.value);
        }
        // None counts as no value given, and a second argument that is not a constant is ignored
        // too; both go on to the instance case below.
        if (c && !std::holds_alternative<ConstValue::NoneT>(c->data))
            return outcome_of(consumer(Value::constant(make_rc<ConstValue>(std::move(*c)))));
    }
    ContextRef arg_ctx;
    // The class argument was written at the call site, so it is inferred in the context
    // argument_contexts recorded for its node. `ctx` belongs to the callee and would resolve names
    // with the wrong bindings; with no entry, a new context is used.
    if (Rc<const NodeContextMap> map = *ctx->node_contexts.read()) {
        if (const ContextRef* named = map->find(GNode{m, args[0]}))
            arg_ctx = *named;
    }
    std::optional<Value> first;
    InferOutcome o = infer_node(graph, m, args[0], or_new(graph, arg_ctx), KeepFirstValue{first});
    if (!first)
        return o == InferOutcome::Stopped ? InferOutcome::Done : o;
    // A class gives an instance with an id of its own, so two calls make two distinct objects.
    // Uninferable stays Uninferable, and any other value makes nothing.
    std::optional<Value> made;
    if (is_class_ref(graph, *first))
        made = Value::instance(first->node(), new_instance_id(graph));
    else if (first->is_uninferable())
        made = Value::uninferable();
    if (made && consumer(std::move(*made)) == Flow::Stop)
        return InferOutcome::Stopped;
    return fail();
}

// ---- type(name, bases, namespace) ----

// The entries of a sequence or dict argument: nodes of a literal, values of a
// value.
std::optional<std::vector<Definition>> sequence_entries(const ModuleGraph& graph, const Value& v,
                                                        bool tuples_only) {
    // None means that the value is not an accepted sequence, which differs from an empty list for
    // `()`. `tuples_only` is set for `type.__new__`; the three-argument form also takes a list.
    std::vector<Definition> out;
    if (v.kind() == ValueKind::NodeRef) {
        const bool ok = tuples_only ? is_tuple(graph, v.node())
                                    : is_tuple(graph, v.node()) || is_list(graph, v.node());
        if (!ok)
            return std::nullopt;
        for (NodeId e : node_lookup::graph_node(graph, v.node()).as<nodes::Elts>().elts)
            out.push_back(Definition::node({v.node().m, e}));
        return out;
    }
    const bool ok = v.kind() == ValueKind::SequenceValue &&
                    (v.sequence_kind() == SequenceKind::Tuple ||
                     (!tuples_only && v.sequence_kind() == SequenceKind::List));
    if (!ok)
        return std::nullopt;
    for (const Value& e : *v.elements())
        out.push_back(Definition::value(e));
    return out;
}

using DictPairs = std::vector<std::pair<Definition, Definition>>;

// Pairs come out in order and uninferred, so a repeated key appears twice. How keys are resolved
// is up to the caller: the two class builders do it differently.
std::optional<DictPairs> dict_pair_entries(const ModuleGraph& graph, const Value& v) {
    DictPairs out;
    if (v.kind() == ValueKind::NodeRef && is_dict(graph, v.node())) {
        for (const nodes::DictItem& item :
             node_lookup::graph_node(graph, v.node()).as<nodes::Dict>().items)
            out.emplace_back(Definition::node({v.node().m, item.key}),
                             Definition::node({v.node().m, item.value}));
        return out;
    }
    if (v.kind() != ValueKind::Dict)
        return std::nullopt;
    for (const auto& [key, value] : *v.entries())
        out.emplace_back(Definition::value(key), Definition::value(value));
    return out;
}

// The qualified name of the frame around `at`, so a class made inside a function is named after
// that function's scope and not after the bare module.
std::string module_name_for(const ModuleGraph& graph, GNode at) {
    return node_qualified_name(graph, node_frame(graph, at));
}

// Enters `node` as a definition of `name` in the class body of a synthetic class.
void define_member(ModuleGraph& graph, GNode cls, SymId name, GNode node, bool replace) {
    Rc<GraphModule> module = module_by_id(graph, cls.m);
    auto locals = module->scope_locals.write();
    // `edit` creates the entry for a new name, so the first definition needs no special case. With
    // `replace`, defining `x` twice leaves only the second node; without it both stay, in order.
    std::vector<GNode>& defs = locals->edit(cls.n)[name];
    if (replace)
        defs.clear();
    defs.push_back(node);
}

InferOutcome uninferable_to(ValueConsumer consumer) {
    return outcome_of(consumer(Value::uninferable()));
}

// Builds the class for `type(name, bases, namespace)`. The caller must have checked for three
// positionals. An error in the name or bases is raised, while a name that is no str or bases that
// are no sequence give Uninferable.
InferOutcome type_three_arguments(ModuleGraph& graph, GNode caller, const ContextRef& ctx,
                                  ValueConsumer consumer) {
    const NodeList args = positional_arguments(graph, caller);
    const ModId m = caller.m;
    FirstValue name_v = first_value_of(graph, {m, args[0]}, ctx);
    if (!name_v.value)
        return raised(*name_v.error);
    std::optional<StrConstant> name = str_constant(graph, *name_v.value);
    if (!name)
        return uninferable_to(consumer);
    FirstValue bases_v = first_value_of(graph, {m, args[1]}, ctx);
    if (!bases_v.value)
        return raised(*bases_v.error);
    std::optional<std::vector<Definition>> entries = sequence_entries(graph, *bases_v.value, false);
    if (!entries)
        return uninferable_to(consumer);
    ValueList bases;
    for (const Definition& d : *entries) {
        // Bases are resolved leniently: one that fails or is Uninferable is dropped and the class
        // is still built from the rest.
        std::optional<Value> base;
        if (const GNode* g = d.as_node())
            infer_node(graph, g->m, g->n, or_new(graph, ctx), KeepFirstValue{base});
        else
            base = *d.as_value();
        if (base && !base->is_uninferable())
            bases.push_back(std::move(*base));
    }
    struct Member {
        SymId name;
        Definition entry;
    };
    std::vector<Member> members;
    // Counts the members that are values and not nodes. Only these need a placeholder, since a
    // node can be entered as a definition directly.
    std::uint32_t value_members = 0;
    FirstValue ns = first_value_of(graph, {m, args[2]}, ctx);
    // A namespace that cannot be inferred, or is no dict, gives a class without members instead of
    // an error.
    if (ns.value)
        if (std::optional<DictPairs> pairs = dict_pair_entries(graph, *ns.value))
            for (auto& [key, value] : *pairs) {
                // The key is looked at as it stands, without inference; an entry whose key is not
                // a str constant is left out.
                std::optional<StrConstant> text = str_constant(graph, definition_as_value(key));
                if (!text)
                    continue;
                // Must come before the next line, which moves `value` away.
                value_members += value.as_value() ? 1 : 0;
                members.push_back({intern_name(graph, text->text()), std::move(value)});
            }
    std::optional<GNode> parent = node_lookup::node_parent(graph, caller);
    // Created only after all arguments were inferred, because the numbers of bases and value
    // members are fixed at creation.
    SyntheticClass cls = build_synthetic_class(
        graph, module_name_for(graph, parent ? *parent : caller), name->kept(), 0, 0,
        static_cast<std::uint32_t>(bases.size()), false, value_members);
    const ModId cm = cls.class_node.m;
    for (std::size_t i = 0; i < bases.size(); ++i)
        bind_placeholder(graph, {cm, cls.bases[i]}, std::move(bases[i]));
    // Walks the extra slots separately from the members. For members node, value, value,
    // `value_members` is 2 and the values take slots 0 and 1.
    std::size_t next = 0;
    for (Member& member : members) {
        GNode node;
        if (const GNode* g = member.entry.as_node()) {
            node = *g;
        } else {
            // The slots were counted from the same list, so running out means that the class was
            // built with a different count.
            if (next >= cls.extra.size())
                internal_error("extra slot");
            node = {cm, cls.extra[next++]};
            bind_placeholder(graph, node, *member.entry.as_value());
        }
        // Replaces, so a key repeated in the namespace ends with its last entry, as in a Python
        // dict.
        define_member(graph, cls.class_node, member.name, node, true);
    }
    return outcome_of(consumer(Value::node_ref(cls.class_node)));
}

// The metaclass's own `__call__`, unless it is `type.__call__`.
std::optional<Value> metaclass_call_method(ModuleGraph& graph, GNode cls, const ContextRef& ctx) {
    // None means that calling the class simply makes an instance. That covers a missing or
    // unresolved metaclass, one without a `__call__` of its own, and `type`, whose `__call__` does
    // just that.
    ClassVisitedSet visited;
    std::optional<Value> meta = find_metaclass(graph, cls, visited, ctx);
    if (!meta || !is_class_ref(graph, *meta))
        return std::nullopt;
    const SymId call = intern_name(graph, "__call__");
    // Looks only at definitions in the metaclass's own body, before the costlier attribute
    // inference.
    if (local_name_definitions(graph, meta->node(), call).empty())
        return std::nullopt;
    std::optional<Value> first;
    infer_class_attribute(graph, meta->node().m, meta->node().n, call, ctx, true,
                          KeepFirstValue{first});
    if (!first || value_type_name(graph, *first) == std::string("builtins.type.__call__"))
        return std::nullopt;
    return first;
}

// The function a property accessor stands for, through chained accessors; none
// when a call passes the wrong number of positional arguments for its role.
std::optional<GNode> accessor_origin(const ModuleGraph& graph, GNode function,
                                     std::optional<GNode> caller) {
    // A function that is no accessor stands for itself, and the number of arguments is then not
    // checked here.
    std::optional<std::pair<GNode, std::uint64_t>> entry = property_accessor_entry(graph, function);
    if (!entry)
        return function;
    // A chain that comes back to an accessor it passed ends there.
    std::unordered_set<GNode, FxHash> seen{function};
    while (entry) {
        // The second half of an entry is the number of positional arguments the accessor takes. It
        // is checked at every link of the chain, and not at all when there is no caller to count
        // them from.
        if (caller && positional_arguments(graph, caller).size() != entry->second)
            return std::nullopt;
        function = entry->first;
        if (!seen.insert(function).second)
            break;
        entry = property_accessor_entry(graph, function);
    }
    return function;
}

} // namespace

std::optional<std::pair<GNode, std::uint64_t>> property_accessor_entry(const ModuleGraph& graph,
                                                                       GNode function) {
    auto map = graph.objects.property_accessors.read();
    auto it = map->find(function);
    if (it == map->end())
        return std::nullopt;
    // Returned as a copy, so the caller holds nothing that depends on the read access to the map.
    return it->second;
}

// The callee expression is inferred in `ctx` itself, while the bodies it leads to use `holder`.
// Arguments are not inferred here; they are only tied to the caller's context for when a parameter
// asks for them.
InferOutcome infer_call_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                             ValueConsumer consumer) {
    const GNode call{m, n};
    if (!is_call(graph, call))
        return fail();
    // A separate context, so that setting the call and its argument contexts leaves the caller's
    // own untouched. The bound value is cleared because a receiver from an enclosing call must not
    // pass for the receiver of this one.
    ContextRef holder = clone_inference_context(ctx);
    *holder->bound_value.write() = std::nullopt;
    *holder->node_contexts.write() = argument_contexts(graph, call, clone_inference_context(ctx));
    CallSite site{graph, call, holder, consumer};
    const NodeId func = node_lookup::graph_node(graph, call).as<nodes::Call>().func;
    InferOutcome o = infer_node(graph, m, func, ctx, CallEachCallee{site});
    // A status recorded by CallEachCallee wins, since the inference of the callee expression saw
    // only a stop and does not know about the error.
    return site.status_set ? site.status : o;
}

// The one dispatch point for callee values. It does not count depth itself: callers that may
// recurse wrap it in one_level_deeper or use infer_call_depth_guarded.
InferOutcome infer_call_of_value(ModuleGraph& graph, const Value& callee,
                                 std::optional<GNode> caller, const ContextRef& ctx,
                                 ValueConsumer consumer) {
    switch (callee.kind()) {
    case ValueKind::NodeRef: {
        const GNode node = callee.node();
        switch (node_lookup::node_kind(graph, node)) {
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
            return infer_function_call(graph, node, caller, ctx, consumer);
        case NodeKind::ClassDef:
            return infer_class_call(graph, node, caller, ctx, consumer);
        case NodeKind::Lambda:
            return infer_node(graph, node.m,
                              node_lookup::graph_node(graph, node).as<nodes::Lambda>().body,
                              or_new(graph, ctx), consumer);
        // Literals are instances of builtin classes, so calling one goes through `__call__` just
        // as for the computed values below.
        case NodeKind::Dict:
        case NodeKind::Set:
        case NodeKind::Const:
        case NodeKind::List:
        case NodeKind::Tuple:
            return infer_dunder_call(graph, callee, caller, ctx, consumer);
        default:
            return fail();
        }
    }
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::Generator:
        return infer_dunder_call(graph, callee, caller, ctx, consumer);
    case ValueKind::BoundMethod:
        return bound_method_call(graph, callee, caller, ctx, consumer);
    case ValueKind::BoundMethodDeferred:
        return descriptor_binding_call(graph, callee, caller, ctx, consumer);
    // An unbound method has no receiver, so the context is passed on as it is and the first
    // parameter takes the first argument.
    case ValueKind::UnboundMethod:
        return infer_method_call(graph, callee.node(), caller, ctx, consumer);
    case ValueKind::PartialFunction:
        return partial_function_call(graph, callee, caller, ctx, consumer);
    default:
        return fail();
    }
}

InferOutcome infer_call_depth_guarded(ModuleGraph& graph, const Value& callee,
                                      std::optional<GNode> caller, const ContextRef& ctx,
                                      ValueConsumer consumer) {
    return one_level_deeper(
        graph, [&] { return infer_call_of_value(graph, callee, caller, ctx, consumer); });
}

// The order of the checks matters. Accessors are resolved first, so that the rest sees the real
// function; generators come before `return` statements are read, as their returns are not what the
// call gives.
InferOutcome infer_function_call(ModuleGraph& graph, GNode accessor, std::optional<GNode> caller,
                                 const ContextRef& given, ValueConsumer consumer) {
    std::optional<GNode> origin = accessor_origin(graph, accessor, caller);
    if (!origin)
        return fail();
    const GNode function = *origin;
    const ContextRef ctx = or_new(graph, given);
    const NodeKind kind = node_lookup::node_kind(graph, function);
    // Calling a generator function runs none of its body. The value keeps a clone of the context,
    // so the body can be inferred later with the arguments of this call.
    if (function_is_generator(graph, function))
        return outcome_of(consumer(Value::generator(function, kind == NodeKind::AsyncFunctionDef,
                                                    clone_inference_context(ctx))));
    if (std::optional<InferOutcome> o = with_metaclass_call(graph, function, caller, ctx, consumer))
        return *o;
    if (kind == NodeKind::Lambda)
        return infer_node(graph, function.m,
                          node_lookup::graph_node(graph, function).as<nodes::Lambda>().body, ctx,
                          consumer);
    if (kind != NodeKind::FunctionDef && kind != NodeKind::AsyncFunctionDef)
        return fail();
    return return_values(graph, function, ctx, consumer);
}

// In source order, and empty for a lambda or any other node that has no statement body.
std::vector<GNode> collect_return_statements(const ModuleGraph& graph, GNode function) {
    std::vector<GNode> out;
    if (const IdList* body = statement_body(node_lookup::graph_node(graph, function)))
        collect_returns(graph, function.m, *body, out);
    return out;
}

InferOutcome infer_method_call(ModuleGraph& graph, GNode function, std::optional<GNode> caller,
                               const ContextRef& ctx, ValueConsumer consumer) {
    // Tested first, because the answer for a builtin `__new__` comes from the call's arguments and
    // not from the function's body.
    if (is_builtin_new(graph, function))
        return builtin_new_call(graph, caller, ctx, consumer);
    if (node_lookup::node_kind(graph, function) == NodeKind::Lambda)
        return infer_node(graph, function.m,
                          node_lookup::graph_node(graph, function).as<nodes::Lambda>().body,
                          or_new(graph, ctx), consumer);
    return infer_function_call(graph, function, caller, ctx, consumer);
}

// Calls a value through its class's `__call__`. The callee becomes the bound value, so that the
// method's first parameter is the object being called.
InferOutcome infer_dunder_call(ModuleGraph& graph, const Value& callee, std::optional<GNode> caller,
                               const ContextRef& ctx, ValueConsumer consumer) {
    ContextRef working = context_with_bound_value(ctx, callee);
    bool seen = false;
    bool stopped = false;
    // Both paths below send their values through here. `seen` decides between Done and a failure
    // at the end, and `stopped` keeps a consumer's stop apart from an inner error.
    auto forward = [&](Value v) {
        seen = true;
        Flow f = consumer(std::move(v));
        stopped = stopped || f == Flow::Stop;
        return f;
    };
    if (caller && is_call(graph, *caller)) {
        const GNode func{caller->m, node_lookup::graph_node(graph, *caller).as<nodes::Call>().func};
        if (is_attribute(graph, func)) {
            const nodes::Attribute& a = node_lookup::graph_node(graph, func).as<nodes::Attribute>();
            const SymId name = atom_sym(graph, func.m, a.attrname);
            // For a call written as `x.name()`, the attribute `name` is also asked of the callee
            // value, and what it gives goes to the consumer before `__call__` is tried.
            InferOutcome o = infer_value_attribute(graph, callee, name, working, forward);
            if (stopped)
                return InferOutcome::Stopped;
            // A missing attribute becomes an ordinary inference failure, the kind that
            // CallEachCallee skips; an Attribute error would end the whole call.
            if (o == raised(InferenceErrorKind::Attribute))
                return fail();
            if (is_raised(o))
                return o;
        }
    }
    std::optional<GNode> cls = class_of_value(graph, callee);
    // Without a class there is no `__call__` to look for, so the result rests on whether the
    // attribute lookup above gave anything.
    if (!cls)
        return seen ? InferOutcome::Done : fail();
    std::optional<InferOutcome> error;
    infer_class_attribute(graph, cls->m, cls->n, intern_name(graph, "__call__"), working, true,
                          [&](Value v) {
                              if (v.is_uninferable() || !value_is_callable(graph, v))
                                  return Flow::Go;
                              // A `__call__` whose value is of the callee's own class is passed on
                              // as the result. Calling it would look up the same `__call__` again
                              // and go round until the depth limit.
                              if (class_of_value(graph, v) == cls)
                                  return forward(std::move(v));
                              InferOutcome o = one_level_deeper(graph, [&] {
                                  return infer_call_of_value(graph, v, caller, working, forward);
                              });
                              if (stopped)
                                  return Flow::Stop;
                              if (is_raised(o)) {
                                  // The lambda can only answer Stop, so the error is kept for the
                                  // code after the loop. Unlike in CallEachCallee, every raised
                                  // kind ends the search here.
                                  error = o;
                                  return Flow::Stop;
                              }
                              return Flow::Go;
                          });
    if (stopped)
        return InferOutcome::Stopped;
    if (error)
        return *error;
    return seen ? InferOutcome::Done : fail();
}

// Three ways to call a class, tried in order: a metaclass with three positionals builds a new
// class, a metaclass with its own `__call__` decides the result, and otherwise the call makes an
// instance.
InferOutcome infer_class_call(ModuleGraph& graph, GNode cls, std::optional<GNode> caller,
                              const ContextRef& ctx, ValueConsumer consumer) {
    if (caller && is_call(graph, *caller) && positional_arguments(graph, caller).size() == 3 &&
        class_has_ancestor_named(graph, cls, "builtins.type", ctx))
        return type_three_arguments(graph, *caller, ctx, consumer);
    if (std::optional<Value> call = metaclass_call_method(graph, cls, ctx)) {
        // The class is the receiver of the metaclass's `__call__`, and the call context must name
        // that method as its callee, because the arguments are now bound to its parameters and not
        // to those of the class.
        ContextRef bound = context_with_bound_value(ctx, Value::node_ref(cls));
        if (Rc<CallContext> site = *bound->call_context.read())
            *site->callee.write() = *call;
        return one_level_deeper(
            graph, [&] { return infer_call_of_value(graph, *call, caller, bound, consumer); });
    }
    return outcome_of(consumer(instance_of_class(graph, cls)));
}

// Builds the class for a four-argument `type.__new__`. The result has three forms: a value, an
// error to raise, or neither when the arguments do not fit. All checks come before the class is
// created, so a refused call leaves no synthetic class behind.
TypeNewResult build_class_from_type_new(ModuleGraph& graph, GNode call, const ContextRef& ctx) {
    if (!is_call(graph, call))
        return {};
    const NodeList args = positional_arguments(graph, call);
    const ModId m = call.m;
    auto error = [](const FirstValue& v) { return TypeNewResult{std::nullopt, v.error}; };
    FirstValue meta = first_value_of(graph, {m, args[0]}, ctx);
    if (!meta.value)
        return error(meta);
    // The first argument must be a class that derives from `type`.
    if (!is_class_ref(graph, *meta.value) ||
        !class_has_ancestor_named(graph, meta.value->node(), "builtins.type", ContextRef()))
        return {};
    FirstValue name_v = first_value_of(graph, {m, args[1]}, ctx);
    if (!name_v.value)
        return error(name_v);
    std::optional<StrConstant> name = str_constant(graph, *name_v.value);
    if (!name)
        return {};
    FirstValue bases_v = first_value_of(graph, {m, args[2]}, ctx);
    if (!bases_v.value)
        return error(bases_v);
    std::optional<std::vector<Definition>> bases = sequence_entries(graph, *bases_v.value, true);
    if (!bases)
        return {};
    // Each base has to resolve to a class, or the whole build is given up. This is stricter than
    // type_three_arguments, which drops the bases it cannot use.
    for (const Definition& d : *bases) {
        std::optional<Value> base;
        if (const GNode* g = d.as_node()) {
            FirstValue v = first_value_of(graph, *g, ctx);
            if (!v.value)
                return error(v);
            base = std::move(v.value);
        } else {
            base = *d.as_value();
        }
        if (!is_class_ref(graph, *base))
            return {};
    }
    FirstValue ns = first_value_of(graph, {m, args[3]}, ctx);
    if (!ns.value)
        return error(ns);
    std::optional<DictPairs> pairs = dict_pair_entries(graph, *ns.value);
    if (!pairs)
        return {};
    std::vector<std::pair<SymId, Value>> members;
    for (auto& [key, value] : *pairs) {
        // Keys and values are both inferred here, unlike in type_three_arguments, so a key held in
        // a variable also names a member.
        auto resolve = [&](const Definition& d) -> FirstValue {
            if (const GNode* g = d.as_node())
                return first_value_of(graph, *g, ctx);
            return FirstValue{*d.as_value(), std::nullopt};
        };
        FirstValue k = resolve(key);
        if (!k.value)
            return error(k);
        FirstValue v = resolve(value);
        if (!v.value)
            return error(v);
        // An entry whose key is no str is dropped, though its value has already had to be
        // inferable: `{"a": 1, 2: 3}` gives the single member `a`.
        if (std::optional<StrConstant> text = str_constant(graph, *k.value))
            members.emplace_back(intern_name(graph, text->text()), std::move(*v.value));
    }
    const NodePosition at = node_lookup::graph_position(graph, call);
    // Every member is a resolved value by now, so each gets an extra slot. The class takes the
    // position of the call, with a negative column raised to 0 because the field is unsigned.
    SyntheticClass cls =
        build_synthetic_class(graph, module_name_for(graph, call), name->kept(), at.lineno,
                              static_cast<std::uint32_t>(std::max(at.col_offset, 0)),
                              static_cast<std::uint32_t>(bases->size()), true,
                              static_cast<std::uint32_t>(members.size()));
    const ModId cm = cls.class_node.m;
    for (std::size_t i = 0; i < bases->size(); ++i) {
        const Definition& d = (*bases)[i];
        // The base is bound as it was written, a node as a node, and not as the value checked
        // above; that inference only served to prove it a class.
        bind_placeholder(graph, {cm, cls.bases[i]},
                         d.as_node() ? ValueEntry(*d.as_node()) : ValueEntry(*d.as_value()));
    }
    bind_placeholder(graph, {cm, cls.metaclass}, Value::node_ref(meta.value->node()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const GNode slot{cm, cls.extra.at(i)};
        bind_placeholder(graph, slot, std::move(members[i].second));
        // Appends instead of replacing, so a key that occurs twice keeps both slots as
        // definitions, in the order of the namespace.
        define_member(graph, cls.class_node, members[i].first, slot, false);
    }
    return {Value::node_ref(cls.class_node), std::nullopt};
}

} // namespace vexorin
