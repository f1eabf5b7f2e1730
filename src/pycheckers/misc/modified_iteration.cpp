// Modified iteration: a for loop whose body appends to or removes from the list it
// iterates, adds to the dict or changes the set, or deletes its own loop variable.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/misc/checks.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// Falls back to an empty string when the node has no name, so two nameless nodes would compare
// equal. The callers here test the node kind before they compare.
std::string identifier_of(const ModuleGraph& graph, GNode g) {
    return node_name_string(graph, g).value_or("");
}

// The node must be an Attribute; callers check the kind first, as the cast reads the attribute
// fields directly.
std::string attribute_name(const ModuleGraph& graph, GNode g) {
    return atom_text(module_tree(graph, g.m), graph_node(graph, g).as<nodes::Attribute>().attrname);
}

// The identifier of a Name, or the attribute name of an Attribute; none otherwise.
std::optional<std::string> iterable_identifier(const ModuleGraph& graph, GNode iterable) {
    switch (node_kind(graph, iterable)) {
    case NodeKind::Name:
        return identifier_of(graph, iterable);
    case NodeKind::Attribute:
        return attribute_name(graph, iterable);
    default:
        return std::nullopt;
    }
}

// Builds the name shown in the message. `for x in [1, 2]` gives "list", `for x in self.items`
// gives "items", and an iterable of another shape, such as a call, gives an empty string.
std::string iterable_display_name(const ModuleGraph& graph, GNode iterable) {
    switch (node_kind(graph, iterable)) {
    case NodeKind::List:
        return "list";
    case NodeKind::Tuple:
        return "tuple";
    case NodeKind::Dict:
        return "dict";
    case NodeKind::Set:
        return "set";
    default:
        return iterable_identifier(graph, iterable).value_or("");
    }
}

// The names a loop target binds (nested sequences and starred elements included).
std::vector<std::string> target_assigned_names(const ModuleGraph& graph, GNode target) {
    std::vector<std::string> out;
    std::vector<GNode> work{target};
    while (!work.empty()) {
        const GNode g = work.back();
        work.pop_back();
        const Node& node = graph_node(graph, g);
        switch (node.kind) {
        case NodeKind::AssignName:
            out.push_back(identifier_of(graph, g));
            break;
        case NodeKind::List:
        case NodeKind::Tuple:
        case NodeKind::Set: {
            const IdList& elts = node.as<nodes::Elts>().elts;
            // Elements are pushed last first so that they pop in source order: `a, (b, *c)` gives
            // a, b, c.
            for (auto it = elts.rbegin(); it != elts.rend(); ++it)
                work.push_back({g.m, *it});
            break;
        }
        case NodeKind::Starred:
            work.push_back({g.m, node.as<nodes::Starred>().value});
            break;
        // Targets such as `obj.x` or `d[0]` bind no local name and add nothing.
        default:
            break;
        }
    }
    return out;
}

// The target of the For loop that owns the iterable, when it is a name or a display.
std::optional<GNode> loop_target_of(const ModuleGraph& graph, GNode iterable,
                                    bool assign_name_only) {
    std::optional<GNode> loop = node_parent(graph, iterable);
    if (!loop || node_kind(graph, *loop) != NodeKind::For)
        return std::nullopt;
    const GNode target{loop->m, graph_node(graph, *loop).as<nodes::For>().target};
    const NodeKind k = node_kind(graph, target);
    if (k == NodeKind::AssignName)
        return target;
    // With `for k, v in d`, the delete test passes false and gets the whole tuple, while the dict
    // test passes true and gets none.
    if (!assign_name_only && (k == NodeKind::List || k == NodeKind::Tuple || k == NodeKind::Set))
        return target;
    return std::nullopt;
}

// The receiver is the Name node before the dot, still to be inferred; the method is kept as text
// for the lookup in the modifier tables.
struct MethodCall {
    GNode receiver;
    std::string method;
};

// `name.method(...)` as an expression statement.
std::optional<MethodCall> method_call_on_name(const ModuleGraph& graph, GNode stmt) {
    // Starting from the statement means each call is matched once, through its Expr node, when the
    // scan visits its children too. `y = items.pop()` fails here as an assignment, and
    // `self.items.append(1)` fails below because its receiver is an Attribute.
    if (node_kind(graph, stmt) != NodeKind::Expr)
        return std::nullopt;
    const GNode call{stmt.m, graph_node(graph, stmt).as<nodes::Value>().value};
    if (node_kind(graph, call) != NodeKind::Call)
        return std::nullopt;
    const GNode callee{stmt.m, graph_node(graph, call).as<nodes::Call>().func};
    if (node_kind(graph, callee) != NodeKind::Attribute)
        return std::nullopt;
    const GNode receiver{stmt.m, graph_node(graph, callee).as<nodes::Attribute>().value};
    if (node_kind(graph, receiver) != NodeKind::Name)
        return std::nullopt;
    return MethodCall{receiver, attribute_name(graph, callee)};
}

