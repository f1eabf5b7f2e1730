/*
 * Holds the constant and name helpers that the checks share, and the checks for self-assignment
 * and for names bound twice in one tuple target. An Assign is first searched for names given their
 * own value, and then all its targets go to the redeclaration check; a For loop sends its single
 * target straight there. That check and the counting helper call each other, so that every nested
 * tuple is judged by itself. Nothing here changes the tree, which lets the checks hold spans and
 * references into it while they run.
 */
#include "pycheckers/basic/warnings.h"

#include <algorithm>
#include <utility>

#include "platform/small_vec.h"
#include "pyast/pyrepr.h"
#include "pycheckers/common/name_rules.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

std::optional<std::string> name_node_text(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, {m, n});
    // Both kinds are read through the same node type, so one accessor serves for names that are
    // read and names that are bound.
    if (node.kind != NodeKind::Name && node.kind != NodeKind::AssignName)
        return std::nullopt;
    return atom_text(module_tree(graph, m), node.as<nodes::Name>().name);
}

std::optional<ConstValue> const_node_value(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != NodeKind::Const)
        return std::nullopt;
    return node.as<nodes::Const>().value;
}

bool node_is_const(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_node(graph, {m, n}).kind == NodeKind::Const;
}

bool node_is_tuple(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_node(graph, {m, n}).kind == NodeKind::Tuple;
}

namespace {

// The node must be a Name or an AssignName; the kind is not tested here, so callers do that first.
std::string name_of(const Tree& tree, NodeId n) {
    return atom_text(tree, tree.node(n).as<nodes::Name>().name);
}

// Counts of the names one tuple binds, in order of first appearance; false when a
// dummy name ends the whole call.
bool count_tuple_names(CheckerCtx& ctx, GNode tuple,
                       std::vector<std::pair<std::string, int>>& counts) {
    const Tree& tree = module_tree(ctx.graph, tuple.m);
    const IdList& elts = tree.node(tuple.n).as<nodes::Elts>().elts;
    for (NodeId e : elts) {
        NodeKind k = tree.node(e).kind;
        if (k == NodeKind::Tuple) {
            const GNode inner{tuple.m, e};
            // A nested tuple gets a count of its own, so `(a, (a, b))` reports nothing, while `(a,
            // (b, b))` reports `b` on the inner tuple. A dummy name inside ends only the inner
            // call, and messages for the inner tuple come before those for the outer one.
            check_redeclared_names(ctx, {&inner, 1});
        } else if (k == NodeKind::AssignName) {
            std::string name = name_of(module_tree(ctx.graph, tuple.m), e);
            // `_` has to be passed over before the dummy-name test, so that it skips one element
            // instead of ending the call should that test also accept it.
            if (name == "_")
                continue;
            if (is_dummy_variable_name(name))
                return false;
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == name; });
            if (it == counts.end())
                counts.emplace_back(std::move(name), 1);
            else
                ++it->second;
        }
    }
    return true;
}

} // namespace

void check_redeclared_names(CheckerCtx& ctx, std::span<const GNode> targets) {
    for (GNode target : targets) {
        if (graph_node(ctx.graph, target).kind != NodeKind::Tuple)
            continue;
        std::vector<std::pair<std::string, int>> counts;
        // Returning here, rather than going on to the next target, drops the counts of this tuple
        // and leaves the later targets unchecked.
        if (!count_tuple_names(ctx, target, counts))
            return;
        // Names bound most often are reported first, and the stable sort keeps ties in order of
        // appearance: `a, b, b, a, b` reports `b` (3) and then `a` (2).
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [name, count] : counts)
            if (count > 1)
                report_in_node_module(ctx, msg::redeclared_assigned_name, {target.m, target.n},
                                      {name});
    }
}

