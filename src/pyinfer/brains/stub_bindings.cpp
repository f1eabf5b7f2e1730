/*
 * Builds small modules from Python text and moves bindings between scope tables, so that other
 * code can add classes, methods and attributes to the graph. stub_binding is the main path: it
 * builds the module, then picks one node through module_level_binding. The setters write under the
 * lock of the table they change, and prepare their nodes and names beforehand.
 */
#include "pyinfer/brains/stub_bindings.h"

#include <algorithm>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/class_queries.h"

namespace vexorin {

std::optional<std::vector<GNode>> module_level_binding(ModuleGraph& graph, ModId m,
                                                       std::string_view name) {
    const SymId sym = intern_name(graph, name);
    const Rc<GraphModule> mod = module_by_id(graph, m);
    auto tables = mod->scope_locals.read();
    auto top = tables->find(0);
    if (!top)
        return std::nullopt;
    // A name with an empty list counts as unbound, which lets stub_binding call front() and back()
    // without a check of its own.
    std::optional<std::vector<GNode>> entry = locals_entry(sym, *top);
    if (!entry || entry->empty())
        return std::nullopt;
    return entry;
}

std::optional<GNode> stub_binding(ModuleGraph& graph, std::string_view source,
                                  std::string_view module_name, std::string_view name,
                                  BindingPick pick) {
    const std::optional<ModId> built = build_module_from_source(graph, source, module_name);
    if (!built)
        return std::nullopt;
    const std::optional<std::vector<GNode>> nodes = module_level_binding(graph, *built, name);
    if (!nodes)
        return std::nullopt;
    return pick == BindingPick::First ? nodes->front() : nodes->back();
}

std::string root_module_name(const ModuleGraph& graph, GNode node) {
    GNode at = node;
    ParentClimb climb(graph, node);
    // The climb stops at the node without a parent, and the module is read from that last node,
    // since a parent override may lead into another module than the starting one.
    while (std::optional<GNode> up = climb.parent(at))
        at = *up;
    return module_by_id(graph, at.m)->name;
}

void set_scope_binding(const ModuleGraph& graph, GNode scope, SymId name,
                       std::vector<GNode> nodes) {
    const Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto tables = mod->scope_locals.write();
    // The whole list for the name is replaced, not extended, so earlier bindings in that scope are
    // gone.
    tables->edit(scope.n).insert_or_assign(name, std::move(nodes));
}

SyntheticBasedClass build_one_base_class(ModuleGraph& graph, GNode at,
                                         std::string_view class_name) {
    const NodePosition position = graph_position(graph, at);
    // A negative column is clamped to 0 before the unsigned cast; -1 would otherwise become
    // 4294967295.
    const SyntheticClass cls = build_synthetic_class(
        graph, "__nimbrel_synthetic", class_name, position.lineno,
        static_cast<std::uint32_t>(std::max(0, position.col_offset)), 1, false, 0);
    return {cls.class_node, GNode{cls.class_node.m, cls.bases[0]}};
}

std::vector<SymId> bind_field_placeholders(ModuleGraph& graph, GNode cls,
                                           const std::vector<std::string>& names) {
    const std::vector<GNode> fields =
        new_placeholder_nodes(graph, static_cast<std::uint32_t>(names.size()));
    std::vector<SymId> syms;
    for (const std::string& name : names)
        syms.push_back(intern_name(graph, name));
    // Nodes and symbols are ready before the write lock is taken. For the names a, b, a the loop
    // leaves a on the third placeholder and b on the second, while the returned list still has
    // three entries.
    auto table = graph.objects.instance_attributes.write();
    AttributeNames& attrs = (*table)[cls];
    for (std::size_t i = 0; i < syms.size(); ++i)
        attrs.insert_or_assign(syms[i], std::vector<GNode>{fields[i]});
    return syms;
}

bool is_ascii_word(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        // Explicit ranges keep the test independent of the locale and reject each byte of a
        // multi-byte UTF-8 character. A leading digit is accepted, so this is not a full
        // identifier test.
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vexorin
