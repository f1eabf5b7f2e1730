/*
 * Decides whether running a piece of code binds a name or leaves the enclosing block, so that a
 * later use can rely on it. One function judges a single statement, another asks it about the
 * children of a node, and a third walks a statement list and hands compound statements to the
 * last, which calls the list walk again for the branches of an `if`. Syntax decides most cases;
 * inference serves constant `if` tests and calls that never return. The `if` rule also writes to
 * the scope record, so calling it has an effect even when the answer is dropped.
 */
#include "pycheckers/variables/exits.h"

#include <cmath>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

bool is_assign_name_of(const ModuleGraph& graph, GNode node, SymId name) {
    return node_lookup::graph_node(graph, node).kind == NodeKind::AssignName &&
           node_name_id(graph, node) == name;
}

bool alias_settles(const Tree& tree, const nodes::Alias& alias, std::string_view text) {
    if (alias.asname && atom_view(tree, *alias.asname) == text)
        return true;
    const std::string_view dotted = atom_view(tree, alias.name);
    // `import os.path` settles `os`, because the character after that prefix is a dot; it does not
    // settle `o`, where that character is `s`.
    return dotted == text ||
           (dotted.size() > text.size() && dotted.starts_with(text) && dotted[text.size()] == '.');
}

bool import_settles(CheckerCtx& ctx, SymId name, const std::vector<nodes::Alias>& aliases,
                    ModId m) {
    const std::string_view text = name_view(ctx.graph, name);
    const Tree& tree = module_tree(ctx.graph, m);
    for (const nodes::Alias& a : aliases)
        if (alias_settles(tree, a, text))
            return true;
    return false;
}

// Python's truth of a constant.
bool const_is_true(const ConstValue& c) {
    struct Truth {
        bool operator()(ConstValue::NoneT) const { return false; }
        bool operator()(ConstValue::NotImplementedT) const { return true; }
        bool operator()(ConstValue::EllipsisT) const { return true; }
        bool operator()(bool b) const { return b; }
        bool operator()(std::int64_t v) const { return v != 0; }
        bool operator()(const ConstValue::BigInt&) const { return true; }
        // NaN is truthy in Python, while 0.0 and -0.0 are both false.
        bool operator()(double v) const { return v != 0.0 || std::isnan(v); }
        bool operator()(const ConstValue::Complex& v) const {
            return v.real != 0.0 || v.imag != 0.0 || std::isnan(v.real) || std::isnan(v.imag);
        }
        bool operator()(const ConstValue::Str& s) const { return !s.utf8.empty(); }
        bool operator()(const ConstValue::StrCodePoints& s) const { return !s.code_points.empty(); }
        bool operator()(const ConstValue::Bytes& b) const { return !b.bytes.empty(); }
    };
    return std::visit(Truth{}, c.data);
}

// True only when inference yields at least one value and each is a constant that Python takes as
// false. No values, or one without a constant, leaves the test undecided and gives false.
bool test_always_false(CheckerCtx& ctx, GNode test) {
    const Node& t = node_lookup::graph_node(ctx.graph, test);
    // `if (x := 0):` is judged by the 0 on the right of the walrus.
    if (t.kind == NodeKind::NamedExpr)
        test = {test.m, t.as<nodes::NamedExpr>().value};
    const AllValues inferred = infer_all_values_cached(ctx.graph, ctx.cache, test);
    const ValueList& values = *inferred.values;
    if (values.empty())
        return false;
    for (const Value& v : values) {
        std::optional<ConstValue> c = value_constant(ctx.graph, v);
        if (!c || const_is_true(*c))
            return false;
    }
    return true;
}

bool every_case_settles(CheckerCtx& ctx, SymId name, GNode match) {
    const NodeList cases = node_lookup::graph_node(ctx.graph, match).as<nodes::Match>().cases;
    for (NodeId c : cases)
        if (!block_settles_name(ctx, name, {match.m, c}))
            return false;
    return true;
}

