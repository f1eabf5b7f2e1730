/*
 * Looks for statement shapes that have a shorter or clearer Python form, and for a StopIteration
 * raised in a generator or a local name that reuses an argument's name. Each check narrows by node
 * kind and returns silently at the first mismatch; where inference is needed, it runs after the
 * tests of shape have passed. Names and constants are compared by identifier or value through
 * shared helpers, not by meaning. Apart from the swap check, which records reported statements in
 * RefactoringState, the checks keep nothing between calls.
 */
#include "pycheckers/refactoring/stmts.h"

#include <algorithm>
#include <optional>

#include "pyast/utf8.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/name_rules.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/refactoring/queries.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using tree_terms::is_function_kind;

const Node& node_at(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_node(graph, {m, n});
}

// Reads a Name payload, so the node must be a Name or an AssignName. The result is a view; callers
// that keep the text build a string from it.
std::string_view identifier(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    return atom_view(tree, tree.node(n).as<nodes::Name>().name);
}

// The value of a one-statement block's Return (with a value) or Assign.
struct BranchValue {
    // Return or Assign; check_simplifiable_if compares it so that a return is never paired with an
    // assignment.
    NodeKind kind;
    NodeId value;
};
std::optional<BranchValue> single_branch_value(const ModuleGraph& graph, ModId m,
                                               std::span<const NodeId> block) {
    // A missing else is an empty block and gives none here, as does any block of two or more
    // statements.
    if (block.size() != 1)
        return std::nullopt;
    const Node& s = node_at(graph, m, block.front());
    if (s.kind == NodeKind::Return) {
        const OptNodeId v = s.as<nodes::OptValue>().value;
        // A bare `return` has no value to compare.
        if (!v)
            return std::nullopt;
        return BranchValue{s.kind, *v};
    }
    if (s.kind == NodeKind::Assign)
        return BranchValue{s.kind, s.as<nodes::Assign>().value};
    return std::nullopt;
}

// The single value of the node where every inferred value is of one kind and no two
// constants differ.
std::optional<Value> single_value_same_constants(ModuleGraph& graph, GNode node) {
    // Uses a fresh inference context and asks for all values, since one value alone could not show
    // that another path gives a different one.
    InferredValues r = infer_all_values(graph, node, new_inference_context(graph));
    if (is_raised(r.outcome) || r.values.empty())
        return std::nullopt;
    const Value& first = r.values.front();
    const std::optional<ConstValue> first_const = value_constant(graph, first);
    for (const Value& v : r.values) {
        if (v.kind() != first.kind())
            return std::nullopt;
        // Constants are compared only when the first value has one. A name inferred as 1 and 2
        // gives none; one inferred as 1 and 1 gives the first.
        if (first_const && value_constant(graph, v) != first_const)
            return std::nullopt;
    }
    return first;
}

// A dict arrives either as a reference to a Dict node or as a value of kind Dict. A failed
// inference counts as not a dict.
bool is_dict_value(CheckerCtx& ctx, GNode node) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, node);
    if (v && v->kind() == ValueKind::NodeRef &&
        graph_node(ctx.graph, v->node()).kind == NodeKind::Dict)
        return true;
    return v && v->kind() == ValueKind::Dict;
}

} // namespace

// Big integers, NotImplemented and strings held as code points are handled here; the rest goes to
// format_const with an empty format, and a constant it cannot format becomes empty text.
std::string const_plain_text(const ConstValue& value) {
    if (const auto* big = std::get_if<ConstValue::BigInt>(&value.data))
        return big->digits;
    if (std::holds_alternative<ConstValue::NotImplementedT>(value.data))
        return "NotImplemented";
    if (const auto* cps = std::get_if<ConstValue::StrCodePoints>(&value.data)) {
        std::string out;
        // Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF have no UTF-8 encoding and are
        // dropped: the code points 0x41, 0xD800, 0x42 give `AB`.
        for (std::uint32_t cp : cps->code_points)
            if (cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF))
                append_utf8(out, static_cast<char32_t>(cp));
        return out;
    }
    return format_const(value, "").value_or(std::string());
}

