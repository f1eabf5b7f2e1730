#include "pyinfer/infer/query.h"

#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {

std::optional<ConstValue> value_constant(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Const && v.constant())
        return *v.constant();
    if (v.kind() == ValueKind::NodeRef)
        if (const auto* c = graph_node(graph, v.node()).try_as<nodes::Const>();
            c && node_kind(graph, v.node()) == NodeKind::Const)
            return c->value;
    return std::nullopt;
}

// Only instances know their class until the builtins classes of the other kinds
// are wired in.
std::optional<GNode> class_of_value(const ModuleGraph&, const Value& v) {
    if (v.kind() == ValueKind::Instance || v.kind() == ValueKind::ExceptionInstance)
        return v.node();
    return std::nullopt;
}

} // namespace vexorin
