/*
 * Finds expressions that Python's truth testing or a plain operator would say more simply:
 * needless `not`, len() used as a condition, and comparisons with an empty literal, zero or an
 * empty string. The check functions are independent and keep nothing between calls; inferred
 * values come through the context's cache. They filter on the shape of the tree first and infer
 * only when the shape fits. Class names and the lookup of `__bool__` then decide whether truth can
 * stand for emptiness, and truthiness_suggestion words the replacement for the comparisons.
 */
#include "pycheckers/refactoring/booleaness.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/checker.h"
#include "pycheckers/refactoring/queries.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The len check uses the first list, the empty-literal check the second: "str" appears only in the
// first and "dict" only in the second.
constexpr std::array<std::string_view, 4> kSequenceClassNames = {"str", "tuple", "list", "set"};
constexpr std::array<std::string_view, 4> kSequenceLiteralClassNames = {"tuple", "list", "dict",
                                                                        "set"};

// The names come from class_names_of_value and include ancestors, so a subclass of list matches
// "list".
template <std::size_t N>
bool any_listed(const std::vector<std::string>& names, const std::array<std::string_view, N>& t) {
    for (const std::string& n : names)
        if (std::find(t.begin(), t.end(), n) != t.end())
            return true;
    return false;
}

// The left operand, operator and right operand of a one-pair comparison.
struct OnePair {
    GNode left, right;
    CmpOpKind op;
};

std::optional<OnePair> one_pair(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Compare)
        return std::nullopt;
    const nodes::Compare& c = n.as<nodes::Compare>();
    // A chain such as `a < b < c` has two operators and gives nothing, as no single operator could
    // replace it.
    if (c.ops.size() != 1)
        return std::nullopt;
    return OnePair{{node.m, c.left}, {node.m, c.ops[0].comparator}, c.ops[0].op};
}

bool is_not_op(const Node& n) {
    return n.kind == K::UnaryOp && n.as<nodes::UnaryOp>().op == UnaryOpKind::Not;
}

// ---- unnecessary negation ----------------------------------------------------------

bool is_set_like(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return node_kind(graph, v.node()) == K::Set;
    case ValueKind::FrozenSet:
        return true;
    case ValueKind::SequenceValue: // a set the builtins' own calls build, as set() does
        return v.sequence_kind() == SequenceKind::Set;
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance: {
        return node_qualified_name_in(graph, v.node(), {"builtins.set", "builtins.frozenset"});
    }
    default:
        return false;
    }
}

// The operand's one type across its inferred values (Uninferable and None left out),
// when it has one and it is no set.
bool has_usable_type(CheckerCtx& ctx, GNode operand) {
    const AllValues all = infer_all_values_cached(ctx.graph, ctx.cache, operand);
    // An inference error rules the operand out even if some values were found before it.
    if (all.error || !all.values)
        return false;
    const Value* type = nullptr;
    std::optional<ValueKey> type_key;
    for (const Value& v : *all.values) {
        if (v.is_uninferable())
            continue;
        std::optional<ConstValue> c = value_constant(ctx.graph, v);
        if (c && std::holds_alternative<ConstValue::NoneT>(c->data))
            continue;
        if (!type) {
            // Points into the values held by `all`, which lives until the function returns.
            type = &v;
            type_key = value_key(v);
        } else if (!(value_key(v) == *type_key)) {
            return false;
        }
    }
    // Still null when there were no values or only skipped ones, so an operand known only as None
    // is not usable.
    return type && !is_set_like(ctx.graph, *type);
}

// ---- comparisons -------------------------------------------------------------------

