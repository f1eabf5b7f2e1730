/*
 * Runs the transform chains over one module's tree, children before parents. A table built at
 * compile time turns a node's kind into a group, and a switch turns the group into the chain to
 * run. While the wipe trace or the wipe statistics are on, the node's position is stored before
 * its chain starts, so that a wipe fired inside the chain can be put down to that node. The module
 * is found by its id, so the graph must hold it before the pass begins.
 */
#include "pyinfer/transforms/transforms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "pyast/children.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/transforms/call_transforms.h"
#include "pyinfer/transforms/class_chain.h"
#include "pyinfer/transforms/expr_transforms.h"
#include "pyinfer/transforms/function_transforms.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

constexpr std::array<TransformGroup, kNodeKindCount> make_group_table() {
    // Value initialisation sets each entry to 0, which is NoGroup, so a kind without a line below
    // runs no chain.
    std::array<TransformGroup, kNodeKindCount> t{};
    t[static_cast<std::size_t>(NodeKind::Call)] = TransformGroup::CallGroup;
    t[static_cast<std::size_t>(NodeKind::ClassDef)] = TransformGroup::ClassGroup;
    t[static_cast<std::size_t>(NodeKind::FunctionDef)] = TransformGroup::FunctionGroup;
    t[static_cast<std::size_t>(NodeKind::AsyncFunctionDef)] = TransformGroup::FunctionGroup;
    t[static_cast<std::size_t>(NodeKind::Name)] = TransformGroup::NameGroup;
    t[static_cast<std::size_t>(NodeKind::Attribute)] = TransformGroup::AttributeGroup;
    t[static_cast<std::size_t>(NodeKind::Subscript)] = TransformGroup::SubscriptGroup;
    t[static_cast<std::size_t>(NodeKind::Unknown)] = TransformGroup::AnnotatedFieldGroup;
    return t;
}
constexpr std::array<TransformGroup, kNodeKindCount> kGroups = make_group_table();

bool engine_booted(const ModuleGraph& graph) {
    // The engine counts as booted once the value read here tests true; until then the pass does
    // nothing.
    return static_cast<bool>(*graph.well_known.read());
}

// "SCAN FunctionDef f @pkg.m:3" for the definitions the pass reaches.
void write_scan_line(const GraphModule& mod, NodeId id) {
    const Node& node = mod.tree.node(id);
    const bool is_class = node.kind == NodeKind::ClassDef;
    // Any kind but ClassDef is read as a FunctionDef, so the caller must pass only class and
    // function nodes. An async function is printed as FunctionDef too.
    const Atom name =
        is_class ? node.as<nodes::ClassDef>().name : node.as<nodes::FunctionDef>().name;
    std::string line = is_class ? "SCAN ClassDef " : "SCAN FunctionDef ";
    line += atom_view(mod.tree, name);
    line += " @" + mod.name + ":" + std::to_string(mod.tree.position(id).lineno) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

void run_chain(ModuleGraph& graph, TransformGroup group, GNode node) {
    // There is no default case, so a compiler that checks enum switches can point out a group
    // added without a chain.
    switch (group) {
    case TransformGroup::NoGroup:
        return;
    case TransformGroup::CallGroup:
        run_call_transforms(graph, node);
        return;
    case TransformGroup::ClassGroup:
        run_class_transforms(graph, node);
        return;
    case TransformGroup::FunctionGroup:
        run_function_transforms(graph, node);
        return;
    case TransformGroup::NameGroup:
        run_name_transforms(graph, node);
        return;
    case TransformGroup::AttributeGroup:
        run_attribute_transforms(graph, node);
        return;
    case TransformGroup::SubscriptGroup:
        run_subscript_transforms(graph, node);
        return;
    case TransformGroup::AnnotatedFieldGroup:
        run_placeholder_transforms(graph, node);
        return;
    }
}

} // namespace

TransformGroup transform_group_of(NodeKind kind) {
    // The index is not range-checked: the kind must be below kNodeKindCount.
    return kGroups[static_cast<std::size_t>(kind)];
}

const Tree& transform_tree(const ModuleGraph& graph, ModId m) {
    return registered_tree(graph, m);
}

std::optional<AttributeParts> attribute_parts(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::Attribute)
        return std::nullopt;
    const auto& a = node.as<nodes::Attribute>();
    // The name is a string_view and not a copy, so it must not outlive the text it points into.
    return AttributeParts{GNode{m, a.value}, atom_view(tree, a.attrname)};
}

void run_module_transforms(ModuleGraph& graph, ModId m) {
    if (!engine_booted(graph))
        return;
    // Held for the whole loop, because the chains get the graph as mutable while `order` and the
    // node references rely on this tree.
    const Rc<GraphModule> mod = module_by_id(graph, m);
    // Every node after its descendants, siblings in child order, the module last.
    const std::vector<NodeId> order = post_order(mod->tree);
    for (NodeId n : order) {
        const Node& node = mod->tree.node(n);
        const TransformGroup group = transform_group_of(node.kind);
        const bool tracing = trace_infer_enabled();
        // Either switch needs the position: the trace prints it, and the statistics take the
        // module from it. It must be set before run_chain, where the wipes happen.
        if (tracing || wipe_source_enabled())
            set_transform_position(
                {m, mod->tree.position(n).lineno, static_cast<std::uint8_t>(group)});
        if (tracing &&
            (group == TransformGroup::ClassGroup || group == TransformGroup::FunctionGroup))
            write_scan_line(*mod, n);
        run_chain(graph, group, GNode{m, n});
    }
}

} // namespace vexorin
