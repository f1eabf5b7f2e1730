/*
 * Collects what the enclosing `if` statements and conditional expressions say about a use of a
 * name or attribute chain, and judges values against it. The climb goes from the use towards its
 * scope, and each test on the way is read by matching its subject with the use structurally. Each
 * constraint is a kind with a negation flag, set from both the form of the test and the branch
 * that holds the use. Doubt lets a value through.
 */
#include "pyinfer/infer/constraint.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool is_none_const(const ModuleGraph& graph, GNode g) {
    const Node& node = node_lookup::graph_node(graph, g);
    return node.kind == K::Const && node.as<nodes::Const>().value.tag() == ConstTag::None;
}

} // namespace

std::vector<ConstraintEntry> name_constraints(const ModuleGraph& graph, GNode use, GNode scope) {
    std::vector<ConstraintEntry> out;
    node_lookup::LocalClimb up(graph, use);
    // `c` is the child just left and `p` its parent, so the field that holds `c` tells which
    // branch the use is in. The climb also ends when there is no parent left.
    for (GNode c = use; c != scope;) {
        GNode p = c;
        if (!up.step_up(p))
            break;
        const Node& test_owner = up.node(p);
        const NodeKind kind = test_owner.kind;
        // The field lookup takes the child's id within the parent's module, so both must be in the
        // same one.
        if ((kind == K::If || kind == K::IfExp) && p.m == c.m) {
            auto field = child_field_name(graph, p, c.n);
            if (field == "body" || field == "orelse") {
                const NodeId test = kind == K::If ? test_owner.as<nodes::Branch>().test
                                                  : test_owner.as<nodes::IfExp>().test;
                // For a use in the `elif` body of `if x is None: ... elif y: ...`, the inner test
                // adds nothing and the outer one, seen from `orelse`, excludes None.
                auto found = constraint_from_test(graph, use, {p.m, test}, field == "orelse");
                if (!found.empty())
                    out.push_back({p, std::move(found)});
            }
        }
        c = p;
    }
    return out;
}

Rc<ConstraintList> name_constraint_list(const ModuleGraph& graph, GNode use, GNode scope) {
    ConstraintList entries = name_constraints(graph, use, scope);
    if (entries.empty())
        return {};
    return make_rc<ConstraintList>(std::move(entries));
}

std::vector<Constraint> constraint_from_test(const ModuleGraph& graph, GNode use, GNode test,
                                             bool negate) {
    std::vector<Constraint> out;
    const Node& node = node_lookup::graph_node(graph, test);
    if (node.kind == K::Compare) {
        const auto& cmp = node.as<nodes::Compare>();
        // Only a single link with None on the right counts. In the body `x is None` gives a plain
        // IsNone and `x is not None` a negated one; in `orelse` both flags flip.
        if (cmp.ops.size() == 1 && is_identity(cmp.ops[0].op) &&
            same_constraint_subject(graph, {test.m, cmp.left}, use) &&
            is_none_const(graph, {test.m, cmp.ops[0].comparator}))
            out.push_back(
                {ConstraintKind::IsNone, cmp.ops[0].op == CmpOpKind::Is ? negate : !negate});
    }
    if (same_constraint_subject(graph, test, use)) {
        out.push_back({ConstraintKind::Truthy, negate});
    } else if (node.kind == K::UnaryOp) {
        const auto& op = node.as<nodes::UnaryOp>();
        // `not x` in the body demands a false value, hence the flipped flag; in `orelse` the two
        // negations cancel.
        if (op.op == UnaryOpKind::Not && same_constraint_subject(graph, {test.m, op.operand}, use))
            out.push_back({ConstraintKind::Truthy, !negate});
    }
    return out;
}

// The two nodes may belong to different modules, so each name is resolved through its own module's
// atoms. An attribute chain matches from its last name inwards: `a.b` compares `b`, then recurses
// to `a`. A chain containing a call, such as `f().x`, doesn't match even itself.
bool same_constraint_subject(const ModuleGraph& graph, GNode a, GNode b) {
    const Node& na = node_lookup::graph_node(graph, a);
    const Node& nb = node_lookup::graph_node(graph, b);
    if (na.kind != nb.kind)
        return false;
    switch (na.kind) {
    case K::Name:
        return atom_sym(graph, a.m, na.as<nodes::Name>().name) ==
               atom_sym(graph, b.m, nb.as<nodes::Name>().name);
    case K::Attribute: {
        const auto& x = na.as<nodes::Attribute>();
        const auto& y = nb.as<nodes::Attribute>();
        return atom_sym(graph, a.m, x.attrname) == atom_sym(graph, b.m, y.attrname) &&
               same_constraint_subject(graph, {a.m, x.value}, {b.m, y.value});
    }
    case K::Const:
        return const_values_equal(na.as<nodes::Const>().value, nb.as<nodes::Const>().value);
    default:
        return false;
    }
}

bool const_values_equal(const ConstValue& a, const ConstValue& b) {
    // The payload's own equality: same alternative, equal contents, doubles by value.
    return a == b;
}

bool constraint_satisfied_by(ModuleGraph& graph, Constraint k, const Value& v) {
    if (v.is_uninferable())
        return true;
    if (k.kind == ConstraintKind::Truthy) {
        // The truth is worked out in a new context, so the constraints and lookup state of the
        // caller don't affect it.
        const TruthValue t = truth_value_of(graph, v, new_inference_context(graph));
        if (t == TruthValue::Unknown)
            return true;
        // The value 0 fails a plain Truthy and passes a negated one.
        return (t == TruthValue::True) != k.negated;
    }
    // A value without a constant counts as not None: it passes `is not None` and is dropped by `is
    // None`.
    const ConstValue* c = value_constant_ptr(graph, v);
    const bool is_none = c && c->tag() == ConstTag::None;
    return is_none != k.negated;
}

} // namespace vexorin
