/*
 * Builds small trees in memory and registers each as a module, so that made-up nodes are addressed
 * by GNode like parsed ones. A builder starts from synthetic_tree, appends its nodes in id order
 * and passes the tree to register_synthetic, whose module id completes the GNode. Names and
 * payloads must be in place before that, since registration takes the tree as const. The later
 * functions key side tables by such a node or by a value's payload serial.
 */
#include "pyinfer/base/synthetic.h"

#include <utility>
#include <variant>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {
namespace {

constexpr std::string_view kSyntheticLabel = "<synthetic>";

// A tree whose root is a `Module` named `name` with the given body, with room for
// `node_count` nodes in all.
Tree synthetic_tree(std::string_view name, NodeList body, std::size_t node_count) {
    Tree tree;
    tree.nodes.reserve(node_count);
    Node root = synthetic_node(NodeKind::Module, 0);
    auto& mod = root.as<nodes::Module>();
    mod.body = std::move(body);
    mod.name = std::string(name);
    mod.file = std::string(kSyntheticLabel);
    // Appended first, so the root is node 0 and the builders' own nodes start at 1.
    tree.nodes.append(std::move(root), kSyntheticPosition);
    return tree;
}

ModId register_synthetic(ModuleGraph& graph, std::string_view name, SharedTree tree) {
    return register_module_tree(graph, name, kSyntheticLabel, std::move(tree), false, true);
}

ModId register_synthetic(ModuleGraph& graph, std::string_view name, Tree tree) {
    return register_synthetic(graph, name, std::make_shared<const Tree>(std::move(tree)));
}

// The unnamed tree of `count` payload-free `kind` nodes (m, 1) .. (m, count) under
// the root, built once per engine: every module of that shape holds the same nodes,
// and a registered tree never changes, so they all share one.
SharedTree bare_nodes_tree(ModuleGraph& graph, NodeKind kind, std::uint32_t count) {
    const std::pair<NodeKind, std::uint32_t> shape{kind, count};
    // The read borrow lasts only for this if statement, so it is gone before the same table is
    // written below.
    if (auto trees = graph.loading.synthetic_trees.read(); trees->contains(shape))
        return trees->at(shape);
    Tree tree = synthetic_tree("", {}, std::size_t{count} + 1);
    for (std::uint32_t i = 0; i < count; ++i)
        tree.nodes.append(synthetic_node(kind, 0), kSyntheticPosition);
    auto shared = std::make_shared<const Tree>(std::move(tree));
    // An entry already there stays, and this call still returns the tree it built, whose nodes are
    // the same.
    graph.loading.synthetic_trees.write()->emplace(shape, shared);
    return shared;
}

bool is_payload_free(NodeKind kind) {
    return std::holds_alternative<nodes::Empty>(snapshot_payload_for(kind));
}

NodePosition placed_at(std::uint32_t line, std::uint32_t column) {
    NodePosition at = kSyntheticPosition;
    at.lineno = line;
    at.col_offset = static_cast<std::int32_t>(column);
    at.end_lineno = line;
    at.block_end_line = line;
    return at;
}

// Sequences and frozen sets: the kinds whose payload can name their origin node.
bool is_container(const Value& v) {
    return v.kind() == ValueKind::SequenceValue || v.kind() == ValueKind::FrozenSet;
}

} // namespace

Node synthetic_node(NodeKind kind, NodeId parent) {
    Node n;
    n.kind = kind;
    // The payload has to match the kind, since builders fill it in through the kind's own type
    // right afterwards.
    n.payload = snapshot_payload_for(kind);
    n.parent = parent;
    return n;
}

GNode new_synthetic_node(ModuleGraph& graph, NodeKind kind, Payload payload) {
    // The shared tree holds default payloads, so it serves only when both the given payload and
    // the kind's default are empty.
    if (std::holds_alternative<nodes::Empty>(payload) && is_payload_free(kind))
        return GNode{register_synthetic(graph, "", bare_nodes_tree(graph, kind, 1)), 1};
    std::vector<std::pair<NodeKind, Payload>> made;
    made.emplace_back(kind, std::move(payload));
    return GNode{new_synthetic_nodes(graph, std::move(made)), 1};
}

ModId new_synthetic_nodes(ModuleGraph& graph, std::vector<std::pair<NodeKind, Payload>> made) {
    Tree tree = synthetic_tree("", {}, made.size() + 1);
    for (auto& [kind, payload] : made) {
        Node node = synthetic_node(kind, 0);
        node.payload = std::move(payload);
        tree.nodes.append(std::move(node), kSyntheticPosition);
    }
    return register_synthetic(graph, "", std::move(tree));
}