// An assignment target is an AssignName, not a Name, so it takes the source text path.
// check_min_max_if relies on both paths giving the same text for the same plain variable.
std::string simple_node_text(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind == NodeKind::Name)
        return std::string(identifier(graph, node.m, node.n));
    if (n.kind == NodeKind::Const)
        return const_plain_text(n.as<nodes::Const>().value);
    return node_source_text(graph, node);
}

bool same_name_or_constant(const ModuleGraph& graph, GNode a, GNode b) {
    const Node& x = graph_node(graph, a);
    const Node& y = graph_node(graph, b);
    // The kinds must agree, so a Name never equals an AssignName of the same identifier. Callers
    // compare loads with loads and targets with targets.
    if (x.kind != y.kind)
        return false;
    if (x.kind == NodeKind::Name || x.kind == NodeKind::AssignName)
        return identifier(graph, a.m, a.n) == identifier(graph, b.m, b.n);
    // Anything but names and constants is unequal, so `self.d` does not match even another
    // `self.d`.
    if (x.kind != NodeKind::Const)
        return false;
    // Same kind and payload; floats by value, so a NaN never equals itself.
    return x.as<nodes::Const>().value == y.as<nodes::Const>().value;
}

// Three-way answer: 1 for True, 0 for False, 2 for everything else. The integers 1 and 0 also give
// 2, because only a stored bool matches.
int const_bool_value(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != NodeKind::Const)
        return 2;
    const bool* b = std::get_if<bool>(&n.as<nodes::Const>().value.data);
    return b ? (*b ? 1 : 0) : 2;
}

// The node must be an Assign. Targets that are not plain names are left out, so `a = b.c = x`
// gives just `a`.
std::vector<std::string> assign_target_names(const ModuleGraph& graph, GNode assign) {
    std::vector<std::string> names;
    for (NodeId t : graph_node(graph, assign).as<nodes::Assign>().targets)
        if (node_at(graph, assign.m, t).kind == NodeKind::AssignName)
            names.emplace_back(identifier(graph, assign.m, t));
    return names;
}

// Both branches must be a single return with a value, or both a single assignment. `if t: return
// True` with `else: return False` gives first 1 and second 0 and is reported.
void check_simplifiable_if(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& branch = node_at(ctx.graph, m, n).as<nodes::Branch>();
    std::optional<BranchValue> body = single_branch_value(ctx.graph, m, branch.body);
    std::optional<BranchValue> other = single_branch_value(ctx.graph, m, branch.orelse);
    if (!body || !other || body->kind != other->kind)
        return;
    std::string_view reduction = "'return bool(test)'";
    if (body->kind == NodeKind::Assign) {
        std::vector<std::string> a = assign_target_names(ctx.graph, {m, branch.body.front()});
        std::vector<std::string> b = assign_target_names(ctx.graph, {m, branch.orelse.front()});
        // Sorting makes the order of chained targets irrelevant: `a = b = True` matches `b = a =
        // False`.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        // Two assignments without plain name targets would give equal empty lists, so emptiness is
        // tested as well as inequality.
        if (a.empty() || b.empty() || a != b)
            return;
        reduction = "'var = bool(test)'";
    }
    const int first = const_bool_value(ctx.graph, {m, body->value});
    const int second = const_bool_value(ctx.graph, {m, other->value});
    // The if branch must hold True, and the else branch must hold a bool literal.
    if (first == 1 && second != 2)
        report(ctx, msg::simplifiable_if_statement, {m, n}, Where::Reported, {reduction});
}

