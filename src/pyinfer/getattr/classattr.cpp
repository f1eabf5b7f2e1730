#include "pyinfer/getattr/classattr.h"

#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/defining.h"

namespace vexorin {

// Stand-in until methods bind and descriptors apply: the definitions of the
// scope that defines the name first, each inferred as it stands.
InferOutcome infer_class_attribute(ModuleGraph& graph, ModId m, NodeId n, SymId name,
                                   const ContextRef& ctx, bool class_context,
                                   ValueConsumer consumer) {
    AttributeLookup found = class_getattr(graph, {m, n}, name, ctx, class_context);
    if (!found.found())
        return raised(*found.error);
    Definitions& defs = found.definitions;
    if (const GNode* first = defs.front().as_node()) {
        const GNode scope = node_scope(graph, *first);
        std::erase_if(defs, [&](const Definition& d) {
            const GNode* g = d.as_node();
            return g && node_scope(graph, *g) != scope;
        });
    }
    const ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context();
    work->lookup_name = name;
    return infer_defining_nodes(graph, found.definitions, work, GNode{m, n}, consumer);
}

} // namespace vexorin
