/*
 * Answers questions about a single inferred value by switching on its kind, looking through a node
 * reference to the syntax node behind it. Truth is the recursive part: truth_value_of hands an
 * instance to instance_truth, which goes through dunder_truth_value to call a dunder method and
 * then asks for the truth of the call's result. Constants and displays are mapped to their builtin
 * classes, and that class decides whether such a value can be called. Truth queries on instances
 * write to the context they are given, so a caller that still needs its bound value or call
 * context must pass another one.
 */
#include "pyinfer/infer/query.h"
#include "pyinfer/base/state/node_lookup.h"

#include "pyast/utf8.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

const Node& node_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g);
}

// Gives nothing for a value that is no node reference, so callers test for a reference and for its
// kind in one step.
std::optional<NodeKind> ref_kind(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return std::nullopt;
    return node_lookup::node_kind(graph, v.node());
}

// Set, List and Tuple nodes share the Elts payload, so two casts cover the four display kinds.
// node_truth asks only for those; another node would give 0 and look empty.
std::size_t display_size(const Node& node) {
    if (const nodes::Dict* d = node.try_as<nodes::Dict>())
        return d->items.size();
    if (const nodes::Elts* e = node.try_as<nodes::Elts>())
        return e->elts.size();
    return 0;
}

TruthValue truth_of(bool b) {
    return b ? TruthValue::True : TruthValue::False;
}

// Settles what the syntax alone shows: `[]` is False and `[0]` is True, since the elements' own
// truth plays no part. Kinds not listed give Unknown, as nothing is inferred here.
TruthValue node_truth(const ModuleGraph& graph, GNode g) {
    const Node& node = node_of(graph, g);
    switch (node.kind) {
    case NodeKind::Module:
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::ClassDef:
    case NodeKind::Lambda:
    case NodeKind::GeneratorExp:
        return TruthValue::True;
    case NodeKind::Dict:
    case NodeKind::Set:
    case NodeKind::List:
    case NodeKind::Tuple:
        return truth_of(display_size(node) > 0);
    case NodeKind::Const:
        return truth_of(const_truth_value(node.as<nodes::Const>().value));
    default:
        return TruthValue::Unknown;
    }
}

GNode well_known(const ModuleGraph& graph, WellKnown w) {
    return (*well_known_builtins(graph))[w];
}

// Constants have no case here, so class_of_value has to try the constant before it asks for a
// display.
std::optional<GNode> display_class(const ModuleGraph& graph, NodeKind k) {
    switch (k) {
    case NodeKind::Dict:
        return well_known(graph, WellKnown::Dict);
    case NodeKind::Set:
        return well_known(graph, WellKnown::Set);
    case NodeKind::List:
        return well_known(graph, WellKnown::List);
    case NodeKind::Tuple:
        return well_known(graph, WellKnown::Tuple);
    case NodeKind::Slice:
        return well_known(graph, WellKnown::Slice);
    default:
        return std::nullopt;
    }
}

// Set leaves the switch to reach the final return, which keeps a return on every path. A kind
// added to SequenceKind without a case would be classed as a set.
GNode sequence_class(const ModuleGraph& graph, SequenceKind k) {
    switch (k) {
    case SequenceKind::List:
        return well_known(graph, WellKnown::List);
    case SequenceKind::Tuple:
        return well_known(graph, WellKnown::Tuple);
    case SequenceKind::Set:
        break;
    }
    return well_known(graph, WellKnown::Set);
}

// The lookup goes to the class because Python ignores a `__call__` stored on the instance itself
// when it calls the object.
bool class_defines_call(ModuleGraph& graph, GNode cls) {
    return class_getattr(graph, cls, intern_name(graph, "__call__"), ContextRef(), false).found();
}

// The kinds whose class answers for them in instance_class_of_value and value_is_callable.
// Instances count here though they are no literals; Generator, Slice and UnionType do not, even
// though class_of_value knows their classes.
bool is_literal_value_kind(ValueKind k) {
    switch (k) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    default:
        return false;
    }
}

bool is_callable_def_kind(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
           k == NodeKind::ClassDef || k == NodeKind::Lambda;
}

bool is_literal_node_kind(NodeKind k) {
    return k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::Const ||
           k == NodeKind::List || k == NodeKind::Tuple;
}

} // namespace

namespace {

// `__bool__`, else `__len__`, decides; an instance with neither is true.
TruthValue instance_truth(ModuleGraph& graph, const Value& instance, const ContextRef& ctx) {
    *ctx->bound_value.write() = instance;
    // A `__bool__` that is found but gives nothing known ends the search with Unknown. `__len__`
    // is tried only when the lookup of `__bool__` failed, so the two are never mixed.
    DunderTruth t = dunder_truth_value(graph, instance, "__bool__", ctx);
    if (t.found)
        return t.truth;
    t = dunder_truth_value(graph, instance, "__len__", ctx);
    return t.found ? t.truth : TruthValue::True;
}

} // namespace