// Matches an if on `k` and `d` whose whole body is `v = d[k]`, which `d.get(k)` can express.
// Operands are matched by same_name_or_constant, so `d` must be a plain name and the key a name or
// a constant.
void check_consider_using_get(CheckerCtx& ctx, ModId m, NodeId n) {
    const nodes::Branch branch = node_at(ctx.graph, m, n).as<nodes::Branch>();
    const Node& test = node_at(ctx.graph, m, branch.test);
    if (test.kind != NodeKind::Compare || branch.body.size() != 1)
        return;
    const auto& cmp = test.as<nodes::Compare>();
    if (cmp.ops.empty())
        return;
    // The first comparator is taken as the container and the left operand as the key.
    const NodeId comparator = cmp.ops.front().comparator, left = cmp.left;
    const Node& stmt = node_at(ctx.graph, m, branch.body.front());
    if (stmt.kind != NodeKind::Assign)
        return;
    const auto& assign = stmt.as<nodes::Assign>();
    if (assign.targets.size() != 1 ||
        node_at(ctx.graph, m, assign.targets.front()).kind != NodeKind::AssignName)
        return;
    const NodeId target = assign.targets.front();
    const Node& value = node_at(ctx.graph, m, assign.value);
    if (value.kind != NodeKind::Subscript)
        return;
    const auto& sub = value.as<nodes::Subscript>();
    // The subscripted object must equal the comparator and the index must equal the left operand:
    // for `if k in d: v = d[k]`, that pairs d with d and k with k.
    if (!same_name_or_constant(ctx.graph, {m, sub.value}, {m, comparator}) ||
        !same_name_or_constant(ctx.graph, {m, sub.slice}, {m, left}))
        return;
    // Inference is left until the shape has matched, and keeps out other containers that support
    // the same syntax, such as lists.
    if (!is_dict_value(ctx, {m, comparator}))
        return;
    // Without an else, the body alone is enough to report.
    if (branch.orelse.empty()) {
        report(ctx, msg::consider_using_get, {m, n}, Where::Reported);
        return;
    }
    if (branch.orelse.size() != 1)
        return;
    const Node& other = node_at(ctx.graph, m, branch.orelse.front());
    if (other.kind != NodeKind::Assign || other.as<nodes::Assign>().targets.empty())
        return;
    // An else must be one assignment whose first target is the same name, since a single `get`
    // with a default can only fill one variable.
    if (same_name_or_constant(ctx.graph, {m, other.as<nodes::Assign>().targets.front()},
                              {m, target}))
        report(ctx, msg::consider_using_get, {m, n}, Where::Reported);
}

// Finds `if x < y: x = y` and its variants by comparing the texts of the target, the assigned
// value and both operands. An else or a second body statement stops the check, because one min or
// max call could not stand in for them.
void check_min_max_if(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& branch = node_at(ctx.graph, m, n).as<nodes::Branch>();
    if (!branch.orelse.empty() || branch.body.size() != 1)
        return;
    const Node& test = node_at(ctx.graph, m, branch.test);
    if (test.kind != NodeKind::Compare)
        return;
    const auto& cmp = test.as<nodes::Compare>();
    // A chained test such as `a < b < c` has two operators and is skipped, as is a test whose left
    // side is a subscript.
    if (cmp.ops.size() != 1 || node_at(ctx.graph, m, cmp.left).kind == NodeKind::Subscript)
        return;
    const Node& stmt = node_at(ctx.graph, m, branch.body.front());
    if (stmt.kind != NodeKind::Assign)
        return;
    const auto& assign = stmt.as<nodes::Assign>();
    if (assign.targets.size() != 1)
        return;
    const NodeId target = assign.targets.front();
    const NodeKind tk = node_at(ctx.graph, m, target).kind;
    if (tk != NodeKind::AssignName && tk != NodeKind::AssignAttr)
        return;
    const std::string t = simple_node_text(ctx.graph, {m, target});
    const std::string v = simple_node_text(ctx.graph, {m, assign.value});
    const std::string l = simple_node_text(ctx.graph, {m, cmp.left});
    const std::string r = simple_node_text(ctx.graph, {m, cmp.ops.front().comparator});
    // A local copy, because the operator may be turned round below before the choice between min
    // and max.
    CmpOpKind op = cmp.ops.front().op;
    // With the target on the right the test reads the other way round; the negated
    // operator falls in the same min/max class as the mirrored one.
    if (r == t && l != t)
        op = negated(op);
    else if (l != t)
        return;
    // The assigned value must be one of the compared operands; otherwise the if does more than
    // pick the larger or smaller.
    if (v != r && v != l)
        return;
    MsgIndex msgid;
    std::string_view builtin;
    // A target below the other operand is raised to it, which is max: `if x < 10: x = 10` gives `x
    // = max(x, 10)`. In `if 10 > x: x = 10` the target is on the right, so Gt is negated to LtE
    // and reaches the same branch.
    if (op == CmpOpKind::Lt || op == CmpOpKind::LtE) {
        msgid = msg::consider_using_max_builtin;
        builtin = " = max(";
    } else if (op == CmpOpKind::Gt || op == CmpOpKind::GtE) {
        msgid = msg::consider_using_min_builtin;
        builtin = " = min(";
    } else {
        // Equality, identity and membership tests pick neither a minimum nor a maximum, so nothing
        // is reported.
        return;
    }
    const std::string shown = node_source_text(ctx.graph, {m, target});
    const std::string suggestion = shown + std::string(builtin) + shown + ", " + v + ")";
    report(ctx, msgid, {m, n}, Where::Reported, {suggestion});
}

