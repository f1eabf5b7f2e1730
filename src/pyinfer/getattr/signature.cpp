/*
 * Turns an `Arguments` node into a `Signature` by pairing each node id with its module and mapping
 * each name atom to an engine symbol. `signature_of_node` finds the `Arguments` node of a function
 * or lambda and hands it to `build_signature`. The two list builders work on a finished
 * `Signature` alone and need no graph.
 */
#include "pyinfer/getattr/signature.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

ParameterNodes in_module(ModId m, std::span<const NodeId> ids) {
    ParameterNodes out;
    for (NodeId id : ids)
        out.push_back({m, id});
    return out;
}

std::optional<GNode> opt_in_module(ModId m, OptNodeId id) {
    return id ? std::optional<GNode>(GNode{m, *id}) : std::nullopt;
}

// An atom has meaning only within its module; `atom_syms` translates it to the symbol used across
// modules.
std::optional<SymId> opt_sym(const GraphModule& module, OptAtom atom) {
    return atom ? std::optional<SymId>(module.atom_syms.at(*atom)) : std::nullopt;
}

} // namespace

std::optional<Signature> build_signature(const ModuleGraph& graph, ModId m, NodeId n) {
    Rc<GraphModule> module = module_by_id(graph, m);
    const nodes::Arguments* a = module->tree.node(n).try_as<nodes::Arguments>();
    // One payload type can serve several kinds, as `FunctionDef` does for `async def` below, so
    // the kind is checked as well.
    if (!a || module->tree.node(n).kind != NodeKind::Arguments)
        return std::nullopt;
    // Built in place: the inline lists would be moved one element at a time.
    std::optional<Signature> out(std::in_place);
    Signature& s = *out;
    s.args = in_module(m, a->args);
    s.posonlyargs = in_module(m, a->posonlyargs);
    s.kwonlyargs = in_module(m, a->kwonlyargs);
    s.defaults = in_module(m, a->defaults);
    // Absent defaults are kept as empty entries so that index i still belongs to `kwonlyargs[i]`:
    // `*, a, b=1` gives [none, node of 1].
    for (OptNodeId d : a->kw_defaults)
        s.kw_defaults.push_back(opt_in_module(m, d));
    s.vararg = opt_sym(*module, a->vararg);
    s.kwarg = opt_sym(*module, a->kwarg);
    s.arguments_node = {m, n};
    s.vararg_node = opt_in_module(m, a->vararg_node);
    s.kwarg_node = opt_in_module(m, a->kwarg_node);
    if (const auto* facts = module->snapshot()) {
        // A function without an entry counts as having a known parameter list.
        auto flag = facts->args_unknown.find(n);
        s.no_parameter_list = flag != facts->args_unknown.end() && flag->second;
    }
    return out;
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

SmallVec<GNode, 8> signature_parameter_nodes(const Signature& s) {
    // For `def f(a, /, b, *c, d, **e)` the result is a, b, c, d, e. A star parameter with a name
    // but no node is left out.
    SmallVec<GNode, 8> out = positional_parameters(s);
    if (s.vararg_node)
        out.push_back(*s.vararg_node);
    for (GNode g : s.kwonlyargs)
        out.push_back(g);
    if (s.kwarg_node)
        out.push_back(*s.kwarg_node);
    return out;
}

SmallVec<GNode, 8> positional_parameters(const Signature& s) {
    SmallVec<GNode, 8> out;
    for (GNode g : s.posonlyargs)
        out.push_back(g);
    for (GNode g : s.args)
        out.push_back(g);
    return out;
}

} // namespace vexorin
