/*
 * Turns a tree node into the angle-bracketed text shown for it inside value reprs. A switch on the
 * node's kind chooses the class name and, for some kinds, a name after the dot. `node_repr` then
 * joins these with the node's line and the fixed address. The two list forms call it for one id
 * after another, so their results keep the order and the duplicates of their input.
 */
#include "pyinfer/infer/node_repr.h"

#include <optional>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/dump_text.h"

namespace vexorin {

namespace {

// `class_name` views a string literal and needs no owner; `name` is owned because several kinds
// build it at run time.
struct ReprParts {
    std::string_view class_name;
    std::optional<std::string> name;
};

// Only these kinds print a class name of their own; every other node is a NodeNG.
ReprParts repr_parts(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    switch (node.kind) {
    case NodeKind::FunctionDef:
        return {"FunctionDef", node_name_string(graph, g)};
    case NodeKind::ClassDef:
        return {"ClassDef", node_name_string(graph, g)};
    case NodeKind::Attribute:
        return {"Attribute", node_name_string(graph, g)};
    case NodeKind::Name:
        return {"Name", node_name_string(graph, g)};
    case NodeKind::Dict:
        return {"Dict", "dict"};
    case NodeKind::Set:
        return {"Set", "set"};
    case NodeKind::List:
        return {"List", "list"};
    case NodeKind::Tuple:
        return {"Tuple", "tuple"};
    case NodeKind::Const:
        return {"Const", std::string(const_type_name(node.as<nodes::Const>().value))};
    case NodeKind::Call:
        return {"Call", std::nullopt};
    default:
        return {"NodeNG", std::nullopt};
    }
}

} // namespace

std::string node_repr(const ModuleGraph& graph, ModId m, NodeId n) {
    const GNode g{m, n};
    ReprParts parts = repr_parts(graph, g);
    std::string out = "<";
    out += parts.class_name;
    // An absent name and an empty one both drop the dot, as in "<Call l.12 at ...".
    if (parts.name && !parts.name->empty())
        out += "." + *parts.name;
    out += " l." + std::to_string(node_lineno(graph, g)) + " at ";
    out += kNodeReprAddress;
    out += '>';
    return out;
}

std::vector<std::string> node_reprs(const ModuleGraph& graph, ModId m,
                                    std::span<const NodeId> ids) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (NodeId n : ids)
        out.push_back(node_repr(graph, m, n));
    return out;
}

std::vector<std::pair<std::string, std::string>>
node_pair_reprs(const ModuleGraph& graph, ModId m,
                std::span<const std::pair<NodeId, NodeId>> pairs) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(pairs.size());
    for (auto [key, value] : pairs)
        out.emplace_back(node_repr(graph, m, key), node_repr(graph, m, value));
    return out;
}

} // namespace vexorin