// Both arms must be bool literals and must differ. `True if x else False` suggests `bool(test)`,
// `True if a < b else False` suggests plain `test`, and `False if x else True` suggests `not
// test`.
void check_simplifiable_ifexp(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& e = node_at(ctx.graph, m, n).as<nodes::IfExp>();
    const int body = const_bool_value(ctx.graph, {m, e.body});
    const int other = const_bool_value(ctx.graph, {m, e.orelse});
    if (body == 2 || other == 2 || body == other)
        return;
    // A comparison is treated as already giving a bool, so the suggestion for it leaves out the
    // `bool` call.
    const bool compare = node_at(ctx.graph, m, e.test).kind == NodeKind::Compare;
    std::string_view arg =
        body == 1 ? (compare ? "'test'" : "'bool(test)'") : std::string_view("'not test'");
    report(ctx, msg::simplifiable_if_expression, {m, n}, Where::Reported, {arg});
}

// Python turns a StopIteration that escapes a generator's body into a RuntimeError, so such a
// raise does not end the iteration. The check therefore applies only inside generator functions,
// and only where the exception is not handled around the raise.
void check_raise_stopiteration(CheckerCtx& ctx, ModId m, NodeId n) {
    const GNode frame = frame_of_node(ctx.graph, m, n);
    if (!is_function_kind(graph_node(ctx.graph, frame).kind) ||
        !function_is_generator(ctx.graph, frame))
        return;
    if (is_exception_handled(ctx.graph, ctx.cache, {m, n}, "StopIteration"))
        return;
    const OptNodeId exc = node_at(ctx.graph, m, n).as<nodes::Raise>().exc;
    // A bare `raise` names no exception to infer.
    if (!exc)
        return;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, *exc});
    if (!v)
        return;
    const ValueKind k = v->kind();
    const bool instance = k == ValueKind::Instance || k == ValueKind::ExceptionInstance;
    // `raise StopIteration` infers to the class and `raise StopIteration()` to an instance; both
    // forms are accepted, and other values stop here, before a class order is asked for.
    const bool cls =
        k == ValueKind::NodeRef && graph_node(ctx.graph, v->node()).kind == NodeKind::ClassDef;
    if (!instance && !cls)
        return;
    MroResult mro = compute_mro(ctx.graph, v->node(), ContextRef{}, 0);
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    // The result may hold something other than an order, when none could be computed; the raise is
    // then left alone.
    if (!order)
        return;
    // Walking the whole order also catches subclasses: with `class Done(StopIteration)`, `raise
    // Done()` is reported. The return after the first match limits this to one message.
    for (GNode c : *order)
        if (node_qualified_name_is(ctx.graph, c, "builtins.StopIteration")) {
            report(ctx, msg::stop_iteration_return, {m, n}, Where::Reported);
            return;
        }
}

