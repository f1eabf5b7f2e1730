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

std::string_view sequence_name(SequenceKind k) {
    return k == SequenceKind::List ? "list" : k == SequenceKind::Tuple ? "tuple" : "set";
}

std::string function_kind_type(FunctionKind k) {
    return k == FunctionKind::Function ? "builtins.function" : "builtins.instancemethod";
}

std::optional<std::string> qname_of(const ModuleGraph& graph, std::optional<GNode> cls) {
    if (!cls)
        return std::nullopt;
    return node_qualified_name(graph, *cls);
}

std::optional<std::string> node_type_qname(ModuleGraph& graph, GNode node) {
    switch (graph_node(graph, node).kind) {
    case K::Module:
        return text("builtins.module");
    case K::FunctionDef:
    case K::AsyncFunctionDef:
    case K::Lambda:
        return function_kind_type(function_type(graph, node));
    case K::ClassDef:
        return text("builtins.type");
    case K::Dict:
    case K::Set:
    case K::List:
    case K::Tuple:
    case K::Slice:
        return "builtins." + *literal_node_name(graph, node);
    case K::Const:
        return node_qualified_name(
            graph,
            builtin_class_of_constant(graph, graph_node(graph, node).as<nodes::Const>().value));
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> value_name(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
    case ValueKind::EvaluatedObject:
        return std::nullopt;
    case ValueKind::NodeRef:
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
    switch (v.kind()) {
    case ValueKind::NodeRef:
        switch (graph_node(graph, v.node()).kind) {
        case K::Module:
            return graph_node(graph, v.node()).as<nodes::Module>().name;
        case K::FunctionDef:
        case K::AsyncFunctionDef:
        case K::ClassDef:
        case K::Lambda:
            return node_qualified_name(graph, v.node());
        case K::Dict:
        case K::Set:
        case K::Const:
        case K::List:
        case K::Tuple:
            return qname_of(graph, class_of_value(graph, v));
        default:
            return std::nullopt;
        }
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
        return node_qualified_name(graph, v.node());
    case ValueKind::PartialFunction:
        return text("PartialFunction");
    default:
        return qname_of(graph, class_of_value(graph, v));
    }
}

std::optional<std::string> value_type_qname(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
    case ValueKind::EvaluatedObject:
        return std::nullopt;
    case ValueKind::NodeRef:
        return node_type_qname(graph, v.node());
    case ValueKind::Const:
        return node_qualified_name(graph, builtin_class_of_constant(graph, *v.constant()));
    case ValueKind::SequenceValue:
        return "builtins." + std::string(sequence_name(v.sequence_kind()));
    case ValueKind::Dict:
        return text("builtins.dict");
    case ValueKind::Slice:
        return text("builtins.slice");
    case ValueKind::FrozenSet:
        return text("builtins.frozenset");
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return node_qualified_name(graph, v.node());
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
        return function_kind_type(function_type(graph, v.node()));
    case ValueKind::Generator:
        return text(v.is_async() ? "builtins.async_generator" : "builtins.generator");
    case ValueKind::Property:
        return text("builtins.property");
    case ValueKind::PartialFunction: {
        const auto& parent = v.partial() ? v.partial()->call_parent : std::nullopt;
        FunctionKind k = parent ? compute_function_type(graph, v.node(), parent)
                                : function_type(graph, v.node());
        return function_kind_type(k);
    }
    case ValueKind::Super:
        return node_qualified_name(graph, (*well_known_builtins(graph))[WellKnown::Super]);
    case ValueKind::UnionType:
        return text("types.UnionType");
    case ValueKind::DictItems:
        return text("builtins.dict_items");
    case ValueKind::DictKeys:
        return text("builtins.dict_keys");
    case ValueKind::DictValues:
        return text("builtins.dict_values");
    }
    return std::nullopt;
}

std::string owning_module_name(const ModuleGraph& graph, GNode node) {
    return module_by_id(graph, owning_module(graph, node.m, node.n))->name;
}

} // namespace vexorin