// Keep this in step with the switch in compound_statement_settles_name: statements_settle_name
// asks that function only about the kinds listed here, so a kind handled there but absent here
// would go unexamined.
bool is_compound(NodeKind k) {
    switch (k) {
    case NodeKind::For:
    case NodeKind::AsyncFor:
    case NodeKind::While:
    case NodeKind::If:
    case NodeKind::With:
    case NodeKind::AsyncWith:
    case NodeKind::Match:
    case NodeKind::Try:
        return true;
    default:
        return false;
    }
}

} // namespace

// Looks at the statement itself and not into its nested blocks, except for `if`. A `break` does
// not count as an exit here; compound_statement_settles_name searches for it under an `if`.
bool statement_settles_name(CheckerCtx& ctx, SymId name, GNode s) {
    const ModuleGraph& graph = ctx.graph;
    const Node& node = node_lookup::graph_node(graph, s);
    switch (node.kind) {
    case NodeKind::Return:
    case NodeKind::Raise:
    case NodeKind::Assert:
    case NodeKind::Continue:
        return true;
    case NodeKind::AnnAssign: {
        const auto& a = node.as<nodes::AnnAssign>();
        // A bare annotation such as `x: int` binds nothing, so a value is required.
        return a.value && is_assign_name_of(graph, {s.m, a.target}, name);
    }
    case NodeKind::Expr: {
        const GNode value{s.m, node.as<nodes::Value>().value};
        const Node& call = node_lookup::graph_node(graph, value);
        if (call.kind != NodeKind::Call)
            return false;
        const GNode func{s.m, call.as<nodes::Call>().func};
        const Node& f = node_lookup::graph_node(graph, func);
        if (f.kind == NodeKind::Name &&
            atom_view(module_tree(graph, s.m), f.as<nodes::Name>().name) == "assert_never")
            return true;
        return is_never_returning_call(ctx.graph, ctx.cache, value);
    }
    case NodeKind::Assign:
        // For `a, *b = xs` the leaves are `a` and `*b`; the star is unwrapped so that `b` is
        // recognized as bound.
        for (NodeId t : node.as<nodes::Assign>().targets)
            for (GNode leaf : flatten_sequence_elements(graph, {s.m, t})) {
                const Node& l = node_lookup::graph_node(graph, leaf);
                if (l.kind == NodeKind::Starred)
                    leaf = {leaf.m, l.as<nodes::Starred>().value};
                if (is_assign_name_of(graph, leaf, name))
                    return true;
            }
        return false;
    case NodeKind::If:
        // Only walrus targets count here, at whatever depth they sit below the `if`; plain
        // assignments in its branches are weighed by the callers.
        return find_descendant(graph, s,
                               [&](GNode d) {
                                   const Node& w = node_lookup::graph_node(graph, d);
                                   return w.kind == NodeKind::NamedExpr &&
                                          is_assign_name_of(
                                              graph, {d.m, w.as<nodes::NamedExpr>().target}, name);
                               })
            .has_value();
    case NodeKind::Import:
        return import_settles(ctx, name, node.as<nodes::Import>().names, s.m);
    case NodeKind::ImportFrom:
        return import_settles(ctx, name, node.as<nodes::ImportFrom>().names, s.m);
    case NodeKind::With:
    case NodeKind::AsyncWith:
        for (const nodes::WithItem& item : node.as<nodes::With>().items)
            if (item.optional_vars && is_assign_name_of(graph, {s.m, *item.optional_vars}, name))
                return true;
        return false;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return atom_sym(graph, s.m, node.as<nodes::FunctionDef>().name) == name;
    case NodeKind::ClassDef:
        return atom_sym(graph, s.m, node.as<nodes::ClassDef>().name) == name;
    case NodeKind::ExceptHandler: {
        const auto& h = node.as<nodes::ExceptHandler>();
        return h.name && is_assign_name_of(graph, {s.m, *h.name}, name);
    }
    default:
        return false;
    }
}