// Matches `for x in xs: yield x`, which `yield from xs` can replace. The climb goes from the yield
// to its Expr statement to the For, and the message is placed on the loop rather than on the
// yield.
void check_yield_in_for(CheckerCtx& ctx, ModId m, NodeId n) {
    const OptNodeId value = node_at(ctx.graph, m, n).as<nodes::OptValue>().value;
    if (!value || node_at(ctx.graph, m, *value).kind != NodeKind::Name)
        return;
    const std::string name(identifier(ctx.graph, m, *value));
    std::optional<GNode> expr = node_parent(ctx.graph, {m, n});
    // The parent must be an expression statement: in `y = yield x` the sent value is used, so the
    // yield is not a plain forwarding one.
    if (!expr || graph_node(ctx.graph, *expr).kind != NodeKind::Expr)
        return;
    std::optional<GNode> loop = node_parent(ctx.graph, *expr);
    if (!loop || graph_node(ctx.graph, *loop).kind != NodeKind::For)
        return;
    const auto& f = graph_node(ctx.graph, *loop).as<nodes::For>();
    if (f.body.size() != 1)
        return;
    const Node& target = node_at(ctx.graph, loop->m, f.target);
    // The loop target must be a plain name equal to the yielded one; `for a, b in xs: yield a`
    // changes the items and is skipped.
    if (target.kind != NodeKind::AssignName || identifier(ctx.graph, loop->m, f.target) != name)
        return;
    // `yield from` is a syntax error inside an async function, so no such suggestion may be made
    // there.
    if (graph_node(ctx.graph, frame_of_node(ctx.graph, m, n)).kind == NodeKind::AsyncFunctionDef)
        return;
    report(ctx, msg::use_yield_from, *loop, Where::Reported);
}

namespace {

// Gives the one variable a loop step appends: a plain name, or the name in an f-string with
// exactly one replacement field. `f"{x}, "` gives `x`, while `f"{x}{y}"` and `f"{x.y}"` give none.
std::optional<std::string> name_to_concatenate(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = node_at(graph, m, n);
    if (node.kind == NodeKind::Name)
        return std::string(identifier(graph, m, n));
    if (node.kind != NodeKind::JoinedStr)
        return std::nullopt;
    std::optional<NodeId> only;
    for (NodeId part : node.as<nodes::JoinedStr>().values) {
        // Literal text around the field is ignored; it would become part of the separator.
        if (node_at(graph, m, part).kind != NodeKind::FormattedValue)
            continue;
        if (only)
            return std::nullopt;
        only = part;
    }
    // An f-string without any field appends the same text each time and has no name to give.
    if (!only)
        return std::nullopt;
    const NodeId inner = node_at(graph, m, *only).as<nodes::FormattedValue>().value;
    if (node_at(graph, m, inner).kind != NodeKind::Name)
        return std::nullopt;
    return std::string(identifier(graph, m, inner));
}

} // namespace

// Matches a string set just before a loop whose only statement appends the loop variable, such as
// `out = "ids: "` followed by `for s in parts: out += s`. The message goes on the `+=` statement.
void check_consider_using_join(CheckerCtx& ctx, ModId m, NodeId n) {
    std::optional<GNode> loop = node_parent(ctx.graph, {m, n});
    // The code below reads the loop's target with `m`, so the loop must belong to the same module.
    if (!loop || loop->m != m || graph_node(ctx.graph, *loop).kind != NodeKind::For)
        return;
    const auto& f = graph_node(ctx.graph, *loop).as<nodes::For>();
    if (f.body.size() != 1)
        return;
    // Only the statement directly before the loop is considered; an initialisation further up is
    // not searched for.
    std::optional<GNode> before = previous_sibling_statement(ctx.graph, *loop);
    if (!before || graph_node(ctx.graph, *before).kind != NodeKind::Assign)
        return;
    const auto& aug = node_at(ctx.graph, m, n).as<nodes::AugAssign>();
    if (aug.op != BinOpKind::Add || node_at(ctx.graph, m, aug.target).kind != NodeKind::AssignName)
        return;
    const std::vector<std::string> names = assign_target_names(ctx.graph, *before);
    // Any plain target of the assignment may be the accumulator, so `a = out = "x"` also
    // qualifies.
    if (std::find(names.begin(), names.end(), identifier(ctx.graph, m, aug.target)) == names.end())
        return;
    const Node& init = graph_node(
        ctx.graph, {before->m, graph_node(ctx.graph, *before).as<nodes::Assign>().value});
    if (init.kind != NodeKind::Const)
        return;
    const ConstValue::Data& d = init.as<nodes::Const>().value.data;
    // A string constant is stored in one of two forms, and both must be accepted. Numbers stop
    // here, which keeps ordinary sums from being reported.
    if (!std::holds_alternative<ConstValue::Str>(d) &&
        !std::holds_alternative<ConstValue::StrCodePoints>(d))
        return;
    std::optional<std::string> name = name_to_concatenate(ctx.graph, m, aug.value);
    // What is appended must be the loop variable itself, since join works on the items as the
    // iterable gives them.
    if (!name || node_at(ctx.graph, m, f.target).kind != NodeKind::AssignName ||
        identifier(ctx.graph, m, f.target) != *name)
        return;
    report(ctx, msg::consider_using_join, {m, n}, Where::Reported);
}