// Whether the comparison, climbing the and/or expressions it is an operand of, is
// tested for truth.
bool compare_tested_for_truth(const ModuleGraph& graph, GNode compare) {
    GNode child = compare;
    std::optional<GNode> parent = node_parent(graph, compare);
    // In `if a and x != []` the comparison's parent is the `and`; the climb makes that the child,
    // and it is then found to be the If's test.
    while (parent && graph_node(graph, *parent).kind == K::BoolOp) {
        const IdList& values = graph_node(graph, *parent).as<nodes::BoolOp>().values;
        if (parent->m != child.m ||
            std::find(values.begin(), values.end(), child.n) == values.end())
            return false;
        child = *parent;
        parent = node_parent(graph, *parent);
    }
    if (!parent)
        return false;
    const Node& p = graph_node(graph, *parent);
    // Node ids are compared only within one module, since the same number in another module is a
    // different node.
    const bool same = parent->m == child.m;
    auto is = [&](NodeId id) { return same && id == child.n; };
    switch (p.kind) {
    case K::If:
    case K::While:
        return is(p.as<nodes::Branch>().test);
    case K::Assert:
        return is(p.as<nodes::Assert>().test);
    case K::IfExp:
        return is(p.as<nodes::IfExp>().test);
    case K::UnaryOp:
        return p.as<nodes::UnaryOp>().op == UnaryOpKind::Not && is(p.as<nodes::UnaryOp>().operand);
    case K::Call: {
        if (!is_call_to_plain_name(graph, parent->m, parent->n, "bool"))
            return false;
        const IdList& args = p.as<nodes::Call>().args;
        return same && std::find(args.begin(), args.end(), child.n) != args.end();
    }
    case K::Comprehension: {
        const IdList& ifs = p.as<nodes::Comprehension>().ifs;
        return same && std::find(ifs.begin(), ifs.end(), child.n) != ifs.end();
    }
    default:
        return false;
    }
}

struct LiteralKind {
    std::string_view description, text;
};

LiteralKind literal_kind(K k) {
    switch (k) {
    case K::Dict:
        return {"dict", "{}"};
    case K::List:
        return {"list", "[]"};
    case K::Tuple:
        return {"tuple", "()"};
    // Other kinds get a general word for both the description and the text.
    default:
        return {"iterable", "iterable"};
    }
}

// Shortens a call to its function, so `f(a, b)` reads "f(...)" in the message. Anything but a
// call, a name or an attribute becomes "x".
std::string instance_text(const ModuleGraph& graph, GNode target) {
    const Node& n = graph_node(graph, target);
    if (n.kind == K::Call)
        return node_source_text(graph, {target.m, n.as<nodes::Call>().func}) + "(...)";
    if (n.kind == K::Name || n.kind == K::Attribute)
        return node_source_text(graph, target);
    return "x";
}

void check_empty_literal_comparison(CheckerCtx& ctx, GNode node, const OnePair& c) {
    const bool left_empty = is_empty_literal_container(ctx.graph, c.left);
    const bool right_empty = is_empty_literal_container(ctx.graph, c.right);
    // Exactly one side must be an empty literal; `[] == []` has no expression left to test.
    if (left_empty == right_empty)
        return;
    const GNode literal = left_empty ? c.left : c.right;
    const GNode target = left_empty ? c.right : c.left;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, target);
    if (!v)
        return;
    // A class with its own `__bool__` may be false without being empty, so it is passed over. The
    // listed builtin classes, and classes derived from them, are accepted without that lookup.
    if (!any_listed(class_names_of_value(ctx.graph, *v), kSequenceLiteralClassNames) &&
        defines_dunder_bool(ctx.graph, *v))
        return;
    // Identity and membership tests stop here; only ordering and equality operators are reported.
    if (!is_ordering(c.op) && !is_equality(c.op))
        return;
    const LiteralKind kind = literal_kind(node_kind(ctx.graph, literal));
    const std::string instance = instance_text(ctx.graph, target);
    // Puts the tested expression first whichever side the literal was on: `[] == x` is shown as "x
    // == []".
    const std::string comparison =
        instance + " " + std::string(op_text(c.op)) + " " + std::string(kind.text);
    report(ctx, msg::use_implicit_booleaness_not_comparison, node, Where::Reported,
           {comparison, truthiness_suggestion(ctx.graph, node, instance, c.op, {CmpOpKind::NotEq}),
            kind.description});
}

} // namespace

// The two operators that already contain a "not" get no replacement, so check_unnecessary_negation
// leaves `not a is not b` alone.
std::optional<CmpOpKind> negated_compare_operator(CmpOpKind op) {
    if (op == CmpOpKind::NotIn || op == CmpOpKind::IsNot)
        return std::nullopt;
    return negated(op);
}