// Yields none both when there is no single value and when the value is not a reference to a node.
// Inference takes the graph as mutable, so callers copy the ids they need out of a node before
// calling this.
std::optional<GNode> node_ref_of(ModuleGraph& graph, CheckerCache& cache, GNode g) {
    std::optional<Value> v = infer_single_value_cached(graph, cache, g);
    if (!v || v->kind() != ValueKind::NodeRef)
        return std::nullopt;
    return v->node();
}

// The receiver (already inferred to `target`) and the iterable name one object.
bool is_same_iterated_object(CheckerCtx& ctx, GNode receiver, GNode target, GNode iterable) {
    // Both the inferred node and the name must agree. After `b = a`, the loop `for x in a:
    // b.append(1)` reaches the same list through another name and is not matched. For an Attribute
    // iterable the name compared is the attribute's own, without its object.
    std::optional<GNode> iterated = node_ref_of(ctx.graph, ctx.cache, iterable);
    if (!iterated || *iterated != target)
        return false;
    std::optional<std::string> name = iterable_identifier(ctx.graph, iterable);
    return name && *name == identifier_of(ctx.graph, receiver);
}

// A list method outside this table, such as `insert` or `extend`, draws no message.
constexpr std::string_view LIST_MODIFIERS[] = {"append", "remove"};
constexpr std::string_view SET_MODIFIERS[] = {"add", "clear", "discard", "pop", "remove"};

template <std::size_t N> bool is_one_of(const std::string_view (&names)[N], std::string_view s) {
    return std::find(std::begin(names), std::end(names), s) != std::end(names);
}