void check_redefined_argument_from_local(CheckerCtx& ctx, ModId m, NodeId n) {
    if (node_at(ctx.graph, m, n).kind != NodeKind::AssignName)
        return;
    const std::string name(identifier(ctx.graph, m, n));
    if (is_dummy_variable_name(name) || node_lineno(ctx.graph, {m, n}) == 0)
        return;
    const GNode scope = node_scope(ctx.graph, {m, n});
    // Module and class scopes have no arguments node, so the FunctionDef payload may be read only
    // after this test.
    if (!is_function_kind(graph_node(ctx.graph, scope).kind))
        return;
    const NodeId args = graph_node(ctx.graph, scope).as<nodes::FunctionDef>().args;
    const Tree& tree = module_tree(ctx.graph, scope.m);
    std::size_t matches = 0;
    walk_subtree(tree, args, [&](NodeId at) {
        const Node& node = tree.node(at);
        // A lambda in a default value has parameters of its own, which are not arguments of this
        // function, so its subtree is skipped.
        if (node.kind == NodeKind::Lambda)
            return WalkStep::Skip;
        if (node.kind == NodeKind::AssignName &&
            atom_view(tree, node.as<nodes::Name>().name) == name)
            ++matches;
        return WalkStep::Descend;
    });
    // One message is emitted for each match found under the arguments node, and none when the
    // count is zero.
    for (std::size_t i = 0; i < matches; ++i)
        report(ctx, msg::redefined_argument_from_local, {m, n}, Where::Reported, {name});
}

