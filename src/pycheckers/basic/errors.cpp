/*
 * Reports constructs that are wrong by their place in the tree: yield, return, break and continue,
 * starred expressions, doubled signs, nonlocal names without a binding, and return inside finally.
 * The checks do not call one another; each takes a node id in the current module, climbs through
 * parents or goes down into children, and hands what it finds to report. Only the try stack
 * carries state between calls. The caller owns it; basic_start_module empties it,
 * check_return_in_finally pushes a Try node, and leave_try takes the last entry off.
 */
#include "pycheckers/basic/errors.h"

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

bool is_frame_kind(NodeKind k) {
    return k == NodeKind::Module || k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
           k == NodeKind::ClassDef || k == NodeKind::Lambda;
}

bool is_function_kind(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// The nearest frame at or above the node, or the top of the climb.
GNode frame_climb(const ModuleGraph& graph, GNode at) {
    // A climb that runs out of parents returns the topmost node whatever its kind, so callers must
    // test the kind of the result.
    while (!is_frame_kind(graph_node(graph, at).kind)) {
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            break;
        at = *up;
    }
    return at;
}

// Compares ids with the list's direct elements; nodes nested deeper are not searched for.
bool holds(std::span<const NodeId> list, NodeId n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

} // namespace

void check_yield_outside_function(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    GNode f = frame_climb(ctx.graph, {m, n});
    NodeKind k = graph_node(ctx.graph, f).kind;
    // Only the nearest frame counts, so a yield in a class body is reported even when the class
    // stands inside a function. Lambdas are accepted, since a yield is an expression and may occur
    // there.
    if (is_function_kind(k) || k == NodeKind::Lambda)
        return;
    report(ctx, msg::yield_outside_function, {m, n}, Where::Stored);
}

void check_return_outside_function(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    GNode f = frame_climb(ctx.graph, {m, n});
    if (is_function_kind(graph_node(ctx.graph, f).kind))
        return;
    report(ctx, msg::return_outside_function, {m, n}, Where::Stored);
}

// Climbs from the parent until something settles the matter: a loop ends the search quietly, while
// a function, a class or the top of the tree means that no loop encloses the statement.
void check_not_in_loop(CheckerCtx& ctx, NodeId n, std::string_view keyword) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    std::optional<GNode> a = node_parent(graph, {m, n});
    for (; a; a = node_parent(graph, *a)) {
        const Node& node = graph_node(graph, *a);
        switch (node.kind) {
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
        case NodeKind::ClassDef:
            report(ctx, msg::not_in_loop, {m, n}, Where::Stored, {keyword});
            return;
        case NodeKind::For:
        case NodeKind::AsyncFor:
            // The else clause of a loop runs after the loop has ended, so a break or continue
            // there belongs to a loop further out and the climb goes on.
            if (a->m == m && holds(node.as<nodes::For>().orelse, n))
                break;
            return;
        case NodeKind::While:
            if (a->m == m && holds(node.as<nodes::Branch>().orelse, n))
                break;
            return;
        case NodeKind::Try:
        case NodeKind::TryStar:
            // This report does not end the climb. A break in a finally with no loop around it is
            // therefore reported here and again as not in a loop.
            if (a->m == m && holds(node.as<nodes::Try>().finalbody, n))
                report(ctx,
                       keyword == "continue" ? msg::continue_in_finally : msg::break_in_finally,
                       {m, n}, Where::Stored);
            break;
        default:
            break;
        }
    }
    report(ctx, msg::not_in_loop, {m, n}, Where::Stored, {keyword});
}

bool has_multiple_starred(const Tree& tree, NodeId n) {
    const Node& t = tree.node(n);
    if (t.kind != NodeKind::List && t.kind != NodeKind::Tuple)
        return false;
    int starred = 0;
    for (NodeId e : t.as<nodes::Elts>().elts) {
        NodeKind k = tree.node(e).kind;
        if (k == NodeKind::Starred)
            ++starred;
        else if (k == NodeKind::Tuple)
            return has_multiple_starred(tree, e);
    }
    // One star is allowed in a target list: `*a, b` counts 1 and gives false, `*a, *b` counts 2
    // and gives true.
    return starred > 1;
}

void check_starred_assignment(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Assign)
        return;
    const IdList& targets = node.as<nodes::Assign>().targets;
    if (targets.empty())
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    NodeKind first = tree.node(targets[0]).kind;
    // In `*a = x` the target is the Starred node itself, which Python rejects. In `*a, = x` it is
    // a Tuple holding one star, which is valid.
    if (first == NodeKind::Starred)
        report(ctx, msg::invalid_star_assignment_target, {m, n}, Where::Stored);
    else if (first == NodeKind::Tuple && has_multiple_starred(tree, targets[0]))
        report(ctx, msg::too_many_star_expressions, {m, n}, Where::Stored);
}

