#include "pyinfer/protocols/assign.h"

#include "pyinfer/getattr/binding.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

// The value node of the statement, not inferred here.
AssignedValues statement_value(NodeId value, ModId m) {
    return Definitions{Definition::node({m, value})};
}

// Values found as definitions (a node reference as its node); none found is the
// run's error, or Inference.
AssignedValues found_values(InferredValues found) {
    if (found.values.empty())
        return is_raised(found.outcome) ? raised_kind(found.outcome)
                                        : InferenceErrorKind::Inference;
    Definitions out;
    for (Value& v : found.values) {
        if (v.kind() == ValueKind::NodeRef)
            out.push_back(Definition::node(v.node()));
        else
            out.push_back(Definition::value(std::move(v)));
    }
    return out;
}

AssignedValues walrus_values(ModuleGraph& graph, GNode walrus, GNode target,
                             const ContextRef& ctx) {
    const auto& expr = graph_node(graph, walrus).as<nodes::NamedExpr>();
    if (walrus.m != target.m || expr.target != target.n)
        return InferenceErrorKind::Inference;
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context();
    return found_values(infer_all_values(graph, {walrus.m, expr.value}, work));
}

} // namespace

AssignedValues assigned_values_of_target(ModuleGraph& graph, GNode target, const ContextRef& ctx) {
    std::optional<GNode> parent = node_parent(graph, target);
    if (!parent)
        return InferenceErrorKind::Inference;
    const Node& p = graph_node(graph, *parent);
    switch (p.kind) {
    case NodeKind::Assign:
        return statement_value(p.as<nodes::Assign>().value, parent->m);
    case NodeKind::AugAssign:
        return statement_value(p.as<nodes::AugAssign>().value, parent->m);
    case NodeKind::AnnAssign:
        if (const OptNodeId& value = p.as<nodes::AnnAssign>().value)
            return statement_value(*value, parent->m);
        return Definitions{Definition::value(Value::uninferable())};
    case NodeKind::TypeAlias:
        return statement_value(p.as<nodes::TypeAlias>().value, parent->m);
    case NodeKind::NamedExpr:
        return walrus_values(graph, *parent, target, ctx);
    case NodeKind::Arguments:
        return found_values(parameter_target_values(graph, target, *parent, ctx));
    case NodeKind::TypeVar:
    case NodeKind::ParamSpec:
    case NodeKind::TypeVarTuple:
        return Definitions{
            Definition::value(Value::constant(make_rc<ConstValue>(ConstValue::none())))};
    default:
        return InferenceErrorKind::Inference;
    }
}

} // namespace vexorin
