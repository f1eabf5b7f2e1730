// Hashability of dictionary keys and set members, and subscripts: indexes of the
// built-in sequences, slice bounds and steps, and values that cannot be subscripted,
// assigned to or deleted from in their context.
#include <array>

#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/typecheck/checker.h"
#include "pycheckers/typecheck/protocol.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// The built-in sequences whose index must be an int or a slice.
constexpr std::array<std::string_view, 9> kIndexedSequences = {
    "str", "list", "tuple", "range", "bytes", "xrange", "unicode", "bytearray", "memoryview"};

// A missing value and an uninferable one count alike as no evidence, and callers then stay silent:
// slice_bound_valid accepts the bound, and the checks return without a report.
bool usable(const std::optional<Value>& v) {
    return v && !v->is_uninferable();
}

bool is_none_value(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::Const && v.kind() != ValueKind::NodeRef)
        return false;
    // The result is tested for null because a node reference may lead to something that is no
    // constant.
    const ConstValue* c = value_constant_ptr(graph, v);
    return c && c->tag() == ConstTag::None;
}

// The constant of a Const value or a reference to a Const node.
const ConstValue* constant_of(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::Const && v.kind() != ValueKind::NodeRef)
        return nullptr;
    return value_constant_ptr(graph, v);
}

// `xs[True]` is a valid index because bool is a subclass of int. A null pointer gives false, so
// the result of constant_of can be passed in unchecked.
bool is_int_or_bool(const ConstValue* c) {
    return c && (c->tag() == ConstTag::Int || c->tag() == ConstTag::Bool);
}

// Only the presence of the member counts; what `__index__` returns is not examined.
bool has_index_member(ModuleGraph& graph, const Value& v) {
    return lookup_value_member(graph, v, intern_name(graph, "__index__")).has_value();
}

// The first hash value is None: the type declares itself unhashable.
bool hash_is_none(ModuleGraph& graph, const Value& v) {
    // When `__hash__` yields no value, `first` stays empty and the answer is false, so a failed
    // lookup never makes a value unhashable.
    std::optional<Value> first;
    infer_value_attribute(graph, v, intern_name(graph, "__hash__"), ContextRef(), [&](Value h) {
        first = std::move(h);
        return Flow::Stop;
    });
    return first && is_none_value(graph, *first);
}

// A class object is hashed through its metaclass, so `__hash__ = None` in its body speaks of its
// instances and not of the class itself. node_may_be_hashable therefore accepts classes, and
// lambdas too, before it looks at `__hash__`.
bool is_class_or_lambda(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, v.node());
    return k == NodeKind::ClassDef || k == NodeKind::Lambda;
}

// Whether a slice bound can stand as an index: None, an int, or something with
// `__index__`.
bool slice_bound_valid(ModuleGraph& graph, const std::optional<Value>& v) {
    // An unknown bound passes, so only a bound with a known value can be reported.
    if (!usable(v))
        return true;
    const ConstValue* c = constant_of(graph, *v);
    if (c && (c->tag() == ConstTag::None || is_int_or_bool(c)))
        return true;
    if (!value_is_instance(graph, *v, InstanceTest::ProtocolSubject))
        return false;
    // This catches values whose type is known although their constant is not, such as the int that
    // a call returns. Other types have to offer `__index__`.
    std::optional<std::string> q = value_type_qname(graph, *v);
    if (q && (*q == "builtins.NoneType" || *q == "builtins.int"))
        return true;
    return has_index_member(graph, *v);
}

// Judges the step as written, without inference: `xs[::0]`, `xs[::0.0]` and `xs[::False]` count as
// zero, while `xs[::k]` does not, even where `k` is 0. `False` passes slice_bound_valid because it
// is a bool, so this test is the one that finds it.
bool is_zero_step(const ModuleGraph& graph, GNode step) {
    const Node& node = graph_node(graph, step);
    if (node.kind != NodeKind::Const)
        return false;
    const ConstValue& c = node.as<nodes::Const>().value;
    if (c.is_int_zero())
        return true;
    if (const double* d = std::get_if<double>(&c.data))
        return *d == 0.0;
    if (const bool* b = std::get_if<bool>(&c.data))
        return !*b;
    return false;
}

