#include "pyinfer/getattr/mro.h"

#include "pyinfer/graph/treeutil.h"

namespace vexorin {

std::vector<GNode> class_bases(const ModuleGraph& graph, GNode cls) {
    const Node& node = graph_node(graph, cls);
    if (node.kind != NodeKind::ClassDef)
        return {};
    std::vector<GNode> out;
    for (NodeId b : node.as<nodes::ClassDef>().bases)
        out.push_back({cls.m, b});
    return out;
}

// Until bases are inferred no order can be computed.
MroResult compute_mro(ModuleGraph&, GNode, const ContextRef&, std::uint32_t) {
    return InferenceErrorKind::Mro;
}

} // namespace vexorin