// One settling child is enough, whichever part of the node it comes from: the body and the `else`
// of a loop are read as one list.
bool block_settles_name(CheckerCtx& ctx, SymId name, GNode n) {
    const ChildIds children = node_child_ids(module_tree(ctx.graph, n.m), n.n);
    for (NodeId c : children) {
        const GNode child{n.m, c};
        if (statement_settles_name(ctx, name, child))
            return true;
        const NodeKind k = node_lookup::graph_node(ctx.graph, child).kind;
        if (k == NodeKind::If || k == NodeKind::With || k == NodeKind::AsyncWith) {
            for (NodeId g : node_child_ids(module_tree(ctx.graph, n.m), c))
                if (statement_settles_name(ctx, name, {n.m, g}))
                    return true;
        } else if (k == NodeKind::Try) {
            if (node_lookup::graph_node(ctx.graph, child).as<nodes::Try>().finalbody.empty() &&
                block_settles_name(ctx, name, child))
                return true;
        } else if (k == NodeKind::Match) {
            // A `match` ends the scan with its own answer; children after it are not consulted.
            return every_case_settles(ctx, name, child);
        }
    }
    return false;
}

// Stops at the first settling statement, so the record gets no updates from compound statements
// after it.
bool statements_settle_name(ScopeRecord& record, CheckerCtx& ctx, SymId name, ModId m,
                            std::span<const NodeId> statements) {
    for (NodeId s : statements) {
        const GNode stmt{m, s};
        if (statement_settles_name(ctx, name, stmt))
            return true;
        if (is_compound(node_lookup::graph_node(ctx.graph, stmt).kind) &&
            compound_statement_settles_name(record, ctx, name, stmt))
            return true;
    }
    return false;
}

bool compound_statement_settles_name(ScopeRecord& record, CheckerCtx& ctx, SymId name, GNode n) {
    const Node& node = node_lookup::graph_node(ctx.graph, n);
    switch (node.kind) {
    case NodeKind::For:
    case NodeKind::AsyncFor:
    case NodeKind::While:
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return block_settles_name(ctx, name, n);
    case NodeKind::Match:
        return every_case_settles(ctx, name, n);
    case NodeKind::Try: {
        if (block_settles_name(ctx, name, n))
            return true;
        const NodeList handlers = node.as<nodes::Try>().handlers;
        for (NodeId h : handlers)
            if (!block_settles_name(ctx, name, {n.m, h}))
                return false;
        return true;
    }
    case NodeKind::If: {
        // A `break` at any depth below the `if` is accepted as leaving the block, and returning
        // here also skips the updates of the record.
        if (find_descendant(ctx.graph, n, [&](GNode d) {
                return node_lookup::graph_node(ctx.graph, d).kind == NodeKind::Break;
            }))
            return true;
        if (statement_settles_name(ctx, name, n))
            return true;
        const nodes::Branch branch = node_lookup::graph_node(ctx.graph, n).as<nodes::Branch>();
        // The body under a test like `if False:` does not run, so only the `else` part can settle
        // the name.
        if (test_always_false(ctx, {n.m, branch.test})) {
            record.false_test_names.insert(name);
            return statements_settle_name(record, ctx, name, n.m, branch.orelse);
        }
        // Both branches are walked before the results are joined: each walk can update the record
        // through nested `if` statements, and `&&` between the calls would skip the second walk.
        const bool body = statements_settle_name(record, ctx, name, n.m, branch.body);
        const bool orelse = statements_settle_name(record, ctx, name, n.m, branch.orelse);
        // With `if a: x = 1` and no `else`, body is true and orelse false, so `x` is recorded. An
        // `elif` is an `if` inside orelse and writes first; the outer `if` then has the last word,
        // so `if a: pass` followed by `elif b: x = 1` ends with `x` erased.
        if (body != orelse)
            record.one_branch_names.insert(name);
        else
            record.one_branch_names.erase(name);
        return body && orelse;
    }
    default:
        return false;
    }
}

} // namespace vexorin