void check_starred_outside_assignment(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    std::optional<GNode> parent = node_parent(graph, {m, n});
    if (!parent)
        return;
    switch (graph_node(graph, *parent).kind) {
    // These displays and calls can unpack a starred item, as in `[*a]` or `f(*a)`, so the
    // expression needs no assignment target.
    case NodeKind::Dict:
    case NodeKind::Set:
    case NodeKind::Call:
    case NodeKind::List:
    case NodeKind::Tuple:
        return;
    default:
        break;
    }
    std::optional<GNode> stmt = enclosing_statement(graph, {m, n});
    if (!stmt)
        return;
    const Node& assign = graph_node(graph, *stmt);
    if (assign.kind != NodeKind::Assign)
        return;
    NodeId value = assign.as<nodes::Assign>().value;
    // Climbs from the starred node to find which side of the assignment it is on. Meeting the
    // value first puts it on the right, as in `a = *b`, and it is reported; meeting the statement
    // first means it belongs to a target.
    for (std::optional<GNode> at = GNode{m, n}; at; at = node_parent(graph, *at)) {
        // A node id has meaning only within its module, so ids from different modules are not
        // compared.
        if (at->m != stmt->m)
            continue;
        if (at->n == value) {
            report(ctx, msg::star_needs_assignment_target, {m, n}, Where::Stored);
            return;
        }
        if (at->n == stmt->n)
            return;
    }
}

void check_nonexistent_operator(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& u = tree.node(n);
    if (u.kind != NodeKind::UnaryOp)
        return;
    const auto& op = u.as<nodes::UnaryOp>();
    if (op.op != UnaryOpKind::USub && op.op != UnaryOpKind::UAdd)
        return;
    const Node& o = tree.node(op.operand);
    if (o.kind != NodeKind::UnaryOp)
        return;
    // Equal signs must touch. For `--x` at column 4 the inner operation starts at column 5 and is
    // reported, while in `- -x` and `-(-x)` it starts at column 6 and is left alone.
    if (tree.position(op.operand).col_offset != tree.position(n).col_offset + 1 ||
        o.as<nodes::UnaryOp>().op != op.op)
        return;
    const std::string sign(op_text(op.op));
    report(ctx, msg::nonexistent_operator, {m, n}, Where::Stored, {sign + sign});
}

void check_nonlocal_binding(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != NodeKind::Nonlocal)
        return;
    std::vector<Atom> names = node.as<nodes::Names>().names;
    for (Atom a : names) {
        std::string name = atom_text(module_tree(graph, m), a);
        GNode s0 = node_scope(graph, {m, n});
        // The declaring scope is not asked for a binding, because nonlocal refers to an enclosing
        // function. For an inner function inside an outer one that binds x, the climb passes inner
        // and stops at outer. If outer lacks x, it reaches the module, which has no parent and is
        // no function, and the name is reported.
        for (GNode s = s0;;) {
            NodeKind k = graph_node(graph, s).kind;
            std::optional<GNode> up = node_parent(graph, s);
            if (!up) {
                if (!is_function_kind(k))
                    report(ctx, msg::nonlocal_without_binding, {m, n}, Where::Stored, {name});
                break;
            }
            if (k != NodeKind::ClassDef && !is_function_kind(k)) {
                report(ctx, msg::nonlocal_without_binding, {m, n}, Where::Stored, {name});
                break;
            }
            if (!(s == s0) && scope_binds(ctx.graph, s, name))
                break;
            s = node_scope(graph, *up);
        }
    }
}

// Also keeps the try stack: a Try node is pushed before its finally is searched, whether or not
// there is one, and the entry stays until leave_try is called.
void check_return_in_finally(TryStack& stack, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Try)
        return;
    stack.push_back({m, n});
    std::vector<NodeId> returns;
    for (NodeId f : NodeList(node.as<nodes::Try>().finalbody))
        for (GNode d : node_descendants(ctx.graph, {m, f}))
            if (graph_node(ctx.graph, d).kind == NodeKind::Return)
                returns.push_back(d.n);
    for (NodeId r : returns)
        report(ctx, msg::return_in_finally, {m, r}, Where::Stored);
}

void leave_try(TryStack& stack) {
    // Calling pop_back on an empty vector is undefined, so an unmatched call must do nothing.
    if (!stack.empty())
        stack.pop_back();
}

// Must run before a module's nodes are visited, so that entries left from the previous module do
// not carry over.
void basic_start_module(TryStack& stack) {
    stack.clear();
}

} // namespace vexorin
