// The children of a node, in the one child order every traversal uses, given one by
// one to a visitor: a traversal of every node of a tree takes them straight onto its
// own stack, with no list of them filled and copied for each node.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "pyast/tree.h"

namespace vexorin {

namespace children_detail {

// The three overloads let a case below pass a list, an optional id or a list of optional ids the
// same way. The visitor comes by reference, so one object with its state sees the whole run of
// calls.
template <class F> void each(F& visit, const IdList& list) {
    for (NodeId id : list)
        visit(id);
}
// An absent child makes no call, so a visitor never gets an empty id and cannot tell that a slot
// was skipped.
template <class F> void each(F& visit, const OptNodeId& id) {
    if (id)
        visit(*id);
}
// Empty entries are dropped, so positions are lost: a list of none, 7, none, 9 gives 7 and then 9.
// Code that must pair entries with another list has to read the record itself. The inner call
// resolves to the overload above, which therefore has to stay declared first.
template <class F> void each(F& visit, const OptIdList& list) {
    for (const OptNodeId& id : list)
        each(visit, id);
}

// Goes field by field, not parameter by parameter: with args 4 and 5, defaults 6 and kwonlyargs 7,
// the visitor gets 4, 5, 6, 7. Moving a line here changes what post_order and first_child return.
template <class F> void arguments(const nodes::Arguments& a, F& visit) {
    each(visit, a.posonlyargs);
    each(visit, a.posonly_annotations);
    each(visit, a.args);
    each(visit, a.defaults);
    each(visit, a.kwonlyargs);
    each(visit, a.kw_defaults);
    each(visit, a.arg_annotations);
    each(visit, a.vararg_annotation);
    each(visit, a.kwarg_annotation);
    each(visit, a.kwonly_annotations);
}

} // namespace children_detail

// Calls `visit(child)` for each of the node's children, in order.
template <class F>
[[gnu::always_inline]] inline void for_each_child(const Tree& tree, NodeId id, F&& visit) {
    using K = NodeKind;
    // The reference, and the record references taken from it below, are still read between visitor
    // calls. A visitor must therefore do nothing that moves or replaces this node, such as growing
    // the tree's node storage.
    const Node& n = tree.node(id);
    // There is no default label, so a compiler can warn about an enumerator that has no case.
    // Without a case a new kind would fall through the switch and look like a leaf, and its whole
    // subtree would drop out of the traversals.
    switch (n.kind) {
    case K::Module:
        children_detail::each(visit, n.as<nodes::Module>().body);
        break;
    case K::FunctionDef:
    case K::AsyncFunctionDef: {
        const auto& f = n.as<nodes::FunctionDef>();
        children_detail::each(visit, f.decorators);
        // Passed on as one Arguments node, with no check for absence. The parameters are a level
        // further down, reached when the visitor's caller descends into that node. Without
        // decorators this is the function's first child.
        visit(f.args);
        children_detail::each(visit, f.returns);
        children_detail::each(visit, f.type_params);
        children_detail::each(visit, f.body);
        break;
    }
    case K::ClassDef: {
        const auto& c = n.as<nodes::ClassDef>();
        children_detail::each(visit, c.decorators);
        children_detail::each(visit, c.bases);
        children_detail::each(visit, c.keywords);
        // Type parameters follow the bases and keywords, although Python source writes them before
        // both.
        children_detail::each(visit, c.type_params);
        children_detail::each(visit, c.body);
        break;
    }
    case K::Return:
    case K::Yield:
        children_detail::each(visit, n.as<nodes::OptValue>().value);
        break;
    case K::MatchStar:
        children_detail::each(visit, n.as<nodes::MatchStar>().name);
        break;
    case K::Delete:
        children_detail::each(visit, n.as<nodes::Delete>().targets);
        break;
    case K::Assign: {
        const auto& a = n.as<nodes::Assign>();
        // Targets precede the value, which is source order but not Python's evaluation order,
        // where the value is computed first.
        children_detail::each(visit, a.targets);
        visit(a.value);
        break;
    }
    case K::AugAssign: {
        const auto& a = n.as<nodes::AugAssign>();
        visit(a.target);
        visit(a.value);
        break;
    }
    case K::AnnAssign: {
        const auto& a = n.as<nodes::AnnAssign>();
        visit(a.target);
        visit(a.annotation);
        children_detail::each(visit, a.value);
        break;
    }
    case K::TypeAlias: {
        const auto& a = n.as<nodes::TypeAlias>();
        visit(a.name);
        children_detail::each(visit, a.type_params);
        visit(a.value);
        break;
    }
    case K::For:
    case K::AsyncFor: {
        const auto& f = n.as<nodes::For>();
        visit(f.target);
        visit(f.iter);
        children_detail::each(visit, f.body);
        children_detail::each(visit, f.orelse);
        break;
    }
    case K::While:
    case K::If: {
        const auto& b = n.as<nodes::Branch>();
        visit(b.test);
        children_detail::each(visit, b.body);
        children_detail::each(visit, b.orelse);
        break;
    }
    case K::With:
    case K::AsyncWith: {
        const auto& w = n.as<nodes::With>();
        // The items are plain pairs, not nodes, so their parts become direct children of the
        // statement, interleaved: `with a as b, c as d` gives a, b, c, d and then the body.
        for (const auto& item : w.items) {
            visit(item.context_expr);
            children_detail::each(visit, item.optional_vars);
        }
        children_detail::each(visit, w.body);
        break;
    }
    case K::Match: {
        const auto& m = n.as<nodes::Match>();
        visit(m.subject);
        children_detail::each(visit, m.cases);
        break;
    }
    case K::Raise: {
        const auto& r = n.as<nodes::Raise>();
        children_detail::each(visit, r.exc);
        children_detail::each(visit, r.cause);
        break;
    }
    case K::Try:
    case K::TryStar: {
        const auto& t = n.as<nodes::Try>();
        children_detail::each(visit, t.body);
        children_detail::each(visit, t.handlers);
        children_detail::each(visit, t.orelse);
        children_detail::each(visit, t.finalbody);
        break;
    }
    case K::Assert: {
        const auto& a = n.as<nodes::Assert>();
        visit(a.test);
        children_detail::each(visit, a.msg);
        break;
    }
    case K::FormattedValue: {
        const auto& f = n.as<nodes::FormattedValue>();
        visit(f.value);
        children_detail::each(visit, f.format_spec);
        break;
    }
    case K::TypeVar:
    case K::ParamSpec:
    case K::TypeVarTuple: {
        const auto& t = n.as<nodes::TypeVar>();
        visit(t.name);
        children_detail::each(visit, t.bound);
        break;
    }
    case K::Expr:
    case K::MatchValue:
    case K::Await:
    case K::YieldFrom:
        visit(n.as<nodes::Value>().value);
        break;
    case K::Starred:
        visit(n.as<nodes::Starred>().value);
        break;
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr:
        // Only the object expression is a child; the attribute's name is not reported.
        visit(n.as<nodes::Attribute>().value);
        break;
    case K::MatchCase: {
        const auto& c = n.as<nodes::MatchCase>();
        visit(c.pattern);
        children_detail::each(visit, c.guard);
        children_detail::each(visit, c.body);
        break;
    }
    case K::MatchSequence:
    case K::MatchOr:
        children_detail::each(visit, n.as<nodes::Patterns>().patterns);
        break;
    case K::MatchMapping: {
        const auto& m = n.as<nodes::MatchMapping>();
        // All keys come before all patterns: `{k1: p1, k2: p2}` gives k1, k2, p1, p2. This differs
        // from Dict below, which alternates.
        children_detail::each(visit, m.keys);
        children_detail::each(visit, m.patterns);
        children_detail::each(visit, m.rest);
        break;
    }
    case K::MatchClass: {
        const auto& m = n.as<nodes::MatchClass>();
        visit(m.cls);
        children_detail::each(visit, m.patterns);
        children_detail::each(visit, m.kwd_patterns);
        break;
    }
    case K::MatchAs: {
        const auto& m = n.as<nodes::MatchAs>();
        // Both parts are optional, so a MatchAs with neither is a leaf.
        children_detail::each(visit, m.pattern);
        children_detail::each(visit, m.name);
        break;
    }
    case K::BoolOp:
        children_detail::each(visit, n.as<nodes::BoolOp>().values);
        break;
    case K::NamedExpr: {
        const auto& e = n.as<nodes::NamedExpr>();
        visit(e.target);
        visit(e.value);
        break;
    }
    case K::BinOp: {
        const auto& b = n.as<nodes::BinOp>();
        visit(b.left);
        visit(b.right);
        break;
    }
    case K::UnaryOp:
        visit(n.as<nodes::UnaryOp>().operand);
        break;
    case K::Lambda: {
        const auto& l = n.as<nodes::Lambda>();
        visit(l.args);
        visit(l.body);
        break;
    }
    case K::IfExp: {
        const auto& e = n.as<nodes::IfExp>();
        // The test comes first, as Python evaluates it, although `body if test else orelse` writes
        // it second.
        visit(e.test);
        visit(e.body);
        visit(e.orelse);
        break;
    }
    case K::Dict:
        // Key and value alternate, and both ids are passed on unchecked, so each item has to hold
        // a real key node.
        for (const auto& item : n.as<nodes::Dict>().items) {
            visit(item.key);
            visit(item.value);
        }
        break;
    case K::Set:
    case K::List:
    case K::Tuple:
        children_detail::each(visit, n.as<nodes::Elts>().elts);
        break;
    case K::JoinedStr:
        children_detail::each(visit, n.as<nodes::JoinedStr>().values);
        break;
    case K::Decorators:
        children_detail::each(visit, n.as<nodes::Decorators>().nodes);
        break;
    case K::ListComp:
    case K::SetComp:
    case K::GeneratorExp: {
        const auto& c = n.as<nodes::Comp>();
        // The element precedes the generators, as written, so a traversal in this order meets uses
        // of the loop variables before the targets that bind them.
        visit(c.elt);
        children_detail::each(visit, c.generators);
        break;
    }
    case K::DictComp: {
        const auto& c = n.as<nodes::DictComp>();
        visit(c.key);
        visit(c.value);
        children_detail::each(visit, c.generators);
        break;
    }
    case K::Compare: {
        const auto& c = n.as<nodes::Compare>();
        visit(c.left);
        // Operators are not nodes here: `a < b < c` gives a, b, c.
        for (const auto& e : c.ops)
            visit(e.comparator);
        break;
    }
    case K::Call: {
        const auto& c = n.as<nodes::Call>();
        visit(c.func);
        children_detail::each(visit, c.args);
        children_detail::each(visit, c.keywords);
        break;
    }
    case K::Subscript: {
        const auto& s = n.as<nodes::Subscript>();
        visit(s.value);
        visit(s.slice);
        break;
    }
    case K::Slice: {
        const auto& s = n.as<nodes::Slice>();
        // Absent bounds leave no trace: for `x[::2]` the step is the slice's first and only child.
        children_detail::each(visit, s.lower);
        children_detail::each(visit, s.upper);
        children_detail::each(visit, s.step);
        break;
    }
    case K::Comprehension: {
        const auto& c = n.as<nodes::Comprehension>();
        visit(c.target);
        visit(c.iter);
        children_detail::each(visit, c.ifs);
        break;
    }
    case K::ExceptHandler: {
        const auto& h = n.as<nodes::ExceptHandler>();
        children_detail::each(visit, h.type);
        children_detail::each(visit, h.name);
        children_detail::each(visit, h.body);
        break;
    }
    case K::Keyword:
        visit(n.as<nodes::Keyword>().value);
        break;
    case K::Arguments:
        children_detail::arguments(n.as<nodes::Arguments>(), visit);
        break;
    // The leaves, listed by name so that a kind without children is a stated choice. Anything
    // their records hold has to be read from the node itself.
    case K::Import:
    case K::ImportFrom:
    case K::Global:
    case K::Nonlocal:
    case K::Pass:
    case K::Break:
    case K::Continue:
    case K::MatchSingleton:
    case K::Const:
    case K::Name:
    case K::AssignName:
    case K::DelName:
    case K::DictUnpack:
    case K::EmptyNode:
    case K::Unknown:
        break;
    }
}

// Every node of the tree, children (in that order) before their parent, node 0 last;
// empty for an empty tree.  Made as the reverse of a pre-order that takes the children
// last first, so each node is stacked once.
inline std::vector<NodeId> post_order(const Tree& tree) {
    std::vector<NodeId> order;
    // The walk starts by reading node 0, which an empty tree does not have.
    if (tree.nodes.empty())
        return order;
    order.reserve(tree.nodes.size());
    // Example: 0 has children 1 and 2, and 1 has child 3. Popping gives 0, 2, 1, 3, which reversed
    // is 3, 1, 2, 0. Nodes not reachable from 0 are left out; there is no visited check, so a node
    // with two parents would appear twice and a cycle would never end.
    std::vector<NodeId> stack{0};
    while (!stack.empty()) {
        // Copied before the pop, since the pushes below reuse or reallocate that slot.
        const NodeId id = stack.back();
        stack.pop_back();
        order.push_back(id);
        for_each_child(tree, id, [&](NodeId child) { stack.push_back(child); });
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The node's first child in that order; none for a node without children.
inline std::optional<NodeId> first_child(const Tree& tree, NodeId id) {
    std::optional<NodeId> first;
    // The visitor has no way to stop the walk, so the remaining children are still visited and
    // ignored. The test is on the optional, not on the id's value, so an id of 0 would count as
    // found.
    for_each_child(tree, id, [&](NodeId child) {
        if (!first)
            first = child;
    });
    return first;
}

} // namespace vexorin
