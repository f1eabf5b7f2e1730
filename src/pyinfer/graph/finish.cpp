#include "pyinfer/graph/finish.h"

#include "pyinfer/graph/graph.h"

namespace vexorin {

// Work in progress: the import bindings, attribute recording, transforms and
// extender are not applied yet.
void finish_module(ModuleGraph& graph, ModId id) {
    module_by_id(graph, id)->finished = true;
}

} // namespace vexorin