void check_unnecessary_negation(CheckerCtx& ctx, GNode node) {
    const Node& n = graph_node(ctx.graph, node);
    if (!is_not_op(n))
        return;
    const GNode operand{node.m, n.as<nodes::UnaryOp>().operand};
    const Node& x = graph_node(ctx.graph, operand);
    // `not not x` is reported with plain `x` as the suggestion, with no inference needed.
    if (is_not_op(x)) {
        report(ctx, msg::unnecessary_negation, node, Where::Reported,
               {node_source_text(ctx.graph, node),
                node_source_text(ctx.graph, {node.m, x.as<nodes::UnaryOp>().operand})});
        return;
    }
    const std::optional<OnePair> c = one_pair(ctx.graph, operand);
    if (!c)
        return;
    const std::optional<CmpOpKind> replacement = negated_compare_operator(c->op);
    if (!replacement)
        return;
    // Inside `__ne__`, `not self == other` must stay: writing `self != other` there would call
    // `__ne__` again without end.
    if (c->op == CmpOpKind::Eq && function_def_name(ctx.graph, node_frame(ctx.graph, node).m,
                                                    node_frame(ctx.graph, node).n) == "__ne__")
        return;
    // Inference comes last, after the cheap tests. Both operands need a single known type that is
    // no set, or the replacement operator might not mean the same.
    if (!has_usable_type(ctx, c->left) || !has_usable_type(ctx, c->right))
        return;
    const std::string suggestion = node_source_text(ctx.graph, c->left) + " " +
                                   std::string(op_text(*replacement)) + " " +
                                   node_source_text(ctx.graph, c->right);
    report(ctx, msg::unnecessary_negation, node, Where::Reported,
           {node_source_text(ctx.graph, node), suggestion});
}

void check_len_call_truth(CheckerCtx& ctx, GNode node) {
    if (!is_call_to_plain_name(ctx.graph, node.m, node.n, "len"))
        return;
    std::optional<GNode> parent = node_parent(ctx.graph, node);
    if (!parent)
        return;
    // Climbs out of and/or expressions, so that in `if len(x) or y` the parent handed on is the
    // If. A BoolOp without a parent is kept as it is.
    while (graph_node(ctx.graph, *parent).kind == K::BoolOp) {
        std::optional<GNode> up = node_parent(ctx.graph, *parent);
        if (!up)
            break;
        parent = up;
    }
    if (!is_truth_tested(ctx.graph, node.m, node.n, parent))
        return;
    const IdList& args = graph_node(ctx.graph, node).as<nodes::Call>().args;
    // A bare `len()` still parses, and the front() below needs at least one argument.
    if (args.empty())
        return;
    const GNode arg{node.m, args.front()};
    const K k = node_kind(ctx.graph, arg);
    // The result of a comprehension is known from its syntax, so nothing is inferred.
    if (k == K::ListComp || k == K::SetComp || k == K::DictComp) {
        report(ctx, msg::use_implicit_booleaness_not_len, node, Where::Reported);
        return;
    }
    const AllValues all = infer_all_values_cached(ctx.graph, ctx.cache, arg);
    // Unlike has_usable_type, this does not look at the error flag: values found before an error
    // still count, and only the first is used.
    if (!all.values || all.values->empty())
        return;
    const Value first = all.values->front();
    const std::vector<std::string> names = class_names_of_value(ctx.graph, first);
    const bool range = std::find(names.begin(), names.end(), "range") != names.end();
    // A range is accepted without the `__bool__` lookup; the listed classes must also not define
    // one.
    if (range || (any_listed(names, kSequenceClassNames) && !defines_dunder_bool(ctx.graph, first)))
        report(ctx, msg::use_implicit_booleaness_not_len, node, Where::Reported);
}

// Works on syntax alone: `not len(x)` is reported whatever `x` is.
void check_not_len(CheckerCtx& ctx, GNode node) {
    const Node& n = graph_node(ctx.graph, node);
    if (is_not_op(n) &&
        is_call_to_plain_name(ctx.graph, node.m, n.as<nodes::UnaryOp>().operand, "len"))
        report(ctx, msg::use_implicit_booleaness_not_len, node, Where::Reported);
}

