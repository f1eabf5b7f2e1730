// Special methods: the parameter counts Python calls them with, and the types
// their return values must have.
#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <variant>

#include "pycheckers/classes/checker.h"
#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/common/name_rules.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The two bounds are placeholders: check_signature leaves on NotChecked before it reads them.
constexpr SpecialMethodArity kAny{ArityKind::NotChecked, 0, 0};
constexpr SpecialMethodArity exact(int n) {
    return {ArityKind::Exact, n, n};
}
constexpr SpecialMethodArity between(int low, int high) {
    return {ArityKind::Between, low, high};
}

// The parameter counts of the shared special-names table, run by run in its order.
struct ArityRun {
    // How many consecutive names of SPECIAL_METHOD_NAMES share this arity; the run stores no
    // start, which follows from the runs before it.
    std::size_t names;
    SpecialMethodArity arity;
};
// A name's place in the table picks its run. Index 41 is past the first 4 names, leaving 37, and
// past the next 36, leaving 1, which falls in the run of 62 and gives exact(1). Adding or moving a
// special name therefore means adjusting the run it lands in.
constexpr std::array<ArityRun, 7> kArityRuns = {{
    {4, kAny},          // __new__ .. __init_subclass__
    {36, exact(0)},     // __del__ .. __subclasses__
    {62, exact(1)},     // __format__ .. __div__
    {5, exact(2)},      // __setattr__ .. __set_name__
    {2, exact(3)},      // __exit__, __aexit__
    {1, between(0, 1)}, // __round__
    {1, between(1, 2)}, // __pow__
}};

constexpr std::size_t run_names_total() {
    std::size_t total = 0;
    for (const ArityRun& run : kArityRuns)
        total += run.names;
    return total;
}
// Stops the build when the runs do not add up to the table's length. It compares totals only, so a
// name put in the wrong run still compiles.
static_assert(run_names_total() == std::tuple_size_v<decltype(SPECIAL_METHOD_NAMES)>,
              "every special name has one parameter count");

// ---- Return values ------------------------------------------------------------------

template <class T> bool holds(const std::optional<ConstValue>& c) {
    return c && std::holds_alternative<T>(c->data);
}
bool const_is_bool(const std::optional<ConstValue>& c) {
    return holds<bool>(c);
}
// An integer constant is held either as a 64-bit value or, as a BigInt, in text form, so both
// alternatives count. A bool is a separate alternative and is not matched here.
bool const_is_int(const std::optional<ConstValue>& c) {
    return holds<std::int64_t>(c) || holds<ConstValue::BigInt>(c);
}
bool const_is_str(const std::optional<ConstValue>& c) {
    return holds<ConstValue::Str>(c) || holds<ConstValue::StrCodePoints>(c);
}
// A BigInt keeps its digits as text, so its sign is read from a leading minus.
bool const_is_negative_int(const std::optional<ConstValue>& c) {
    if (holds<std::int64_t>(c))
        return std::get<std::int64_t>(c->data) < 0;
    return holds<ConstValue::BigInt>(c) &&
           std::get<ConstValue::BigInt>(c->data).digits.starts_with("-");
}

// The kind is checked before the name so that only objects are compared by type name. Returning
// the class int itself gives a NodeRef to a class and fails here. A literal such as 5 held as a
// constant node fails too, which is why callers also look at value_const.
bool value_has_type_name(const ModuleGraph& graph, const Value& v, std::string_view name) {
    switch (v.kind()) {
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        break;
    case ValueKind::NodeRef: {
        const NodeKind k = node_kind(graph, v.node());
        if (k != K::Dict && k != K::Set && k != K::List && k != K::Tuple)
            return false;
        break;
    }
    default:
        return false;
    }
    return value_name(graph, v) == name;
}

// In Python bool is a subclass of int, so True and False pass wherever an int is asked for.
bool const_is_int_or_bool(const std::optional<ConstValue>& c) {
    return const_is_bool(c) || const_is_int(c);
}