// The kinds of subscripted values whose slices are judged.
bool slice_owner_judged(ModuleGraph& graph, const Value& v) {
    // A class with its own `__getitem__` may give any meaning to slice bounds, so findings are
    // kept only for the built-in values listed here. check_slice_indices drops them for other
    // owners.
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const NodeKind k = node_kind(graph, v.node());
        if (k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::List ||
            k == NodeKind::Tuple)
            return true;
        if (k != NodeKind::Const)
            return false;
        const ConstTag t = graph_node(graph, v.node()).as<nodes::Const>().value.tag();
        return t == ConstTag::Str || t == ConstTag::StrCodePoints || t == ConstTag::Bytes;
    }
    case ValueKind::Const: {
        // A null constant is mapped to None, which is not among the accepted tags, so it ends as
        // not judged.
        const ConstTag t = v.constant() ? v.constant()->tag() : ConstTag::None;
        return t == ConstTag::Str || t == ConstTag::Bytes;
    }
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
        return true;
    case ValueKind::Instance:
        // The node of an Instance is its class, hence the comparison with the qualified name of
        // `range`.
        return node_qualified_name_is(graph, v.node(), "builtins.range");
    default:
        return false;
    }
}

// Sees only the names defined in the class itself; class_or_ancestor_member adds the inherited
// ones.
std::optional<GNode> first_local(const ModuleGraph& graph, GNode cls, SymId name) {
    std::vector<GNode> defs = local_name_definitions(graph, cls, name);
    if (defs.empty())
        return std::nullopt;
    return defs.front();
}

bool is_literal_node(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::Const ||
           k == NodeKind::List || k == NodeKind::Tuple;
}

// The builtins sequence method that the context's subscript calls, when it is one.
bool indexes_builtin_sequence(ModuleGraph& graph, const Value& v, ExprContext context) {
    // Reading `x[i]`, assigning to it and deleting it call three different methods, and a type may
    // define some of them and not the others.
    const char* member = context == ExprContext::Load    ? "__getitem__"
                         : context == ExprContext::Store ? "__setitem__"
                                                         : "__delitem__";
    // The definition found decides, not the type of the value. A subclass of `list` that inherits
    // `__getitem__` still leads to the method in builtins and is judged, while one that overrides
    // it leads to another module and is left alone.
    std::optional<GNode> def = type_member_lookup(graph, v, intern_name(graph, member));
    if (!def)
        return false;
    const NodeKind k = node_kind(graph, *def);
    if (k != NodeKind::FunctionDef && k != NodeKind::AsyncFunctionDef)
        return false;
    if (module_by_id(graph, def->m)->name != "builtins")
        return false;
    // The wanted name is that of the enclosing class, so the search for the frame starts above the
    // method. For a dict the owner is `dict`, which is not in kIndexedSequences, so its keys are
    // never judged as sequence indexes.
    std::optional<GNode> parent = node_parent(graph, *def);
    if (!parent)
        return false;
    std::optional<std::string> owner = node_name_string(graph, node_frame(graph, *parent));
    return owner && std::find(kIndexedSequences.begin(), kIndexedSequences.end(), *owner) !=
                        kIndexedSequences.end();
}

bool is_dict_view(const Value& v) {
    return v.kind() == ValueKind::DictItems || v.kind() == ValueKind::DictKeys ||
           v.kind() == ValueKind::DictValues;
}

