#include "pyinfer/protocols/class_queries.h"

#include "pyinfer/getattr/mro.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin::class_queries {

std::optional<Value> metaclass_of(ModuleGraph&, GNode, const ContextRef&) {
    return std::nullopt;
}

std::vector<GNode> own_body_definitions(const ModuleGraph& graph, GNode cls, SymId name) {
    return scope_definitions(graph, cls, name);
}

std::vector<GNode> class_attribute_nodes(ModuleGraph& graph, GNode cls, SymId name) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    std::vector<GNode> order{cls};
    if (auto* found = std::get_if<std::vector<GNode>>(&mro))
        order = std::move(*found);
    for (GNode k : order)
        if (std::vector<GNode> defs = own_body_definitions(graph, k, name); !defs.empty())
            return defs;
    return {};
}

} // namespace vexorin::class_queries