namespace {

// The target and value names of an Assign `name = other_name`.
std::optional<std::pair<std::string, std::string>> simple_assignment(const ModuleGraph& graph,
                                                                     GNode s) {
    const Node& node = graph_node(graph, s);
    if (node.kind != NodeKind::Assign)
        return std::nullopt;
    const auto& a = node.as<nodes::Assign>();
    // Chained targets, tuple targets and computed values are all refused, so only a plain copy
    // between two names remains.
    if (a.targets.size() != 1 ||
        node_at(graph, s.m, a.targets.front()).kind != NodeKind::AssignName ||
        node_at(graph, s.m, a.value).kind != NodeKind::Name)
        return std::nullopt;
    return std::pair{std::string(identifier(graph, s.m, a.targets.front())),
                     std::string(identifier(graph, s.m, a.value))};
}

// Looks at this statement and the two that follow it in the same block. Fewer than two following
// statements means no swap.
void check_swap(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    const GNode first{m, n};
    std::optional<GNode> second = next_sibling_statement(ctx.graph, first);
    if (!second)
        return;
    std::optional<GNode> third = next_sibling_statement(ctx.graph, *second);
    if (!third)
        return;
    auto a = simple_assignment(ctx.graph, first);
    auto b = simple_assignment(ctx.graph, *second);
    auto c = simple_assignment(ctx.graph, *third);
    if (!a || !b || !c)
        return;
    auto& seen = state.swap_reported_statements;
    // Overlapping windows can both look like swaps. In `t = a`, `a = b`, `b = t`, `t = a` the last
    // three lines also form a cycle, so the statements of a reported swap are remembered and the
    // second window is dropped.
    if (seen.contains(first) || seen.contains(*second) || seen.contains(*third))
        return;
    // Each value must be overwritten only after it was copied. For `t = a`, `a = b`, `b = t` the
    // pairs are (t, a), (a, b), (b, t): t matches t, a matches a, and b matches b.
    if (a->first == c->second && b->first == a->second && c->first == b->second) {
        seen.insert(first);
        seen.insert(*second);
        seen.insert(*third);
        report(ctx, msg::consider_swap_variables, {m, n}, Where::Reported);
    }
}

// cond and truth or false, as (cond, truth, false).
std::optional<std::array<NodeId, 3>> and_or_ternary(const ModuleGraph& graph, ModId m, NodeId v) {
    const Node& outer = node_at(graph, m, v);
    if (outer.kind != NodeKind::BoolOp)
        return std::nullopt;
    // Python groups a run of one operator into a single BoolOp, so `a and b and c or d` has three
    // inner values and is refused. `c and t or f` has two at both levels and gives (c, t, f).
    const auto& o = outer.as<nodes::BoolOp>();
    if (o.op != BoolOpKind::Or || o.values.size() != 2)
        return std::nullopt;
    const Node& inner = node_at(graph, m, o.values[0]);
    if (inner.kind != NodeKind::BoolOp)
        return std::nullopt;
    const auto& i = inner.as<nodes::BoolOp>();
    if (i.op != BoolOpKind::And || i.values.size() != 2)
        return std::nullopt;
    return std::array<NodeId, 3>{i.values[0], i.values[1], o.values[1]};
}

void check_ternary(CheckerCtx& ctx, ModId m, NodeId n) {
    const Node& node = node_at(ctx.graph, m, n);
    // Only a placeholder: each path that goes on sets it, and the others return.
    NodeId value = 0;
    if (node.kind == NodeKind::Return) {
        const OptNodeId v = node.as<nodes::OptValue>().value;
        if (!v)
            return;
        value = *v;
    } else if (node.kind == NodeKind::Assign) {
        value = node.as<nodes::Assign>().value;
    } else {
        return;
    }
    std::optional<std::array<NodeId, 3>> parts = and_or_ternary(ctx.graph, m, value);
    if (!parts)
        return;
    const auto [cond, truth, other] = *parts;
    const NodeKind tk = node_at(ctx.graph, m, truth).kind;
    const NodeKind ok = node_at(ctx.graph, m, other).kind;
    // Arms that are themselves and/or expressions are skipped, as are two comparison arms, which
    // usually form ordinary boolean logic rather than a choice of values.
    if (tk == NodeKind::BoolOp || ok == NodeKind::BoolOp)
        return;
    if (tk == NodeKind::Compare && ok == NodeKind::Compare)
        return;
    // The middle operand decides which message fits, so its value must be known and agree over all
    // inferred results.
    std::optional<Value> v = single_value_same_constants(ctx.graph, {m, truth});
    if (!v || v->is_uninferable())
        return;
    // When the middle operand is false, the `and` is false whatever the condition gives, so `c and
    // 0 or y` always yields y. The message therefore offers the last operand alone.
    if (truth_value_of(ctx.graph, *v, new_inference_context(ctx.graph)) == TruthValue::False) {
        report(ctx, msg::simplify_boolean_expression, {m, n}, Where::Reported,
               {node_source_text(ctx.graph, {m, other})});
        return;
    }
    // Any other truth value leads here: `c and 1 or 2` is shown as `1 if c else 2`.
    const std::string text = node_source_text(ctx.graph, {m, truth}) + " if " +
                             node_source_text(ctx.graph, {m, cond}) + " else " +
                             node_source_text(ctx.graph, {m, other});
    report(ctx, msg::consider_using_ternary, {m, n}, Where::Reported, {text});
}

} // namespace

// The two checks cannot both report one statement: a swap must start with an assignment from a
// plain name, while the ternary check needs an and/or expression as the value.
void check_swap_and_ternary(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    check_swap(state, ctx, m, n);
    check_ternary(ctx, m, n);
}

} // namespace vexorin
