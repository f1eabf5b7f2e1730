#include "pyinfer/getattr/calls.h"

#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {

namespace {

// The keywords of a call as written: name (absent for `**`) and value node.
std::vector<KeywordArgument> call_keywords(const ModuleGraph& graph, GNode call) {
    Rc<GraphModule> module = module_by_id(graph, call.m);
    std::vector<KeywordArgument> out;
    for (NodeId k : module->tree.node(call.n).as<nodes::Call>().keywords) {
        const Node& node = module->tree.node(k);
        if (node.kind != NodeKind::Keyword)
            continue;
        const nodes::Keyword& kw = node.as<nodes::Keyword>();
        std::optional<SymId> name;
        if (kw.arg)
            name = module->atom_syms.at(*kw.arg);
        out.push_back({name, {call.m, kw.value}});
    }
    return out;
}

std::vector<Definition> call_positionals(const ModuleGraph& graph, GNode call) {
    std::vector<Definition> out;
    for (NodeId a : graph_node(graph, call).as<nodes::Call>().args)
        out.push_back(Definition::node({call.m, a}));
    return out;
}

} // namespace

Rc<CallContext> new_call_context(ModuleGraph& graph, std::vector<Definition> args,
                                 std::vector<KeywordArgument> keywords,
                                 std::optional<Value> callee) {
    auto call = make_rc<CallContext>();
    *call->args.write() = std::move(args);
    *call->keywords.write() = std::move(keywords);
    *call->callee.write() = std::move(callee);
    call->call_id = graph.call_id_counter++;
    return call;
}

Rc<CallContext> call_context_of_node(ModuleGraph& graph, GNode call, std::optional<Value> callee) {
    return new_call_context(graph, call_positionals(graph, call), call_keywords(graph, call),
                            std::move(callee));
}

} // namespace vexorin