// E1126 unless the index can stand for a sequence index; a slice node is judged
// for its bounds instead.
void check_sequence_index(CheckerCtx& ctx, GNode subscript, GNode value, GNode index,
                          ExprContext context) {
    ModuleGraph& graph = ctx.graph;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, value);
    if (!usable(v))
        return;
    const bool shaped = (v->kind() == ValueKind::NodeRef && is_classdef(graph, v->node())) ||
                        value_is_instance(graph, *v, InstanceTest::ProtocolSubject) ||
                        is_dict_view(*v);
    // With an unknown base, the item method found might not be the one that runs, so such values
    // are skipped. The builtins test comes last and limits the check to real sequence methods.
    if (!shaped || !value_bases_known(graph, ctx.cache, *v) ||
        !indexes_builtin_sequence(graph, *v, context))
        return;
    std::optional<Value> i = infer_single_value_cached(graph, ctx.cache, index);
    if (!usable(i))
        return;
    // Literal ints and bools leave here, before the instance and member lookups that the remaining
    // indexes need.
    if (is_int_or_bool(constant_of(graph, *i)))
        return;
    // `xs[1:"a"]` is not a wrong index as a whole; its bounds are wrong. The slice check reports
    // on them and this function adds nothing of its own.
    if (i->kind() == ValueKind::NodeRef && node_kind(graph, i->node()) == NodeKind::Slice) {
        check_slice_indices(ctx, i->node().m, i->node().n);
        return;
    }
    // A slice known only as a value is accepted whole; its bounds are not examined.
    if (i->kind() == ValueKind::Slice)
        return;
    // For `xs["a"]` the constant is no int, the index is no slice, the type name is neither
    // `builtins.slice` nor `builtins.int`, and `str` has no `__index__`, so control reaches the
    // report below.
    if (value_is_instance(graph, *i, InstanceTest::ProtocolSubject)) {
        std::optional<std::string> q = value_type_qname(graph, *i);
        if ((q && (*q == "builtins.slice" || *q == "builtins.int")) || has_index_member(graph, *i))
            return;
    }
    report(ctx, msg::invalid_sequence_index, subscript, Where::Stored);
}

// The message for a subscript the value does not support in this context.
MsgIndex context_message(ExprContext context) {
    switch (context) {
    case ExprContext::Store:
        return msg::unsupported_assignment_operation;
    case ExprContext::Del:
        return msg::unsupported_delete_operation;
    default:
        return msg::unsubscriptable_object;
    }
}

bool context_supported(CheckerCtx& ctx, const Value& v, ExprContext context, GNode subscript) {
    ModuleGraph& graph = ctx.graph;
    CheckerCache& cache = ctx.cache;
    switch (context) {
    case ExprContext::Store:
        return value_supports_protocol(graph, cache, v, ProtocolKind::ItemAssignment);
    case ExprContext::Del:
        return value_supports_protocol(graph, cache, v, ProtocolKind::ItemDeletion);
    default:
        // Loads go through has_class_getitem because classes have further ways to be subscripted;
        // it ends in the general Subscript protocol test, so instances are covered too. Store and
        // Del have no such exceptions.
        return has_class_getitem(graph, cache, v, ctx.future_annotations, subscript);
    }
}

// The node whose decorators judge the value: its own node, or its class.
std::optional<GNode> decorated_node(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
        return v.node();
    default:
        return class_of_value(graph, v);
    }
}

void check_subscript_protocol(CheckerCtx& ctx, GNode subscript, GNode value, GNode index,
                              ExprContext context) {
    ModuleGraph& graph = ctx.graph;
    const NodeKind value_kind = node_kind(graph, value);
    // Lists and dicts support reading, assigning and deleting items, so these two comprehensions
    // need no inference. A set supports none of them, which is why SetComp is reported further
    // down whatever the context.
    if (value_kind == NodeKind::ListComp || value_kind == NodeKind::DictComp)
        return;
    // An index into a dict literal is used as a key, so `{}[[]]` is reported as an unhashable key.
    // There is no return here: the protocol test below still runs.
    if (value_kind == NodeKind::Dict && !node_may_be_hashable(graph, index.m, index.n))
        report(ctx, msg::unhashable_member, value, Where::Stored,
               {expression_text(graph, index), "key", "dict"});
    const MsgIndex message = context_message(context);
    auto emit = [&] {
        report(ctx, message, value, Where::Stored, {expression_text(graph, value)});
    };
    if (value_kind == NodeKind::SetComp) {
        emit();
        return;
    }
    // Inside an abstract class, a subclass may still supply what the value lacks.
    if (inside_abstract_class(ctx.cache, graph, subscript))
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, value);
    if (!usable(v))
        return;
    Value tested = *v;
    if (std::optional<GNode> decorated = decorated_node(graph, tested)) {
        const DecoratorNodes decorators = decorator_nodes(graph, *decorated);
        if (!decorators.empty()) {
            // The first decorator is applied last, so its result is what the name finally holds.
            // If it is a class, as with `@Table` above `def f`, then `f[0]` subscripts an instance
            // of `Table`, and that instance is tested in place of the function. With another kind
            // of decorator, or an unknown one, the result is not known and nothing is reported.
            std::optional<Value> first =
                infer_only_value(graph, decorators.front(), new_inference_context(graph));
            if (!first || first->kind() != ValueKind::NodeRef || !is_classdef(graph, first->node()))
                return;
            tested = instance_of_class(graph, first->node());
        }
    }
    // The walk up to an enclosing type-checking test is made only after the protocol has failed.
    if (!context_supported(ctx, tested, context, subscript) &&
        !under_type_checking_test(graph, ctx.cache, subscript))
        emit();
}

} // namespace