std::vector<GNode> new_placeholder_nodes(ModuleGraph& graph, std::uint32_t count) {
    const ModId m = register_synthetic(graph, "", bare_nodes_tree(graph, NodeKind::Unknown, count));
    std::vector<GNode> out;
    out.reserve(count);
    for (NodeId n = 1; n <= count; ++n)
        out.push_back(GNode{m, n});
    return out;
}

GNode shared_placeholder_node(ModuleGraph& graph) {
    // Copies the optional out, so no borrow is held while the placeholder is built and stored.
    if (auto held = *graph.overlays.shared_placeholder.read())
        return *held;
    const GNode made = new_placeholder_nodes(graph, 1).front();
    *graph.overlays.shared_placeholder.write() = made;
    return made;
}

GNode new_synthetic_function(ModuleGraph& graph, std::string_view name, GNode parent) {
    // The body names node 1 before it is appended; the three nodes are root, function and
    // Arguments.
    Tree tree = synthetic_tree("", {1}, 3);
    Node fn = synthetic_node(NodeKind::FunctionDef, 0);
    auto& def = fn.as<nodes::FunctionDef>();
    def.name = intern_atom(tree.atoms, name);
    // The id the Arguments node gets from the second append below.
    def.args = 2;
    tree.nodes.append(std::move(fn), kSyntheticPosition);
    tree.nodes.append(synthetic_node(NodeKind::Arguments, 1), kSyntheticPosition);
    const GNode made{register_synthetic(graph, "", std::move(tree)), 1};
    // Written after registration because the key needs the new module id; the tree's own parent
    // field still says root.
    graph.overlays.parent_overrides.write()->insert_or_assign(made, parent);
    return made;
}

SyntheticClass build_synthetic_class(ModuleGraph& graph, std::string_view module_name,
                                     const SharedText& class_name, std::uint32_t line,
                                     std::uint32_t column, std::uint32_t base_count, bool metaclass,
                                     std::uint32_t extra_count) {
    SyntheticClass out;
    out.has_metaclass = metaclass;
    // Ids run root 0, class 1, bases, metaclass, extras. With two bases, a metaclass and three
    // extras, the bases are 2 and 3, the metaclass 4 and the extras 5 to 7, eight nodes in all.
    const NodeId first_extra = base_count + 2 + (metaclass ? 1 : 0);
    // Set even without a metaclass, when it equals first_extra; has_metaclass tells the two cases
    // apart.
    out.metaclass = base_count + 2;
    for (NodeId n = 2; n < base_count + 2; ++n)
        out.bases.push_back(n);
    for (NodeId n = first_extra; n < first_extra + extra_count; ++n)
        out.extra.push_back(n);

    Tree tree = synthetic_tree(module_name, {1}, std::size_t{first_extra} + extra_count);
    Node cls = synthetic_node(NodeKind::ClassDef, 0);
    auto& def = cls.as<nodes::ClassDef>();
    def.name = intern_shared_atom(tree.atoms, class_name);
    def.bases = out.bases;
    if (metaclass)
        def.metaclass = out.metaclass;
    tree.nodes.append(std::move(cls), placed_at(line, column));
    // One loop fills every slot after the class, so the ids handed out above match the append
    // order.
    for (NodeId n = 2; n < first_extra + extra_count; ++n)
        tree.nodes.append(synthetic_node(NodeKind::Unknown, 1), placed_at(line, column));
    out.class_node = GNode{register_synthetic(graph, module_name, std::move(tree)), 1};
    return out;
}

GNode bind_value_node(ModuleGraph& graph, Value v) {
    // The tree may be shared, but the module id is new, so the value is bound to this node alone.
    const GNode node = new_synthetic_node(graph, NodeKind::Unknown, nodes::Empty{});
    graph.overlays.bound_values.write()->insert_or_assign(node, ValueEntry(std::move(v)));
    return node;
}

void bind_container_value_node(ModuleGraph& graph, const Value& v, GNode node) {
    if (!is_container(v))
        return;
    // A payload's serial is never given to another payload, so the entry of a
    // dropped payload can never answer for a new one.
    graph.overlays.container_nodes.write()->try_emplace(v.payload_serial(), node);
}

std::optional<GNode> node_of_container_value(const ModuleGraph& graph, const Value& v) {
    if (!is_container(v))
        return std::nullopt;
    auto table = graph.overlays.container_nodes.read();
    if (auto it = table->find(v.payload_serial()); it != table->end())
        return it->second;
    return std::nullopt;
}

void retain_value(ModuleGraph& graph, const Value& v) {
    // Nothing is looked up first: retaining the same value twice stores two copies.
    if (payload_keys_by_serial(v.kind()))
        graph.infer.retained_values.write()->push_back(v);
}

} // namespace vexorin
