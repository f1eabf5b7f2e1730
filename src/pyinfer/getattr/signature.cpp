#include "pyinfer/getattr/signature.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

std::vector<GNode> in_module(ModId m, std::span<const NodeId> ids) {
    std::vector<GNode> out;
    out.reserve(ids.size());
    for (NodeId id : ids)
        out.push_back({m, id});
    return out;
}

std::optional<GNode> opt_in_module(ModId m, OptNodeId id) {
    return id ? std::optional<GNode>(GNode{m, *id}) : std::nullopt;
}

std::optional<SymId> opt_sym(const GraphModule& module, OptAtom atom) {
    return atom ? std::optional<SymId>(module.atom_syms.at(*atom)) : std::nullopt;
}

} // namespace

std::optional<Signature> build_signature(const ModuleGraph& graph, ModId m, NodeId n) {
    Rc<GraphModule> module = module_by_id(graph, m);
    const nodes::Arguments* a = module->tree.node(n).try_as<nodes::Arguments>();
    if (!a || module->tree.node(n).kind != NodeKind::Arguments)
        return std::nullopt;
    Signature s;
    s.args = in_module(m, a->args);
    s.posonlyargs = in_module(m, a->posonlyargs);
    s.kwonlyargs = in_module(m, a->kwonlyargs);
    s.defaults = in_module(m, a->defaults);
    s.kw_defaults.reserve(a->kw_defaults.size());
    for (OptNodeId d : a->kw_defaults)
        s.kw_defaults.push_back(opt_in_module(m, d));
    s.vararg = opt_sym(*module, a->vararg);
    s.kwarg = opt_sym(*module, a->kwarg);
    s.arguments_node = {m, n};
    s.vararg_node = opt_in_module(m, a->vararg_node);
    s.kwarg_node = opt_in_module(m, a->kwarg_node);
    if (const auto* facts = module->snapshot.get()) {
        auto flag = facts->args_unknown.find(n);
        s.no_parameter_list = flag != facts->args_unknown.end() && flag->second;
    }
    return s;
}

std::optional<Signature> signature_of_node(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, {m, n});
    switch (node.kind) {
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return build_signature(graph, m, node.as<nodes::FunctionDef>().args);
    case NodeKind::Lambda:
        return build_signature(graph, m, node.as<nodes::Lambda>().args);
    default:
        return std::nullopt;
    }
}

std::vector<GNode> signature_parameter_nodes(const Signature& s) {
    std::vector<GNode> out = positional_parameters(s);
    if (s.vararg_node)
        out.push_back(*s.vararg_node);
    out.insert(out.end(), s.kwonlyargs.begin(), s.kwonlyargs.end());
    if (s.kwarg_node)
        out.push_back(*s.kwarg_node);
    return out;
}

std::vector<GNode> positional_parameters(const Signature& s) {
    std::vector<GNode> out;
    out.reserve(s.posonlyargs.size() + s.args.size() + s.kwonlyargs.size() + 2);
    out.insert(out.end(), s.posonlyargs.begin(), s.posonlyargs.end());
    out.insert(out.end(), s.args.begin(), s.args.end());
    return out;
}

} // namespace vexorin