// Follows the first value of the attribute and the first result of calling it. Once the lookup has
// succeeded, each early exit reports found with Unknown, which keeps the caller from moving on to
// another dunder. A `__len__` whose call gives 0 yields found and False.
DunderTruth dunder_truth_value(ModuleGraph& graph, const Value& instance, std::string_view method,
                               const ContextRef& ctx) {
    FirstValue attr = first_attribute_value(graph, instance, intern_name(graph, method), ctx);
    if (attr.error)
        return {false, TruthValue::Unknown};
    if (!attr.value)
        return {true, TruthValue::Unknown};
    const Value& callee = *attr.value;
    // The two tests differ: a Generator passes the first and fails the second.
    if (!is_call_candidate(graph, callee) || !value_is_callable(graph, callee))
        return {true, TruthValue::Unknown};
    *ctx->call_context.write() = new_call_context(graph, {}, {}, callee);
    // Tested before the guard goes one level deeper, so reaching the limit gives Unknown instead
    // of another nested call.
    if (at_max_depth(graph))
        return {true, TruthValue::Unknown};
    std::optional<Value> first;
    InferOutcome o;
    {
        const DepthGuard deeper(graph);
        o = infer_call_of_value(graph, callee, std::nullopt, ctx, KeepFirstValue{first});
    }
    // The outcome is tested as well as the value: a call that raised gives Unknown even if `first`
    // was filled.
    if (is_raised(o) || !first || first->is_uninferable())
        return {true, TruthValue::Unknown};
    // The result may itself be an instance, whose own dunder methods are then asked in the same
    // context.
    return {true, truth_value_of(graph, *first, ctx)};
}

// Kinds without a case, such as bound methods and generators, are true, as Python objects are by
// default. A new kind that can be false or unknown therefore needs its own case.
TruthValue truth_value_of(ModuleGraph& graph, const Value& v, const ContextRef& ctx) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
    case ValueKind::Slice:
    case ValueKind::EvaluatedObject:
        return TruthValue::Unknown;
    case ValueKind::NodeRef:
        return node_truth(graph, v.node());
    case ValueKind::Const:
        return truth_of(const_truth_value(*v.constant()));
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        return truth_of(!v.elements()->empty());
    case ValueKind::Dict:
        return truth_of(!v.entries()->empty());
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return instance_truth(graph, v, ctx);
    // A view is as true as its dict is non-empty, so the pairs are built just to see whether there
    // are any.
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return truth_of(!dict_entry_pairs(graph, *v.dict_source()).empty());
    default:
        return TruthValue::True;
    }
}

// Runs no inference: a reference to a node of another kind, even one that would evaluate to a
// constant, gives null.
const ConstValue* value_constant_ptr(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Const)
        return v.constant().get();
    if (v.kind() != ValueKind::NodeRef)
        return nullptr;
    const nodes::Const* c = node_of(graph, v.node()).try_as<nodes::Const>();
    return c && node_lookup::node_kind(graph, v.node()) == NodeKind::Const ? &c->value : nullptr;
}

std::optional<ConstValue> value_constant(const ModuleGraph& graph, const Value& v) {
    const ConstValue* c = value_constant_ptr(graph, v);
    return c ? std::optional<ConstValue>(*c) : std::nullopt;
}

// Bool has its own tag, so True maps to bool and not to int. The two string tags are one class in
// Python, and Bytes leaves the switch to reach the final return.
GNode builtin_class_of_constant(const ModuleGraph& graph, const ConstValue& c) {
    switch (c.tag()) {
    case ConstTag::None:
        return well_known(graph, WellKnown::NoneType);
    case ConstTag::NotImplemented:
        return well_known(graph, WellKnown::NotImplementedType);
    case ConstTag::Ellipsis:
        return well_known(graph, WellKnown::Ellipsis);
    case ConstTag::Bool:
        return well_known(graph, WellKnown::Bool);
    case ConstTag::Int:
        return well_known(graph, WellKnown::Int);
    case ConstTag::Float:
        return well_known(graph, WellKnown::Float);
    case ConstTag::Complex:
        return well_known(graph, WellKnown::Complex);
    case ConstTag::Str:
    case ConstTag::StrCodePoints:
        return well_known(graph, WellKnown::Str);
    case ConstTag::Bytes:
        break;
    }
    return well_known(graph, WellKnown::Bytes);
}

// Gives nothing for references to functions, classes and other nodes that are neither constants,
// displays nor slices.
std::optional<GNode> class_of_value(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        if (const ConstValue* c = value_constant_ptr(graph, v))
            return builtin_class_of_constant(graph, *c);
        return display_class(graph, node_lookup::node_kind(graph, v.node()));
    case ValueKind::Const:
        return builtin_class_of_constant(graph, *v.constant());
    case ValueKind::SequenceValue:
        return sequence_class(graph, v.sequence_kind());
    case ValueKind::Dict:
        return well_known(graph, WellKnown::Dict);
    case ValueKind::Slice:
        return well_known(graph, WellKnown::Slice);
    case ValueKind::FrozenSet:
        return well_known(graph, WellKnown::Frozenset);
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        // The node an instance carries serves as its class.
        return v.node();
    case ValueKind::Generator:
        return well_known(graph, v.is_async() ? WellKnown::AsyncGenerator : WellKnown::Generator);
    case ValueKind::UnionType:
        return well_known(graph, WellKnown::UnionType);
    default:
        return std::nullopt;
    }
}