// Answers false only when each inferred value has `__hash__` set to None and inference did not end
// by raising. For `[] if c else 1` the list is unhashable but the 1 is not, so the key passes.
bool node_may_be_hashable(ModuleGraph& graph, ModId m, NodeId n) {
    InferredValues all = infer_all_values(graph, {m, n}, new_inference_context(graph));
    if (all.values.empty())
        return true;
    for (const Value& v : all.values) {
        if (v.is_uninferable() || is_class_or_lambda(graph, v) || !hash_is_none(graph, v))
            return true;
    }
    // An inference that raised may have stopped before yielding further values, so the ones seen
    // do not prove the node unhashable.
    return is_raised(all.outcome);
}

void check_dict_keys_hashable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The keys are copied out first, so the loop holds no reference into the tree while inference
    // works on the mutable graph. check_set_members_hashable and check_subscript do the same.
    std::vector<NodeId> keys;
    {
        const Node& node = graph_node(ctx.graph, {m, n});
        if (node.kind != NodeKind::Dict)
            return;
        for (const nodes::DictItem& item : node.as<nodes::Dict>().items)
            keys.push_back(item.key);
    }
    for (NodeId key : keys)
        if (!node_may_be_hashable(ctx.graph, m, key))
            report(ctx, msg::unhashable_member, {m, key}, Where::Stored,
                   {expression_text(ctx.graph, {m, key}), "key", "dict"});
}

void check_set_members_hashable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    NodeList elts;
    {
        const Node& node = graph_node(ctx.graph, {m, n});
        if (node.kind != NodeKind::Set)
            return;
        elts = node.as<nodes::Elts>().elts;
    }
    for (NodeId elt : elts)
        if (!node_may_be_hashable(ctx.graph, m, elt))
            report(ctx, msg::unhashable_member, {m, elt}, Where::Stored,
                   {expression_text(ctx.graph, {m, elt}), "member", "set"});
}

void check_subscript(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    GNode value, index;
    ExprContext context;
    {
        const Node& node = graph_node(ctx.graph, {m, n});
        if (node.kind != NodeKind::Subscript)
            return;
        const auto& sub = node.as<nodes::Subscript>();
        value = {m, sub.value};
        index = {m, sub.slice};
        context = sub.ctx;
    }
    // The two checks are independent. For `xs["a"]` on a list only this one reports, because a
    // list does support subscripting.
    check_sequence_index(ctx, {m, n}, value, index, context);
    check_subscript_protocol(ctx, {m, n}, value, index, context);
}