bool value_is_int(const ModuleGraph& graph, const Value& v) {
    return value_has_type_name(graph, v, "int") || const_is_int_or_bool(value_const(graph, v));
}

bool value_is_str(const ModuleGraph& graph, const Value& v) {
    if (value_has_type_name(graph, v, "str"))
        return true;
    const std::optional<ConstValue> c = value_const(graph, v);
    return const_is_str(c);
}

bool value_is_bytes(const ModuleGraph& graph, const Value& v) {
    if (value_has_type_name(graph, v, "bytes"))
        return true;
    const std::optional<ConstValue> c = value_const(graph, v);
    return holds<ConstValue::Bytes>(c);
}

// A tuple can arrive as an instance known by its type name, as an inferred sequence or as a
// display still in the tree, and each form has its own test.
bool value_is_tuple(const ModuleGraph& graph, const Value& v) {
    return value_has_type_name(graph, v, "tuple") ||
           (v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::Tuple) ||
           (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == K::Tuple);
}

// A known constant is judged by its sign: 0 and True pass, -1 does not. An int whose value is
// unknown gets the benefit of the doubt through its type name.
bool non_negative_int(const ModuleGraph& graph, const Value& v) {
    const std::optional<ConstValue> c = value_const(graph, v);
    if (const_is_bool(c))
        return true;
    if (const_is_int(c))
        return !const_is_negative_int(c);
    return value_has_type_name(graph, v, "int");
}

bool class_defines_next(ModuleGraph& graph, GNode cls, SymId next) {
    if (has_local_name_definitions(graph, cls, next))
        return true;
    for (GNode ancestor : ancestor_list(graph, cls, true, new_inference_context(graph)))
        if (has_local_name_definitions(graph, ancestor, next))
            return true;
    return false;
}

bool returns_iterator(ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Generator)
        return true;
    if (v.kind() == ValueKind::NodeRef) {
        const NodeKind k = node_kind(graph, v.node());
        if (k == K::ListComp || k == K::SetComp || k == K::DictComp || k == K::GeneratorExp)
            return true;
        if (k == K::ClassDef) {
            // For a class used as an iterator, Python looks up __next__ on its type, so the
            // metaclass has to supply it. A class without a resolved metaclass is no iterator
            // here.
            std::optional<Value> meta = class_metaclass(graph, v.node(), ContextRef());
            return meta && meta->kind() == ValueKind::NodeRef && is_classdef(graph, meta->node()) &&
                   !class_member_lookup(graph, meta->node(), "__next__").empty();
        }
    }
    if (!value_is_instance(graph, v))
        return false;
    const std::optional<GNode> cls = class_of_value(graph, v);
    // An instance counts when its class or an ancestor defines __next__; having __iter__ alone
    // does not make it an iterator.
    return cls && class_defines_next(graph, *cls, intern_name(graph, "__next__"));
}

// An element of a returned pair: its own node, or the single value of a call or
// name; none when it has no single value.
std::optional<Value> pair_element(CheckerCtx& ctx, GNode element) {
    const NodeKind k = node_kind(ctx.graph, element);
    if (k != K::Call && k != K::Name)
        return Value::node_ref(element);
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, element);
    // None leaves the element unjudged, so returns_pair does not turn a pair down over a name it
    // cannot resolve.
    if (!v || v->is_uninferable())
        return std::nullopt;
    return v;
}

// Checks the (args, kwargs) shape that __getnewargs_ex__ has to return. For example, ((1,), {})
// passes, while (1, {}) fails at the first element because 1 is not a tuple.
bool returns_pair(CheckerCtx& ctx, const Value& v) {
    ModuleGraph& graph = ctx.graph;
    if (!value_is_tuple(graph, v))
        return false;
    // Without a tuple display there are no element nodes to look at, so being a tuple is enough.
    if (v.kind() != ValueKind::NodeRef || node_kind(graph, v.node()) != K::Tuple)
        return true;
    // The ids are copied because pair_element may infer while they are still in use.
    const std::vector<NodeId> elts = graph_node(graph, v.node()).as<nodes::Elts>().elts;
    if (elts.size() != 2)
        return false;
    if (std::optional<Value> first = pair_element(ctx, {v.node().m, elts[0]}))
        if (!value_is_tuple(graph, *first))
            return false;
    if (std::optional<Value> second = pair_element(ctx, {v.node().m, elts[1]})) {
        const bool dict =
            value_has_type_name(graph, *second, "dict") || second->kind() == ValueKind::Dict ||
            (second->kind() == ValueKind::NodeRef && node_kind(graph, second->node()) == K::Dict);
        if (!dict)
            return false;
    }
    return true;
}