void check_compare_booleaness(CheckerCtx& ctx, GNode node, bool empty_literals, bool zero) {
    const std::optional<OnePair> c = one_pair(ctx.graph, node);
    if (!c)
        return;
    // Runs before the operator filter below, because it also accepts orderings such as `<`, which
    // the zero and string checks do not.
    if (empty_literals)
        check_empty_literal_comparison(ctx, node, *c);
    if (!is_equality(c->op) && !is_identity(c->op))
        return;
    if (zero) {
        std::optional<GNode> other;
        if (is_zero_number_const(ctx.graph, c->left))
            other = c->right;
        else if (is_zero_number_const(ctx.graph, c->right))
            other = c->left;
        if (other) {
            // Keeps the operands in source order, unlike the empty-literal message.
            const std::string comparison = node_source_text(ctx.graph, c->left) + " " +
                                           std::string(op_text(c->op)) + " " +
                                           node_source_text(ctx.graph, c->right);
            report(ctx, msg::use_implicit_booleaness_not_comparison_to_zero, node, Where::Reported,
                   {comparison,
                    truthiness_suggestion(ctx.graph, node, node_source_text(ctx.graph, *other),
                                          c->op, {CmpOpKind::NotEq, CmpOpKind::IsNot})});
        }
    }
    // Runs independently of both flags and of the zero check, so `0 == ""` with `zero` set is
    // reported twice, once under each message.
    std::optional<GNode> other;
    if (is_empty_str_const(ctx.graph, c->left))
        other = c->right;
    else if (is_empty_str_const(ctx.graph, c->right))
        other = c->left;
    if (!other)
        return;
    report(ctx, msg::use_implicit_booleaness_not_comparison_to_string, node, Where::Reported,
           {node_source_text(ctx.graph, node),
            truthiness_suggestion(ctx.graph, node, node_source_text(ctx.graph, *other), c->op,
                                  {CmpOpKind::NotEq, CmpOpKind::IsNot})});
}

std::vector<std::string> class_names_of_value(ModuleGraph& graph, const Value& value) {
    std::optional<GNode> cls;
    // An instance's node is used as its class directly; other values have theirs looked up.
    // Without a class the list is empty and matches no name.
    if (value.kind() == ValueKind::Instance || value.kind() == ValueKind::ExceptionInstance)
        cls = value.node();
    else
        cls = class_of_value(graph, value);
    if (!cls)
        return {};
    std::vector<std::string> names;
    if (std::optional<std::string> own = node_name_string(graph, *cls))
        names.push_back(std::move(*own));
    trace_node(graph, "ANC", *cls);
    // The class's own name comes first, then those of its ancestors; nodes without a name are
    // skipped.
    for (GNode ancestor : ancestor_list(graph, *cls, true, new_inference_context(graph)))
        if (std::optional<std::string> name = node_name_string(graph, ancestor))
            names.push_back(std::move(*name));
    return names;
}

bool defines_dunder_bool(ModuleGraph& graph, const Value& value) {
    // An unknown value counts as defining `__bool__`, which keeps the callers from reporting on a
    // guess.
    if (value.is_uninferable())
        return true;
    std::optional<GNode> cls;
    if (value.kind() == ValueKind::Instance || value.kind() == ValueKind::ExceptionInstance)
        cls = value.node();
    else
        cls = class_of_value(graph, value);
    if (!cls)
        return false;
    const AttributeLookup found =
        class_getattr(graph, *cls, intern_name(graph, "__bool__"), ContextRef(), true);
    return found.found() && !found.definitions.empty();
}

bool is_zero_number_const(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Const)
        return false;
    const ConstValue::Data& d = n.as<nodes::Const>().value.data;
    if (const auto* i = std::get_if<std::int64_t>(&d))
        return *i == 0;
    if (const auto* f = std::get_if<double>(&d))
        return *f == 0.0;
    // A complex number is zero only when both parts are.
    if (const auto* c = std::get_if<ConstValue::Complex>(&d))
        return c->real == 0.0 && c->imag == 0.0;
    return false;
}

// Looks at literals only: `dict()` and `list()` are calls and give false, even though they build
// empty containers.
bool is_empty_literal_container(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    switch (n.kind) {
    case K::Dict:
        return n.as<nodes::Dict>().items.empty();
    case K::Set:
    case K::List:
    case K::Tuple:
        return n.as<nodes::Elts>().elts.empty();
    default:
        return false;
    }
}

bool is_empty_str_const(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Const)
        return false;
    const auto* s = std::get_if<ConstValue::Str>(&n.as<nodes::Const>().value.data);
    return s && s->utf8.empty();
}

// `negating` lists the operators whose result is true for a non-empty or non-zero subject. With
// NotEq listed, `x == []` becomes "not x", `if x != []` becomes "x", and `y = x != []` becomes
// "bool(x)", since a bare `x` would store the object itself instead of a bool.
std::string truthiness_suggestion(const ModuleGraph& graph, GNode compare, std::string_view subject,
                                  CmpOpKind op, std::initializer_list<CmpOpKind> negating) {
    if (std::find(negating.begin(), negating.end(), op) == negating.end())
        return "not " + std::string(subject);
    if (compare_tested_for_truth(graph, compare))
        return std::string(subject);
    return "bool(" + std::string(subject) + ")";
}

} // namespace vexorin
