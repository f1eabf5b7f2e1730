/*
 * Gives a class a local that stands for an instance of an `_io` class, by binding that instance to
 * a new placeholder node and entering the node in the class's locals.
 */
#include "pyinfer/transforms/file_object.h"

#include <optional>
#include <variant>
#include <vector>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/class_chain.h"
#include "pyinfer/transforms/class_queries.h"

namespace vexorin {

void transform_file_object_class(ModuleGraph& graph, ModId m, NodeId n, std::string_view attribute,
                                 std::string_view io_class) {
    const LoadOutcome io = import_module_by_name(graph, "_io", true);
    const auto* loaded = std::get_if<Loaded>(&io);
    if (!loaded)
        return;
    const std::optional<GNode> cls =
        first_root_binding(graph, loaded->id, graph.interner.write()->intern(io_class));
    if (!cls)
        return;
    Value instance = instance_of_class(graph, *cls);
    // Locals are made of nodes, not values, so the instance needs a node to carry it; its value is
    // bound before the class can refer to it.
    const GNode placeholder = new_placeholder_nodes(graph, 1).front();
    graph.overlays.bound_values.write()->insert_or_assign(placeholder,
                                                          ValueEntry(std::move(instance)));
    set_scope_local(graph, m, n, attribute, {placeholder});
}

} // namespace vexorin