void check_self_assignment(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != NodeKind::Assign)
        return;
    const Tree& tree = module_tree(graph, m);
    // Read in place: the tree does not change while the check runs.
    using Ids = std::span<const NodeId>;
    const IdList& target_list = node.as<nodes::Assign>().targets;
    const Ids targets(target_list.data(), target_list.size());
    const NodeId value = node.as<nodes::Assign>().value;
    SmallVec<GNode, 4> all;
    for (NodeId t : targets)
        all.push_back({m, t});
    // Lines up the two sides as lists of equal length, or gives nullopt when they cannot be
    // compared. `x = x` gives one pair; `a, b = a, c` gives `a` with `a` and `b` with `c`, so only
    // `a` is reported. A chain that starts with a tuple, and tuples of one element, are not
    // compared.
    auto compared = [&]() -> std::optional<std::pair<Ids, Ids>> {
        if (targets.empty())
            return std::nullopt;
        Ids left = targets;
        if (tree.node(targets[0]).kind == NodeKind::Tuple) {
            if (targets.size() > 1)
                return std::nullopt;
            const IdList& elts = tree.node(targets[0]).as<nodes::Elts>().elts;
            left = Ids(elts.data(), elts.size());
            if (left.size() == 1)
                return std::nullopt;
        }
        const Node& v = tree.node(value);
        if (v.kind == NodeKind::Name) {
            if (left.size() != 1)
                return std::nullopt;
            // This span points at the local `value` of the enclosing function, which outlives the
            // lambda, so it stays good in the loop below.
            return std::pair{left, Ids(&value, 1)};
        }
        if (v.kind == NodeKind::Tuple) {
            const IdList& right = v.as<nodes::Elts>().elts;
            // The sizes must agree, because the loop below uses the index of the left side on the
            // right side as well.
            if (right.size() != left.size() || right.size() == 1)
                return std::nullopt;
            return std::pair{left, Ids(right.data(), right.size())};
        }
        return std::nullopt;
    }();
    if (compared) {
        GNode scope = node_scope(graph, {m, n});
        bool in_class = graph_node(graph, scope).kind == NodeKind::ClassDef;
        const auto& [left, right] = *compared;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (tree.node(right[i]).kind != NodeKind::Name ||
                tree.node(left[i]).kind != NodeKind::AssignName)
                continue;
            std::string name = name_of(tree, left[i]);
            // In a class body the name on the right can come from an outer scope, so `x = x` may
            // create a class attribute from a global and is no self-assignment.
            if (in_class && scope_binds(ctx.graph, scope, name))
                continue;
            if (name == name_of(tree, right[i]))
                report_in_node_module(ctx, msg::self_assigning_variable, {m, left[i]}, {name});
        }
    }
    // Runs for every Assign, also when the two sides could not be compared.
    check_redeclared_names(ctx, all);
}

void check_for_target_redeclared(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::For)
        return;
    const GNode target{m, node.as<nodes::For>().target};
    check_redeclared_names(ctx, {&target, 1});
}

std::string const_value_text(const ConstValue& value) {
    if (const auto* s = std::get_if<ConstValue::Str>(&value.data))
        return s->utf8.str();
    return const_repr(value);
}

// The answer 2 keeps "not a constant" apart from false, so callers must compare with 1 or 0 and
// not use the result as a bool.
std::uint8_t const_truthiness(const ModuleGraph& graph, ModId m, NodeId n) {
    std::optional<ConstValue> v = const_node_value(graph, m, n);
    if (!v)
        return 2;
    struct Truth {
        bool operator()(ConstValue::NoneT) const { return false; }
        bool operator()(ConstValue::NotImplementedT) const { return true; }
        bool operator()(ConstValue::EllipsisT) const { return true; }
        bool operator()(bool b) const { return b; }
        bool operator()(std::int64_t i) const { return i != 0; }
        bool operator()(const ConstValue::BigInt&) const { return true; }
        // As in Python, `-0.0` is false, and NaN is true because it differs from zero.
        bool operator()(double d) const { return d != 0.0; }
        bool operator()(const ConstValue::Complex& c) const {
            return c.real != 0.0 || c.imag != 0.0;
        }
        bool operator()(const ConstValue::Str& s) const { return !s.utf8.empty(); }
        bool operator()(const ConstValue::StrCodePoints& s) const { return !s.code_points.empty(); }
        bool operator()(const ConstValue::Bytes& b) const { return !b.bytes.empty(); }
    };
    return std::visit(Truth{}, v->data) ? 1 : 0;
}

} // namespace vexorin
