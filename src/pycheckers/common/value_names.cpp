/*
 * Answers what an inferred value is called in three ways: its short name, its own qualified name
 * and the qualified name of its Python type. Each answer is one switch on the value's kind, and a
 * value that refers to a tree node is settled by that node's kind instead. Qualified names are
 * first made as QualifiedNameRef, and the string versions only render that ref, so both forms
 * agree. An empty optional means that the value has no such name, and it passes through each layer
 * unchanged.
 */
#include "pycheckers/common/value_names.h"

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

std::optional<std::string> text(std::string_view s) {
    return std::string(s);
}

// The short name of a display or constant node's builtins class; none for others.
std::optional<std::string> literal_node_name(const ModuleGraph& graph, GNode node) {
    // Displays are named by their syntax alone, while a constant needs its value to pick the
    // class. Definitions and other nodes get none, which lets value_name fall back to the node's
    // own name.
    switch (graph_node(graph, node).kind) {
    case K::Dict:
        return text("dict");
    case K::Set:
        return text("set");
    case K::List:
        return text("list");
    case K::Tuple:
        return text("tuple");
    case K::Slice:
        return text("slice");
    case K::Const:
        return node_name_string(
            graph,
            builtin_class_of_constant(graph, graph_node(graph, node).as<nodes::Const>().value));
    default:
        return std::nullopt;
    }
}

// Any kind other than List and Tuple counts as a set here, so a new SequenceKind would be named a
// set until it gets its own branch.
std::string_view sequence_type_name(SequenceKind k) {
    return k == SequenceKind::List    ? "builtins.list"
           : k == SequenceKind::Tuple ? "builtins.tuple"
                                      : "builtins.set";
}

std::string_view sequence_name(SequenceKind k) {
    // Cuts the nine characters of "builtins." off the front, so "builtins.list" becomes "list".
    // This holds only while every name in sequence_type_name has that prefix. The returned view
    // points into a string literal and so does not dangle.
    return sequence_type_name(k).substr(std::string_view("builtins.").size());
}

// Only the plain Function kind reads as a function; every other kind is reported as an
// instancemethod.
std::string_view function_kind_type(FunctionKind k) {
    return k == FunctionKind::Function ? "builtins.function" : "builtins.instancemethod";
}

using Ref = QualifiedNameRef;

// Callers pass views of string literals only, whose storage lasts for the whole run. A view of a
// temporary string should not be passed without checking what the ref keeps.
std::optional<Ref> fixed(std::string_view literal) {
    return Ref::fixed(literal);
}

// Lets the result of a class lookup be passed straight on: no class gives no name.
std::optional<Ref> qname_of(std::optional<GNode> cls) {
    if (!cls)
        return std::nullopt;
    return Ref::of_node(*cls);
}

// Names the type of the object a node stands for, not the object itself: a class statement gives
// "builtins.type" and a module "builtins.module", whatever they are called.
std::optional<Ref> node_type_qname(ModuleGraph& graph, GNode node) {
    switch (graph_node(graph, node).kind) {
    case K::Module:
        return fixed("builtins.module");
    case K::FunctionDef:
    case K::AsyncFunctionDef:
    case K::Lambda:
        // A def or lambda may be a plain function or a method depending on where it stands, so
        // function_type decides and the node's kind alone is not enough.
        return fixed(function_kind_type(function_type(graph, node)));
    case K::ClassDef:
        return fixed("builtins.type");
    case K::Dict:
        return fixed("builtins.dict");
    case K::Set:
        return fixed("builtins.set");
    case K::List:
        return fixed("builtins.list");
    case K::Tuple:
        return fixed("builtins.tuple");
    case K::Slice:
        return fixed("builtins.slice");
    case K::Const:
        return Ref::of_node(
            builtin_class_of_constant(graph, graph_node(graph, node).as<nodes::Const>().value));
    default:
        return std::nullopt;
    }
}

// The one place in this file where a ref becomes a string; callers that only compare names use the
// ref functions and skip this cost.
std::optional<std::string> text_of(const ModuleGraph& graph, const std::optional<Ref>& name) {
    if (!name)
        return std::nullopt;
    return name->text(graph);
}

} // namespace