// Whether the returned value passes the test of the method's name; none when the
// name has no return test.
std::optional<std::pair<bool, MsgIndex>> return_verdict(CheckerCtx& ctx, std::string_view name,
                                                        const Value& v) {
    // The message is paired with the verdict even when the value passes; check_return_value
    // reports it only when the bool is false.
    const ModuleGraph& graph = ctx.graph;
    const std::optional<ConstValue> c = value_const(graph, v);
    const bool int_like = value_has_type_name(graph, v, "int") || const_is_int_or_bool(c);
    using R = std::pair<bool, MsgIndex>;
    if (name == "__iter__")
        return R{returns_iterator(ctx.graph, v), msg::non_iterator_returned};
    // Both halves matter: int_like settles the type and non_negative_int the sign, so -1 has the
    // right type but still fails.
    if (name == "__len__")
        return R{int_like && non_negative_int(graph, v), msg::invalid_length_returned};
    if (name == "__bool__")
        return R{value_has_type_name(graph, v, "bool") || const_is_bool(c),
                 msg::invalid_bool_returned};
    if (name == "__index__")
        return R{int_like, msg::invalid_index_returned};
    if (name == "__repr__")
        return R{value_is_str(graph, v), msg::invalid_repr_returned};
    if (name == "__str__")
        return R{value_is_str(graph, v), msg::invalid_str_returned};
    if (name == "__bytes__")
        return R{value_is_bytes(graph, v), msg::invalid_bytes_returned};
    if (name == "__hash__")
        return R{value_is_int(graph, v), msg::invalid_hash_returned};
    if (name == "__length_hint__")
        return R{int_like && non_negative_int(graph, v), msg::invalid_length_hint_returned};
    if (name == "__format__")
        return R{value_has_type_name(graph, v, "str") || const_is_str(c),
                 msg::invalid_format_returned};
    if (name == "__getnewargs__")
        return R{value_is_tuple(graph, v), msg::invalid_getnewargs_returned};
    if (name == "__getnewargs_ex__")
        return R{returns_pair(ctx, v), msg::invalid_getnewargs_ex_returned};
    // A name that ends up here, such as __enter__, may return anything as far as this check goes.
    return std::nullopt;
}

// The one value that calling the method returns; none for no value, two values or
// an error after the first.
std::optional<Value> single_return_value(ModuleGraph& graph, GNode method) {
    std::vector<Value> values;
    auto collect_two_values = [&](Value v) {
        values.push_back(std::move(v));
        // A second value already makes the result ambiguous, so inference stops there instead of
        // working through the remaining returns.
        return values.size() >= 2 ? Flow::Stop : Flow::Go;
    };
    const InferOutcome outcome =
        infer_function_call(graph, method, method, ContextRef(), ValueConsumer(collect_two_values));
    if (values.size() != 1 || is_raised(outcome))
        return std::nullopt;
    return std::move(values.front());
}

// Matches a body made of the single expression statement ... and nothing else, which is how stubs
// are commonly written.
bool body_is_ellipsis(const ModuleGraph& graph, GNode method) {
    const auto& body = graph_node(graph, method).as<nodes::FunctionDef>().body;
    if (body.size() != 1)
        return false;
    const Node& stmt = graph_node(graph, {method.m, body.front()});
    if (stmt.kind != K::Expr)
        return false;
    const Node& value = graph_node(graph, {method.m, stmt.as<nodes::Value>().value});
    return value.kind == K::Const &&
           std::holds_alternative<ConstValue::EllipsisT>(value.as<nodes::Const>().value.data);
}

