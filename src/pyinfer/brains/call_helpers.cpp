/*
 * Shared steps for the rules that answer a call. A call's argument nodes are first collected from
 * the tree as written, then wrapped as definitions in a new call context and inferred together.
 * The other functions find a node's frame or kind, test a constant, copy a value list, or build a
 * module from stub text and pick the node that stands for its last statement.
 */
#include "pyinfer/brains/call_helpers.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

CallNodeArguments call_node_arguments(const ModuleGraph& graph, ModId m, NodeId n) {
    CallNodeArguments out;
    Rc<GraphModule> module = module_by_id(graph, m);
    const Node& node = module->tree.node(n);
    if (node.kind != NodeKind::Call)
        return out;
    const auto& call = node.as<nodes::Call>();
    for (NodeId a : call.args)
        out.positional.push_back({m, a});
    for (NodeId k : call.keywords) {
        const Node& kw_node = module->tree.node(k);
        if (kw_node.kind != NodeKind::Keyword)
            continue;
        const auto& kw = kw_node.as<nodes::Keyword>();
        KeywordArgNode entry{0, 0, m, kw.value};
        // Without this test a `**` mapping, which has no name in the tree, would be read as a
        // named keyword; its entry keeps the zeros set above.
        if (kw.arg) {
            entry.has_name = 1;
            entry.name = module->atom_syms.at(*kw.arg);
        }
        out.keywords.push_back(entry);
    }
    return out;
}

CallArguments inferred_call_arguments(ModuleGraph& graph, ModId m, NodeId n,
                                      const ContextRef& ctx) {
    CallNodeArguments written = call_node_arguments(graph, m, n);
    std::vector<Definition> args;
    for (GNode a : written.positional)
        args.push_back(Definition::node(a));
    std::vector<KeywordArgument> keywords;
    // A nameless entry is passed on as nullopt, which keeps a `**` mapping apart from a keyword
    // whose symbol id is 0.
    for (const KeywordArgNode& k : written.keywords)
        keywords.push_back(
            {k.has_name ? std::optional<SymId>(k.name) : std::nullopt, {k.module, k.value}});
    Rc<CallContext> call =
        new_call_context(graph, std::move(args), std::move(keywords), std::nullopt);
    return build_call_arguments(graph, *call, ctx, make_rc<const NodeContextMap>());
}

GNode frame_of_node(const ModuleGraph& graph, ModId m, NodeId n) {
    return node_frame(graph, {m, n});
}

bool node_is_module(const ModuleGraph& graph, ModId m, NodeId n) {
    return node_kind(graph, {m, n}) == NodeKind::Module;
}

bool const_node_is_positive(const GraphModule& module, NodeId n) {
    const Node& node = module.tree.node(n);
    if (node.kind != NodeKind::Const)
        return false;
    const ConstValue::Data& data = node.as<nodes::Const>().value.data;
    // Booleans and integers are separate alternatives of the variant, so each needs its own test.
    // `True` and 3 give true; `False`, 0, -3, floats and text give false.
    if (const bool* b = std::get_if<bool>(&data))
        return *b;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&data))
        return *i > 0;
    return false;
}

ValueList clone_values(const ValueList& values) {
    return ValueList(values.begin(), values.end());
}

std::optional<GNode> stub_source_value(ModuleGraph& graph, std::string_view source) {
    std::optional<ModId> built = build_module_from_source(graph, source, "");
    if (!built)
        return std::nullopt;
    Rc<GraphModule> module = module_by_id(graph, *built);
    const Node& root = module->tree.node(0);
    if (root.kind != NodeKind::Module)
        return std::nullopt;
    const IdList& body = root.as<nodes::Module>().body;
    if (body.empty())
        return std::nullopt;
    const NodeId last = body.back();
    const Node& statement = module->tree.node(last);
    // For the text `f()` the answer is the call node inside the expression statement, not the
    // statement; for a closing `class` or `def` it is the statement node itself.
    if (statement.kind == NodeKind::Expr)
        return GNode{*built, statement.as<nodes::Value>().value};
    return GNode{*built, last};
}

} // namespace vexorin