// Narrower than class_of_value: slices, generators and union types have a class there but give
// nothing here.
std::optional<GNode> instance_class_of_value(const ModuleGraph& graph, const Value& v) {
    if (std::optional<NodeKind> k = ref_kind(graph, v); k && !is_literal_node_kind(*k))
        return std::nullopt;
    if (v.kind() != ValueKind::NodeRef && !is_literal_value_kind(v.kind()))
        return std::nullopt;
    return class_of_value(graph, v);
}

// Decides by kind where it can and otherwise by the class: for the constant 5 it looks for
// `__call__` on int.
bool value_is_callable(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return true;
    default:
        break;
    }
    if (std::optional<NodeKind> k = ref_kind(graph, v)) {
        if (is_callable_def_kind(*k))
            return true;
        // Slice is no literal node kind but has a builtin class, so it is let through to the class
        // test.
        if (!is_literal_node_kind(*k) && *k != NodeKind::Slice)
            return false;
    } else if (!is_literal_value_kind(v.kind())) {
        return false;
    }
    std::optional<GNode> cls = class_of_value(graph, v);
    return cls && class_defines_call(graph, *cls);
}

// Looks at the kind only, so it is looser than value_is_callable: a reference to the constant 5 is
// a candidate here.
bool is_call_candidate(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        NodeKind k = node_lookup::node_kind(graph, v.node());
        return is_callable_def_kind(k) || is_literal_node_kind(k);
    }
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Generator:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
    case ValueKind::UnionType:
        return true;
    default:
        return false;
    }
}

DictEntries dict_entry_pairs(const ModuleGraph& graph, const DictSource& source) {
    // Tag 1 reads the entries the source holds, with a null pointer taken as no entries. Other
    // tags read the node, and one that is no Dict gives an empty result.
    if (source.tag == 1)
        return source.entries ? *source.entries : DictEntries{};
    DictEntries out;
    const Node& node = node_of(graph, source.node);
    if (const nodes::Dict* d = node.try_as<nodes::Dict>())
        for (const nodes::DictItem& item : d->items)
            out.emplace_back(Value::node_ref({source.node.m, item.key}),
                             Value::node_ref({source.node.m, item.value}));
    return out;
}

// Nothing means the value cannot be split, while `()` gives an empty list. Elements of a node come
// back as references to their expressions, not yet inferred. A dict gives nothing, though its
// views do.
std::optional<ValueList> sequence_elements(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        NodeKind k = node_lookup::node_kind(graph, v.node());
        if (k != NodeKind::Set && k != NodeKind::List && k != NodeKind::Tuple)
            return std::nullopt;
        ValueList out;
        for (NodeId e : node_of(graph, v.node()).as<nodes::Elts>().elts)
            out.push_back(Value::node_ref({v.node().m, e}));
        return out;
    }
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        return *v.elements();
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues: {
        ValueList out;
        // The pairs are a fresh list, so moving out of them leaves the dict intact. For `{'a': 1}`
        // the keys give 'a', the values 1 and the items the tuple ('a', 1).
        for (auto& [key, value] : dict_entry_pairs(graph, *v.dict_source())) {
            if (v.kind() == ValueKind::DictKeys)
                out.push_back(std::move(key));
            else if (v.kind() == ValueKind::DictValues)
                out.push_back(std::move(value));
            else
                out.push_back(Value::sequence(SequenceKind::Tuple,
                                              make_rc<ValueList>(ValueList{key, value})));
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

std::optional<DictEntries> dict_items_of_value(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Dict)
        return *v.entries();
    // Tag 0 makes dict_entry_pairs read the node, so the entries pointer can stay empty.
    if (v.kind() == ValueKind::NodeRef && node_lookup::node_kind(graph, v.node()) == NodeKind::Dict)
        return dict_entry_pairs(graph, DictSource{0, v.node(), {}});
    return std::nullopt;
}

// Inserts before the first byte whatever it is: "7" gives "07", and an empty string gives "0".
std::string prepend_zero(std::string s) {
    s.insert(s.begin(), '0');
    return s;
}

// Encodes the code point once and appends those bytes. Three copies of U+00E9, two bytes long,
// take 6 bytes; a count of 0 gives an empty string.
std::string repeat_char(std::size_t count, char32_t c) {
    std::string one;
    append_utf8(one, c);
    std::string out;
    out.reserve(one.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += one;
    return out;
}

} // namespace vexorin
