/*
 * Answers syntactic questions by looking at a node's kind and by climbing parent links. The truth
 * test builds on the other helpers: it picks the test expression of the parent, or recognises a
 * `bool` call, and then climbs from the node to see whether it lies inside.
 */
#include "pycheckers/refactoring/queries.h"

#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin {
namespace {

using K = NodeKind;

// Whether `target` is met climbing from the parent of `start` upward.
bool is_proper_ancestor(const ModuleGraph& graph, GNode start, GNode target) {
    // The climb begins at the parent, so a node is not its own ancestor; callers that accept
    // equality test it separately.
    ParentClimb climb(graph, start);
    GNode at = start;
    while (std::optional<GNode> up = climb.parent(at)) {
        if (*up == target)
            return true;
        at = *up;
    }
    return false;
}

// If and While share the Branch payload, so one read serves both.
std::optional<NodeId> test_of(const Node& node) {
    switch (node.kind) {
    case K::If:
    case K::While:
        return node.as<nodes::Branch>().test;
    case K::Assert:
        return node.as<nodes::Assert>().test;
    case K::IfExp:
        return node.as<nodes::IfExp>().test;
    default:
        return std::nullopt;
    }
}

} // namespace

bool is_builtins_value(const ModuleGraph& graph, const Value& value) {
    const ValueKind k = value.kind();
    // The node is read only for these three kinds; other values are answered false before node()
    // is called.
    if (k != ValueKind::NodeRef && k != ValueKind::Instance && k != ValueKind::ExceptionInstance)
        return false;
    ParentClimb climb(graph, value.node());
    GNode at = value.node();
    // Climbs until no parent is left, which leaves `at` on the root, or on the value's own node
    // when it has no parent.
    while (std::optional<GNode> up = climb.parent(at))
        at = *up;
    return node_kind(graph, at) == K::Module && module_by_id(graph, at.m)->name == "builtins";
}

bool is_truth_tested(const ModuleGraph& graph, ModId m, NodeId n, std::optional<GNode> parent) {
    const GNode node{m, n};
    const std::optional<GNode> p = parent ? parent : node_parent(graph, node);
    if (!p)
        return false;
    const Node& pn = graph_node(graph, *p);
    if (std::optional<NodeId> test = test_of(pn)) {
        const GNode t{p->m, *test};
        // For `if not xs:` with the If passed as parent, `xs` climbs to the `not xs` test and
        // counts. By default its parent is the `not` expression, which has no test, so the answer
        // is false.
        return node == t || is_proper_ancestor(graph, node, t);
    }
    if (pn.kind == K::Comprehension) {
        // Only a condition itself counts here; a node nested inside one does not.
        for (NodeId cond : pn.as<nodes::Comprehension>().ifs)
            if (cond == n)
                return true;
        return false;
    }
    return is_call_to_plain_name(graph, p->m, p->n, "bool") && is_proper_ancestor(graph, node, *p);
}

bool is_call_to_plain_name(const ModuleGraph& graph, ModId m, NodeId n, std::string_view name) {
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != K::Call)
        return false;
    const Tree& tree = module_by_id(graph, m)->tree;
    const Node& func = tree.node(node.as<nodes::Call>().func);
    return func.kind == K::Name && atom_view(tree, func.as<nodes::Name>().name) == name;
}

std::optional<std::string> assign_name_string(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != K::AssignName)
        return std::nullopt;
    return atom_text(module_by_id(graph, m)->tree, node.as<nodes::Name>().name);
}

} // namespace vexorin
