// Helpers of the inference tests: modules from source, nodes by kind, and a short
// text per inferred value.
#pragma once

#include <string>
#include <vector>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/infer.h"
#include "support/engine.h"

namespace vexorin::testing {

// The nodes of kind `kind` in module m, in pre-order.
inline std::vector<GNode> nodes_of_kind(const ModuleGraph& graph, ModId m, NodeKind kind) {
    std::vector<GNode> out;
    for (NodeId n : module_nodes_preorder(graph, m))
        if (node_kind(graph, {m, n}) == kind)
            out.push_back({m, n});
    return out;
}

// "U", "Node:<kind>", "Const:<str of the constant>", or the value kind's number.
inline std::string value_text(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "U";
    case ValueKind::NodeRef: {
        const Node& node = graph_node(graph, v.node());
        std::string s = "Node:" + std::string(node_kind_name(node.kind));
        if (node.kind == NodeKind::Const)
            s += "=" + format_const(node.as<nodes::Const>().value, "").value_or("?");
        return s;
    }
    case ValueKind::Const:
        return "Const:" + format_const(*v.constant(), "").value_or("?");
    case ValueKind::SequenceValue:
        return "Seq" + std::to_string(static_cast<int>(v.sequence_kind())) + ":" +
               std::to_string(v.elements()->size());
    case ValueKind::Dict:
        return "Dict:" + std::to_string(v.entries()->size());
    default:
        return "kind" + std::to_string(static_cast<int>(v.kind()));
    }
}

inline std::string outcome_text(InferOutcome o) {
    if (o == InferOutcome::Done)
        return "Done";
    if (o == InferOutcome::Stopped)
        return "Stopped";
    return "Raised" + std::to_string(static_cast<int>(o));
}

// Every value of the node as "text text ... ; outcome".
inline std::string infer_text(ModuleGraph& graph, GNode node) {
    InferredValues all = infer_all_values(graph, node, new_inference_context());
    std::string out;
    for (const Value& v : all.values)
        out += value_text(graph, v) + " ";
    return out + "; " + outcome_text(all.outcome);
}

} // namespace vexorin::testing