void check_return_value(CheckerCtx& ctx, GNode method, const std::string& name) {
    const std::optional<Value> v = single_return_value(ctx.graph, method);
    // Without exactly one known value there is nothing to hold against the method, so it stays
    // unreported.
    if (!v || v->is_uninferable())
        return;
    // A stub body says nothing about what real implementations return, so its inferred value is
    // not judged.
    if (body_is_ellipsis(ctx.graph, method))
        return;
    const auto verdict = return_verdict(ctx, name, *v);
    if (verdict && !verdict->first)
        report(ctx, verdict->second, method, Where::Reported);
}

void check_signature(CheckerCtx& ctx, GNode method, const std::string& name) {
    const SpecialMethodArity arity = special_method_arity(name);
    if (arity.kind == ArityKind::NotChecked || arity.kind == ArityKind::NotSpecial)
        return;
    const std::optional<Signature> sig = signature_of_node(ctx.graph, method.m, method.n);
    if (!sig || sig->no_parameter_list)
        return;
    // With neither listed parameters nor *args there is not even a self to discount, so no count
    // is made.
    if (sig->args.empty() && !sig->vararg)
        return;
    // Takes self off the count unless the method is a staticmethod. For __exit__(self, a, b=None),
    // three listed parameters give current 2, optional 1 and mandatory 1.
    std::int64_t current = static_cast<std::int64_t>(sig->args.size());
    if (!is_decorated_with(ctx.graph, method, {"builtins.staticmethod"}))
        current -= 1;
    const std::int64_t optional = static_cast<std::int64_t>(sig->defaults.size());
    const std::int64_t mandatory = current - optional;
    std::string expected;
    if (arity.kind == ArityKind::Between) {
        // Comparing with the two ends covers the whole range because the Between runs span
        // neighbouring numbers, 0 to 1 and 1 to 2. __pow__(self, other, mod=None) has one
        // mandatory parameter and passes.
        if (mandatory == arity.low || mandatory == arity.high)
            return;
        expected = "between " + std::to_string(arity.low) + " or " + std::to_string(arity.high);
    } else {
        // rest is how many arguments Python passes beyond the mandatory ones. Defaults or *args
        // may absorb them: __exit__(self, *args) has rest 3 and passes, while __exit__(self, a,
        // b=None) has rest 2 but one default and is reported. A negative rest means too many
        // mandatory parameters.
        const std::int64_t rest = arity.low - mandatory;
        if (rest == 0 || (rest > 0 && (optional >= rest || sig->vararg)))
            return;
        expected = std::to_string(arity.low);
    }
    // The count shown includes parameters with defaults, so it can differ from the mandatory count
    // that failed the test.
    report(ctx, msg::unexpected_special_method_signature, method, Where::Reported,
           {name, expected, std::to_string(current), current < 2 ? "was" : "were"});
}

} // namespace

SpecialMethodArity special_method_arity(std::string_view name) {
    const auto* at = std::find(SPECIAL_METHOD_NAMES.begin(), SPECIAL_METHOD_NAMES.end(), name);
    // For a name that is not in the table, index equals the table's length. The runs add up to
    // that same length, so the loop uses them all up and the default arity is returned.
    std::size_t index = static_cast<std::size_t>(at - SPECIAL_METHOD_NAMES.begin());
    for (const ArityRun& run : kArityRuns) {
        if (index < run.names)
            return run.arity;
        index -= run.names;
    }
    return SpecialMethodArity{};
}

void check_special_method_signature(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode method{m, n};
    // Functions outside a class are left alone even when they bear a special name, since Python
    // does not call them by protocol.
    if (function_type(ctx.graph, method) == FunctionKind::Function ||
        !method_class(ctx.graph, method))
        return;
    const std::string name = node_name_or_empty(ctx.graph, method);
    // The two checks are independent, so one method can be reported for both its return value and
    // its signature.
    check_return_value(ctx, method, name);
    check_signature(ctx, method, name);
}

} // namespace vexorin