// Matches `del x` when the loop target binds x, as in `for x in items: del x`. `decided` is set as
// soon as such a name is found, even if the iterable then proves to be no list, dict or set, so
// that the caller can tell "matched, nothing to report" from "no match". The first match ends the
// search, so `del x, y` gives at most one message.
std::optional<MsgIndex> deleted_loop_variable(CheckerCtx& ctx, GNode stmt, GNode iterable,
                                              bool& decided) {
    // The target ids are copied first so that no reference into the tree is held while inference
    // runs below.
    std::vector<GNode> deleted;
    for (NodeId t : graph_node(ctx.graph, stmt).as<nodes::Delete>().targets)
        deleted.push_back({stmt.m, t});
    for (GNode t : deleted) {
        // `del d[k]` has a Subscript as its target and is skipped here.
        if (node_kind(ctx.graph, t) != NodeKind::DelName)
            continue;
        std::optional<GNode> target = loop_target_of(ctx.graph, iterable, false);
        if (!target)
            continue;
        const std::vector<std::string> names = target_assigned_names(ctx.graph, *target);
        if (std::find(names.begin(), names.end(), identifier_of(ctx.graph, t)) == names.end())
            continue;
        decided = true;
        std::optional<GNode> ref = node_ref_of(ctx.graph, ctx.cache, iterable);
        if (!ref)
            return std::nullopt;
        switch (node_kind(ctx.graph, *ref)) {
        case NodeKind::List:
            return msg::modified_iterating_list;
        case NodeKind::Dict:
            return msg::modified_iterating_dict;
        case NodeKind::Set:
            return msg::modified_iterating_set;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Matches `d[k] = v` on the dict being iterated, looking at the first target of the assignment
// only.
std::optional<MsgIndex> modified_dict(CheckerCtx& ctx, GNode stmt, GNode iterable) {
    const auto& assign = graph_node(ctx.graph, stmt).as<nodes::Assign>();
    if (assign.targets.empty())
        return std::nullopt;
    const GNode subscript{stmt.m, assign.targets.front()};
    if (node_kind(ctx.graph, subscript) != NodeKind::Subscript)
        return std::nullopt;
    const auto& sub = graph_node(ctx.graph, subscript).as<nodes::Subscript>();
    const GNode object{stmt.m, sub.value};
    const GNode index{stmt.m, sub.slice};
    if (node_kind(ctx.graph, object) != NodeKind::Name)
        return std::nullopt;
    const std::string object_name = identifier_of(ctx.graph, object);
    // In `for k in d`, the statement `d[k] = 0` is exempt, but `d[k + 1] = 0` goes on to the tests
    // below because its index is not a Name. A tuple target such as `k, v` has no single name to
    // compare and also goes on.
    if (node_kind(ctx.graph, iterable) == NodeKind::Name &&
        identifier_of(ctx.graph, iterable) == object_name) {
        // Writing back the key being visited leaves the dict's size alone.
        std::optional<GNode> target = loop_target_of(ctx.graph, iterable, true);
        if (target && node_kind(ctx.graph, index) == NodeKind::Name &&
            identifier_of(ctx.graph, index) == identifier_of(ctx.graph, *target))
            return std::nullopt;
    }
    std::optional<GNode> ref = node_ref_of(ctx.graph, ctx.cache, object);
    if (!ref || !is_dict(ctx.graph, *ref))
        return std::nullopt;
    // This is the identity rule of is_same_iterated_object again: same inferred node, then same
    // name.
    std::optional<GNode> iterated = node_ref_of(ctx.graph, ctx.cache, iterable);
    if (!iterated || *iterated != *ref)
        return std::nullopt;
    std::optional<std::string> name = iterable_identifier(ctx.graph, iterable);
    if (!name || *name != object_name)
        return std::nullopt;
    return msg::modified_iterating_dict;
}

// A list's append or remove, a set's add, clear, discard, pop or remove.
std::optional<MsgIndex> modified_by_method(CheckerCtx& ctx, GNode stmt, GNode iterable) {
    std::optional<MethodCall> call = method_call_on_name(ctx.graph, stmt);
    if (!call)
        return std::nullopt;
    std::optional<GNode> ref = node_ref_of(ctx.graph, ctx.cache, call->receiver);
    if (!ref)
        return std::nullopt;
    // The kind of the inferred node picks the table and the message, since `remove` is listed for
    // both containers.
    const NodeKind container = node_kind(ctx.graph, *ref);
    if (container != NodeKind::List && container != NodeKind::Set)
        return std::nullopt;
    if (!is_same_iterated_object(ctx, call->receiver, *ref, iterable))
        return std::nullopt;
    if (container == NodeKind::List)
        return is_one_of(LIST_MODIFIERS, call->method)
                   ? std::optional<MsgIndex>(msg::modified_iterating_list)
                   : std::nullopt;
    return is_one_of(SET_MODIFIERS, call->method)
               ? std::optional<MsgIndex>(msg::modified_iterating_set)
               : std::nullopt;
}

// The message for one node of the loop body, if any.
std::optional<MsgIndex> modification_of(CheckerCtx& ctx, GNode node, GNode iterable) {
    const NodeKind kind = node_kind(ctx.graph, node);
    // This test comes before the one on the iterable's kind because deleting the loop variable is
    // matched for literals and calls as well. An undecided delete falls through and ends in
    // modified_by_method, which rejects it as not being an expression statement.
    if (kind == NodeKind::Delete) {
        bool decided = false;
        std::optional<MsgIndex> id = deleted_loop_variable(ctx, node, iterable, decided);
        if (decided)
            return id;
    }
    // The remaining tests compare names, and a literal or a call offers none.
    const NodeKind iterable_kind = node_kind(ctx.graph, iterable);
    if (iterable_kind != NodeKind::Name && iterable_kind != NodeKind::Attribute)
        return std::nullopt;
    if (kind == NodeKind::Assign)
        return modified_dict(ctx, node, iterable);
    return modified_by_method(ctx, node, iterable);
}

// Tests every node below a body statement, the statement first, in pre-order; an
// explicit stack, as bodies nest without bound.
void scan_loop_body_mutation(CheckerCtx& ctx, GNode stmt, GNode iterable) {
    std::vector<GNode> work{stmt};
    while (!work.empty()) {
        const GNode node = work.back();
        work.pop_back();
        // A match does not stop the descent. The bodies of nested loops are visited too, so an
        // append in an inner loop is tested against the outer iterable.
        if (std::optional<MsgIndex> id = modification_of(ctx, node, iterable))
            report(ctx, *id, node, Where::Stored, {iterable_display_name(ctx.graph, iterable)});
        // The tree is looked up again for each node, after the tests, because inference may have
        // changed the graph in between.
        const ChildIds children = node_child_ids(module_tree(ctx.graph, node.m), node.n);
        // The index is tested before it is decremented, so it runs from size - 1 down to 0 and an
        // empty child list is skipped without wrapping. The reverse order makes the first child
        // pop first.
        for (std::size_t i = children.size(); i-- > 0;)
            work.push_back({node.m, children[i]});
    }
}

} // namespace

// The iterable and the body are taken out of `loop` before the scan starts; the reference itself
// is not used once inference may run.
void moditer_check_for(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const auto& loop = graph_node(ctx.graph, {m, n}).as<nodes::For>();
    const GNode iterable{m, loop.iter};
    const NodeList body = loop.body;
    for (NodeId stmt : body)
        scan_loop_body_mutation(ctx, {m, stmt}, iterable);
}

} // namespace vexorin
