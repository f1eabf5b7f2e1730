#include "pyinfer/brains/builtins.h"

#include "pyinfer/graph/graph.h"

namespace vexorin {

std::optional<InferredValues> infer_builtin_call(ModuleGraph&, std::string_view, ModId, NodeId,
                                                 const ContextRef&) {
    return std::nullopt;
}

} // namespace vexorin