void check_slice_indices(CheckerCtx& ctx, ModId m, NodeId n) {
    ModuleGraph& graph = ctx.graph;
    std::array<OptNodeId, 3> bounds;
    {
        const Node& node = graph_node(graph, {m, n});
        if (node.kind != NodeKind::Slice)
            return;
        const auto& s = node.as<nodes::Slice>();
        bounds = {s.lower, s.upper, s.step};
    }
    std::vector<GNode> invalid;
    for (OptNodeId bound : bounds) {
        // Omitted bounds are absent, not None: `xs[1:]` has neither an upper bound nor a step to
        // judge.
        if (!bound)
            continue;
        if (!slice_bound_valid(graph, infer_single_value_cached(graph, ctx.cache, {m, *bound})))
            invalid.push_back({m, *bound});
    }
    const bool zero_step = bounds[2] && is_zero_step(graph, {m, *bounds[2]});
    // Leaving here spares correct slices the inference of the owner.
    if (invalid.empty() && !zero_step)
        return;
    if (std::optional<GNode> parent = node_parent(graph, {m, n});
        parent && node_kind(graph, *parent) == NodeKind::Subscript) {
        const GNode owner{parent->m, graph_node(graph, *parent).as<nodes::Subscript>().value};
        std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, owner);
        if (!usable(v) || !slice_owner_judged(graph, *v))
            return;
    }
    // For `[1, 2]["a"::0]` the lower bound is invalid and is reported here. The step 0 is a valid
    // int, so it is missing from `invalid` and gets only the step message below.
    for (GNode bound : invalid)
        report(ctx, msg::invalid_slice_index, bound, Where::Stored);
    if (zero_step)
        report(ctx, msg::invalid_slice_step, {m, *bounds[2]}, Where::Stored);
}

bool has_class_getitem(ModuleGraph& graph, CheckerCache& cache, const Value& v,
                       bool future_annotations, GNode subscript) {
    if (v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node())) {
        if (has_protocol_member(graph, v, intern_name(graph, "__class_getitem__")))
            return true;
        // Under the `annotations` future import, annotations are not evaluated when the definition
        // runs, so subscripting a class there cannot fail.
        if (future_annotations && is_annotation_node(graph, subscript))
            return true;
    }
    // A class is also subscriptable through its metaclass's `__getitem__` (every Enum).
    return value_supports_protocol(graph, cache, v, ProtocolKind::Subscript);
}

// The class's own definition wins over inherited ones, and the walk stops at the first ancestor
// that defines the name.
std::optional<GNode> class_or_ancestor_member(ModuleGraph& graph, GNode cls, SymId name) {
    if (std::optional<GNode> own = first_local(graph, cls, name))
        return own;
    trace_node(graph, "ANC", cls);
    std::optional<GNode> found;
    walk_ancestors(graph, cls, true, new_inference_context(graph), 0, [&](ModId am, NodeId an) {
        found = first_local(graph, {am, an}, name);
        return found ? Flow::Stop : Flow::Go;
    });
    return found;
}

// Python looks up special methods on the type and not on the object, so a class is answered from
// its metaclass and other values from their class. Value kinds not listed have no answer, which
// indexes_builtin_sequence reads as not a built-in sequence.
std::optional<GNode> type_member_lookup(ModuleGraph& graph, const Value& v, SymId name) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        if (is_classdef(graph, v.node())) {
            std::optional<Value> meta = class_metaclass(graph, v.node(), ContextRef());
            if (meta && meta->kind() == ValueKind::NodeRef && is_classdef(graph, meta->node()))
                return class_or_ancestor_member(graph, meta->node(), name);
            return std::nullopt;
        }
        if (!is_literal_node(graph, v.node()))
            return std::nullopt;
        // A literal node is handled like a value of its built-in class. Here only that class's own
        // definitions are searched, while slices, frozensets and instances also search the
        // ancestors.
        [[fallthrough]];
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict: {
        std::optional<GNode> cls = class_of_value(graph, v);
        return cls ? first_local(graph, *cls, name) : std::nullopt;
    }
    case ValueKind::Slice:
    case ValueKind::FrozenSet: {
        std::optional<GNode> cls = class_of_value(graph, v);
        return cls ? class_or_ancestor_member(graph, *cls, name) : std::nullopt;
    }
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        // The node is already the class, so class_of_value is not needed.
        return class_or_ancestor_member(graph, v.node(), name);
    default:
        return std::nullopt;
    }
}

} // namespace vexorin
