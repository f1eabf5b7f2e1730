/*
 * Answers type(x) for inferred values. type_of_value picks a built-in class by the kind of the
 * value and sends node references to node_type, which looks at the syntax node behind them.
 * common_type_of_node infers a node, types each result and gives a class when the results agree on
 * one. operand_type chooses between the two: node references go through common_type_of_node, other
 * values straight to type_of_value. An empty optional means the type is unknown.
 */
#include "pyinfer/protocols/value_type.h"

#include <set>
#include <utility>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/iterable.h"

namespace vexorin {

namespace {

GNode builtin(const ModuleGraph& graph, WellKnown w) {
    return (*well_known_builtins(graph))[w];
}

std::optional<GNode> node_type(ModuleGraph& graph, GNode g, const ContextRef& ctx) {
    switch (node_kind(graph, g)) {
    case NodeKind::Module:
        return builtin(graph, WellKnown::Module);
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::Lambda:
        // Functions defined in the builtins module count as compiled ones, so type(len) is the
        // built-in function class, while a def in any other module gives the plain function class.
        return g.m == graph.builtins_mod ? builtin(graph, WellKnown::BuiltinFunctionOrMethod)
                                         : builtin(graph, WellKnown::Function);
    case NodeKind::ClassDef: {
        // The type of a class is its metaclass; `type` stands in when no metaclass is found or the
        // one found is not a node reference.
        std::optional<Value> meta = class_metaclass(graph, g, ctx);
        if (meta && meta->kind() == ValueKind::NodeRef)
            return meta->node();
        return builtin(graph, WellKnown::Type);
    }
    case NodeKind::Slice:
        return builtin(graph, WellKnown::Slice);
    case NodeKind::Unknown:
        return std::nullopt;
    default:
        return class_of_value(graph, Value::node_ref(g));
    }
}

// One distinct type among a node's values: a class, Uninferable, or a key that
// equals no other.
struct TypeKey {
    // Forms 0 and 1 compare equal for equal types and so merge in a set; form 2 takes a fresh
    // number in `unique` and never merges.
    std::uint8_t form = 0; // 0 class, 1 Uninferable, 2 unique
    ModId m = 0;
    NodeId n = 0;
    std::uint64_t unique = 0;
    friend auto operator<=>(const TypeKey&, const TypeKey&) = default;
};

// Values of these types each count as a type of their own. A node that may be either of two
// functions thus gets two keys and no common type, though both are of the function class.
bool types_individually(const ModuleGraph& graph, GNode t) {
    return t == builtin(graph, WellKnown::Function) ||
           t == builtin(graph, WellKnown::BuiltinFunctionOrMethod) ||
           t == builtin(graph, WellKnown::Method) || t == builtin(graph, WellKnown::Module);
}

bool is_dict_view(ValueKind k) {
    return k == ValueKind::DictItems || k == ValueKind::DictKeys || k == ValueKind::DictValues;
}

Value view_elements_list(ModuleGraph& graph, const Value& view) {
    auto elements = make_rc<ValueList>();
    for (const ValueOrNode& e : iterable_elements(graph, view))
        elements->push_back(e.as_node() ? Value::node_ref(*e.as_node()) : *e.as_value());
    return Value::sequence(SequenceKind::List, std::move(elements));
}

} // namespace

std::optional<GNode> type_of_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return std::nullopt;
    case ValueKind::NodeRef:
        return node_type(graph, v.node(), ctx);
    case ValueKind::BoundMethod:
        return builtin(graph, WellKnown::Method);
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return builtin(graph, WellKnown::Function);
    case ValueKind::Super:
        return builtin(graph, WellKnown::Super);
    default:
        return class_of_value(graph, v);
    }
}

Value common_type_of_node(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    ValueList values;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, CollectValue{values});
    // These two outcomes discard the values collected before the error.
    if (o == raised(InferenceErrorKind::Inference) || o == raised(InferenceErrorKind::NameError))
        return Value::uninferable();
    // Holds one key per distinct type; `answer` is the type of the latest value, which is the
    // right answer when the set ends with a single key.
    std::set<TypeKey> keys;
    std::uint64_t next_unique = 0;
    Value answer;
    for (const Value& v : values) {
        TypeKey key;
        if (is_dict_view(v.kind())) {
            answer = view_elements_list(graph, v);
            key = {2, 0, 0, ++next_unique};
        } else if (v.is_uninferable()) {
            answer = Value::uninferable();
            key = {1, 0, 0, 0};
        } else if (v.kind() == ValueKind::NodeRef &&
                   node_kind(graph, v.node()) == NodeKind::Unknown) {
            // One unknown value settles the result, so the remaining values are not looked at.
            return Value::uninferable();
        } else {
            std::optional<GNode> t = type_of_value(graph, v, ctx);
            if (!t)
                return Value::uninferable();
            answer = Value::node_ref(*t);
            key = types_individually(graph, *t) ? TypeKey{2, 0, 0, ++next_unique}
                                                : TypeKey{0, t->m, t->n, 0};
        }
        keys.insert(key);
    }
    // Two int instances give one key and the int class; an int and a str give two keys and
    // Uninferable. A node without values leaves the set empty and is Uninferable too.
    return keys.size() == 1 ? answer : Value::uninferable();
}

std::optional<GNode> operand_type(ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return type_of_value(graph, v, new_inference_context(graph));
    Value common = common_type_of_node(graph, v.node(), new_inference_context(graph));
    // Uninferable and the list made for a dict view both end here, as neither is a class.
    if (common.kind() != ValueKind::NodeRef)
        return std::nullopt;
    return common.node();
}

} // namespace vexorin