std::optional<std::string> value_name(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
    case ValueKind::EvaluatedObject:
        return std::nullopt;
    case ValueKind::NodeRef:
        // Literals must be tried first, as a display such as [1, 2] is to be called "list" after
        // its class. Modules, functions and classes yield nothing here and go by their own name
        // below.
        if (auto lit = literal_node_name(graph, v.node()))
            return lit;
        return node_name_string(graph, v.node());
    case ValueKind::Const:
        return node_name_string(graph, builtin_class_of_constant(graph, *v.constant()));
    case ValueKind::SequenceValue:
        return text(sequence_name(v.sequence_kind()));
    case ValueKind::Dict:
        return text("dict");
    case ValueKind::Slice:
        return text("slice");
    case ValueKind::FrozenSet:
        return text("frozenset");
    case ValueKind::Generator:
        return text(v.is_async() ? "async_generator" : "generator");
    case ValueKind::Super:
        return text("super");
    case ValueKind::UnionType:
        return text("UnionType");
    case ValueKind::DictItems:
        return text("dict_items");
    case ValueKind::DictKeys:
        return text("dict_keys");
    case ValueKind::DictValues:
        return text("dict_values");
    default: // instances by their class, methods, properties and partials by their function
        return node_name_string(graph, v.node());
    }
}

std::optional<std::string> value_qualified_name(const ModuleGraph& graph, const Value& v) {
    return text_of(graph, value_qualified_name_ref(graph, v));
}

std::optional<std::string> value_type_qname(ModuleGraph& graph, const Value& v) {
    return text_of(graph, value_type_qname_ref(graph, v));
}

// Gives the name of the thing itself where it has one, and otherwise that of its class. A bound
// method is thus named after its function here, while value_type_qname_ref calls the same value a
// function or an instancemethod.
std::optional<Ref> value_qualified_name_ref(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        switch (graph_node(graph, v.node()).kind) {
        case K::Module:
            return Ref::module_name(v.node());
        case K::FunctionDef:
        case K::AsyncFunctionDef:
        case K::ClassDef:
        case K::Lambda:
            return Ref::of_node(v.node());
        // These nodes define no name of their own, so they take the name of their class. A Slice
        // node is not in this list and gets no name, though a value of kind Slice goes through
        // class_of_value below.
        case K::Dict:
        case K::Set:
        case K::Const:
        case K::List:
        case K::Tuple:
            return qname_of(class_of_value(graph, v));
        default:
            return std::nullopt;
        }
    // For instances the node is their class, so this equals their type name; for methods and
    // properties it is the underlying function.
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
        return Ref::of_node(v.node());
    case ValueKind::PartialFunction:
        // This name carries no module prefix, so a comparison must use the bare word.
        return fixed("PartialFunction");
    default:
        return qname_of(class_of_value(graph, v));
    }
}

// The switch has no default, so each kind handled is spelled out and a new kind needs a case of
// its own.
std::optional<Ref> value_type_qname_ref(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
    case ValueKind::EvaluatedObject:
        return std::nullopt;
    case ValueKind::NodeRef:
        return node_type_qname(graph, v.node());
    case ValueKind::Const:
        return Ref::of_node(builtin_class_of_constant(graph, *v.constant()));
    case ValueKind::SequenceValue:
        return fixed(sequence_type_name(v.sequence_kind()));
    case ValueKind::Dict:
        return fixed("builtins.dict");
    case ValueKind::Slice:
        return fixed("builtins.slice");
    case ValueKind::FrozenSet:
        return fixed("builtins.frozenset");
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return Ref::of_node(v.node());
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
        return fixed(function_kind_type(function_type(graph, v.node())));
    case ValueKind::Generator:
        return fixed(v.is_async() ? "builtins.async_generator" : "builtins.generator");
    case ValueKind::Property:
        return fixed("builtins.property");
    case ValueKind::PartialFunction: {
        // The conditional makes a temporary optional, which the const reference keeps alive to the
        // end of this block. It is empty both when there is no partial record and when the record
        // has no call parent.
        const auto& parent = v.partial() ? v.partial()->call_parent : std::nullopt;
        // A recorded call parent decides whether the wrapped function counts as a method; without
        // one the function's own place in the tree does.
        FunctionKind k = parent ? compute_function_type(graph, v.node(), parent)
                                : function_type(graph, v.node());
        return fixed(function_kind_type(k));
    }
    case ValueKind::Super:
        return Ref::of_node((*well_known_builtins(graph))[WellKnown::Super]);
    case ValueKind::UnionType:
        return fixed("types.UnionType");
    case ValueKind::DictItems:
        return fixed("builtins.dict_items");
    case ValueKind::DictKeys:
        return fixed("builtins.dict_keys");
    case ValueKind::DictValues:
        return fixed("builtins.dict_values");
    }
    // Reached only by a kind that has no case above.
    return std::nullopt;
}

std::string owning_module_name(const ModuleGraph& graph, GNode node) {
    // The owner is found by climbing, so it can be another module than node.m. The name is
    // returned as a string of its own and does not depend on the module staying alive.
    return module_by_id(graph, owning_module(graph, node.m, node.n))->name;
}

} // namespace vexorin
