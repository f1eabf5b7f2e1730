// Comparisons: against a callable, with itself, of type() results, of constants,
// with None, True, False, NaN and literals.
#include <string>

#include "pyast/pyrepr.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

// The renderer's view of the engine's trees and parents.
class GraphTrees final : public RenderTrees {
  public:
    // Keeps a reference, not a copy, so the graph must outlive the adapter. node_text builds one
    // per call as a temporary, which is short enough for that.
    explicit GraphTrees(const ModuleGraph& graph) : graph_(graph) {}
    const Tree& tree(ModId m) const override { return module_tree(graph_, m); }
    std::optional<GNode> node_parent(ModId m, NodeId n) const override {
        return vexorin::node_parent(graph_, {m, n});
    }

  private:
    const ModuleGraph& graph_;
};

} // namespace

std::string node_text(const ModuleGraph& graph, GNode node) {
    return node_as_string(GraphTrees(graph), node.m, node.n);
}

namespace {

// Tells whether an operand is a function, method or property named without being called. It needs
// a single inferred value: when inference gives none, the operand counts as not callable, so the
// caller's test leans on what could be proved.
bool is_bare_callable(CheckerCtx& ctx, GNode operand) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, operand);
    if (!v)
        return false;
    // A property is accepted at once, before the decorator and body checks below, which apply to
    // functions and bound methods.
    if (v->kind() == ValueKind::Property)
        return true;
    const bool bound =
        v->kind() == ValueKind::BoundMethod || v->kind() == ValueKind::BoundMethodDeferred;
    // A plain node reference passes just when it is a function definition, so a class used as an
    // operand, as in x == Foo, is not counted as a bare callable.
    if (!bound && !(v->kind() == ValueKind::NodeRef && is_functiondef(ctx.graph, v->node())))
        return false;
    const GNode fn = v->node();
    if (is_decorated_with(ctx.graph, fn, {"typing._SpecialForm"}))
        return false;
    // A bound method may point at a node that is not a function definition. It has no FunctionDef
    // body to scan, so it is accepted before the cast below.
    if (!is_functiondef(ctx.graph, fn))
        return true;
    // Looks for a raise directly in the function's body and, if there is one, does not treat the
    // function as a bare callable. A raise nested in an if or a loop is not seen, since only the
    // top-level statements are walked.
    const Tree& tree = module_tree(ctx.graph, fn.m);
    for (NodeId s : tree.node(fn.n).as<nodes::FunctionDef>().body)
        if (tree.node(s).kind == NodeKind::Raise)
            return false;
    return true;
}

// Accepts type(x) but not type(), type(a, b, c) or f(x, k=1). Callers rely on this to take
// args.front() without checking for an empty list.
bool is_single_argument_call(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != NodeKind::Call)
        return false;
    const auto& c = n.as<nodes::Call>();
    return c.args.size() == 1 && c.keywords.empty();
}

bool is_type_call(CheckerCtx& ctx, GNode node) {
    const Node& n = graph_node(ctx.graph, node);
    if (n.kind != NodeKind::Call)
        return false;
    // The callee is inferred rather than compared by spelling, so after t = type the call t(x) can
    // count too, while a local function called type does not. The number of arguments is not
    // checked here; callers do that first.
    std::optional<Value> v =
        infer_single_value_cached(ctx.graph, ctx.cache, {node.m, n.as<nodes::Call>().func});
    return v && v->kind() == ValueKind::NodeRef && is_classdef(ctx.graph, v->node()) &&
           node_qualified_name_is(ctx.graph, v->node(), "builtins.type");
}

// Reports type(x) compared with something else. When the other side is also a one-argument type
// call, it reports only if that call's argument is a literal: type(x) == type([]) is reported, but
// type(x) == type(y) is left alone when y cannot be inferred, since comparing the types of two
// unknown objects may be intended.
void check_unidiomatic_typecheck(CheckerCtx& ctx, GNode cmp, GNode type_call, GNode other) {
    if (!is_type_call(ctx, type_call))
        return;
    if (is_single_argument_call(ctx.graph, other) && is_type_call(ctx, other)) {
        NodeId arg = graph_node(ctx.graph, other).as<nodes::Call>().args.front();
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {other.m, arg});
        if (!v)
            return;
        bool literal = false;
        switch (v->kind()) {
        case ValueKind::NodeRef:
            literal = is_literal_display(ctx.graph, v->node());
            break;
        case ValueKind::Const:
        case ValueKind::Dict:
            literal = true;
            break;
        // List and other non-tuple sequence values count as literals here; a tuple held as a
        // sequence value does not, so the comparison goes unreported.
        case ValueKind::SequenceValue:
            literal = v->sequence_kind() != SequenceKind::Tuple;
            break;
        default:
            break;
        }
        if (!literal)
            return;
    }
    report_in_node_module(ctx, msg::unidiomatic_typecheck, cmp);
}

// Returns a value only for a constant that holds a bool. The integers 1 and 0 are stored as
// another type and give nullopt, so x == 1 is not mistaken for x == True.
std::optional<bool> const_bool(const ModuleGraph& graph, GNode node) {
    std::optional<ConstValue> v = const_node_value(graph, node.m, node.n);
    if (!v)
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(&v->data))
        return *b;
    return std::nullopt;
}

bool is_const_none(const ModuleGraph& graph, GNode node) {
    std::optional<ConstValue> v = const_node_value(graph, node.m, node.n);
    return v && std::holds_alternative<ConstValue::NoneT>(v->data);
}

// Tells whether the comparison's result is used only as a condition, judged from its immediate
// parent. In if x == True the parent is the If and the answer is true; in if a and x == True the
// parent is the boolean operation and the answer is false.
bool tested_for_truth(const ModuleGraph& graph, GNode cmp) {
    std::optional<GNode> parent = node_parent(graph, cmp);
    if (!parent)
        return false;
    const Node& p = graph_node(graph, *parent);
    auto test_holds = [&](NodeId test) {
        GNode t{parent->m, test};
        return t == cmp || node_within(graph, t, cmp);
    };
    switch (p.kind) {
    case NodeKind::While:
    case NodeKind::If:
        return test_holds(p.as<nodes::Branch>().test);
    case NodeKind::IfExp:
        return test_holds(p.as<nodes::IfExp>().test);
    case NodeKind::Assert:
        return test_holds(p.as<nodes::Assert>().test);
    // A comprehension node holds its iterable as well as its conditions, so the comparison must be
    // found among the ifs to count.
    case NodeKind::Comprehension: {
        const IdList& ifs = p.as<nodes::Comprehension>().ifs;
        return std::find(ifs.begin(), ifs.end(), cmp.n) != ifs.end();
    }
    case NodeKind::Call: {
        const Tree& tree = module_tree(graph, parent->m);
        const Node& f = tree.node(p.as<nodes::Call>().func);
        // The callee is a plain name, so a comparison whose parent is this call must be one of its
        // arguments. The test goes by the spelling bool and does not resolve the name.
        return f.kind == NodeKind::Name && atom_text(tree, f.as<nodes::Name>().name) == "bool";
    }
    default:
        return false;
    }
}

// Expects a comparison with one operator, == or !=, as the caller ensures. It builds the identity
// form for None and, for True or False, adds a truth-test alternative as well.
void check_singleton(CheckerCtx& ctx, GNode cmp, GNode left, CmpOpKind op, GNode right) {
    const ModuleGraph& graph = ctx.graph;
    std::optional<GNode> other;
    std::optional<bool> singleton_bool;
    bool singleton_none = false;
    // The left side is tried first and the loop stops at the first singleton, so None == True is
    // handled as a None comparison with True as the other operand.
    for (auto [side, rest] : {std::pair{left, right}, std::pair{right, left}}) {
        if (is_const_none(graph, side)) {
            singleton_none = true;
        } else if (std::optional<bool> b = const_bool(graph, side)) {
            singleton_bool = b;
        } else {
            continue;
        }
        other = rest;
        break;
    }
    if (!other)
        return;
    const bool absence = op == CmpOpKind::NotEq;
    std::string example = "'" + node_text(graph, left) + (absence ? " is not " : " is ") +
                          node_text(graph, right) + "'";
    std::string suggestion = example;
    if (!singleton_none) {
        // Equality with True and inequality with False both ask for truth. For x != True this is
        // true != true, which is false, so the suggestion becomes not x; for x != False it is
        // false != true, so the suggestion stays x.
        const bool truthiness = *singleton_bool != absence;
        std::string test = node_text(graph, *other);
        if (!truthiness)
            test = "not " + test;
        // Outside a condition a bare x could yield any object where the comparison was expected to
        // give a bool, so y = x == True suggests bool(x), while if x == True suggests x. The
        // negated form needs no wrapper because not already returns a bool.
        std::string third =
            truthiness && !tested_for_truth(graph, cmp) ? "'bool(" + test + ")'" : "'" + test + "'";
        suggestion = example + " if checking for the singleton value " +
                     (*singleton_bool ? "True" : "False") + ", or " + third + " if testing for " +
                     (truthiness ? "truthiness" : "falsiness");
    }
    report_in_node_module(ctx, msg::singleton_comparison, cmp,
                          {"'" + node_text(graph, cmp) + "'", suggestion});
}

// Recognises two spellings: a one-argument call such as float("nan"), and the attribute NaN on np
// or numpy. A false result with abort_request set means inference failed, not that the operand was
// ruled out.
bool is_nan_value(CheckerCtx& ctx, bool& abort_request, GNode node) {
    const Tree& tree = module_tree(ctx.graph, node.m);
    const Node& n = tree.node(node.n);
    if (n.kind == NodeKind::Call) {
        const auto& c = n.as<nodes::Call>();
        if (c.args.size() != 1)
            return false;
        std::optional<ConstValue> arg = const_node_value(ctx.graph, node.m, c.args.front());
        const auto* s = arg ? std::get_if<ConstValue::Str>(&arg->data) : nullptr;
        if (!s || s->utf8.size() != 3)
            return false;
        // Only ASCII letters are folded, which is enough to match nan, NaN and NAN. Text with a
        // sign or spaces has already failed the three-byte length test.
        std::string lower = s->utf8.str();
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (lower != "nan")
            return false;
        // The whole call is inferred, so its result has to be a builtins.float; some other
        // function given "nan" does not match. The empty check must come first because the first
        // value is read below.
        InferredValues all = infer_all_values(ctx.graph, node, new_inference_context(ctx.graph));
        if (is_raised(all.outcome) || all.values.empty()) {
            abort_request = true;
            return false;
        }
        return value_type_qname(ctx.graph, all.values.front()) ==
               std::optional<std::string>("builtins.float");
    }
    if (n.kind == NodeKind::Attribute) {
        const auto& a = n.as<nodes::Attribute>();
        if (atom_text(tree, a.attrname) != "NaN")
            return false;
        const Node& obj = tree.node(a.value);
        if (obj.kind != NodeKind::Name)
            return false;
        std::string name = atom_text(tree, obj.as<nodes::Name>().name);
        // The module is recognised by its name in the source, without following the import, so
        // another alias for numpy is not matched.
        return name == "np" || name == "numpy";
    }
    return false;
}

void check_nan(CheckerCtx& ctx, GNode cmp, GNode left, CmpOpKind op, GNode right) {
    bool abort_request = false;
    std::optional<GNode> other;
    // When the left side is NaN the right side is not examined. Otherwise both sides share
    // abort_request, and a failed inference on either one ends the check before a report is made.
    if (is_nan_value(ctx, abort_request, left)) {
        other = right;
    } else {
        bool right_nan = is_nan_value(ctx, abort_request, right);
        if (abort_request) {
            ctx.abort_flag = true;
            return;
        }
        if (right_nan)
            other = left;
    }
    if (!other)
        return;
    // Both != and is not turn into a negated call: x != float("nan") suggests not math.isnan(x),
    // and x is float("nan") suggests math.isnan(x).
    const bool absence = op == CmpOpKind::NotEq || op == CmpOpKind::IsNot;
    std::string suggestion = std::string("'") + (absence ? "not " : "") + "math.isnan(" +
                             node_text(ctx.graph, *other) + ")'";
    report_in_node_module(ctx, msg::nan_comparison, cmp,
                          {"'" + node_text(ctx.graph, cmp) + "'", suggestion});
}

// Lists, dicts, sets, numbers, strings and bytes count as literals. None, True and False do not,
// so x is None stays unreported, and neither does a tuple display.
bool is_literal_operand(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind == NodeKind::List || n.kind == NodeKind::Dict || n.kind == NodeKind::Set)
        return true;
    if (n.kind != NodeKind::Const)
        return false;
    const auto& d = n.as<nodes::Const>().value.data;
    return std::holds_alternative<std::int64_t>(d) ||
           std::holds_alternative<ConstValue::BigInt>(d) || std::holds_alternative<double>(d) ||
           std::holds_alternative<ConstValue::Str>(d) ||
           std::holds_alternative<ConstValue::StrCodePoints>(d) ||
           std::holds_alternative<ConstValue::Bytes>(d);
}

// Replaces non-overlapping matches from left to right, searching the input and not the replaced
// text. The search string must not be empty, because the position would then never advance and the
// loop would not end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        std::size_t hit = text.find(from, at);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(at, hit - at));
        out.append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

// Only the right operand is examined: x is 5 is reported, 5 is x is not. For x is not 5 the
// message offers x != 5.
void check_literal_comparison(CheckerCtx& ctx, GNode cmp, GNode right) {
    if (!is_literal_operand(ctx.graph, right))
        return;
    std::string s = node_text(ctx.graph, cmp);
    const bool negated = s.find("is not") != std::string::npos;
    std::string_view equality = negated ? "!=" : "==";
    std::string_view identity = negated ? "is not" : "is";
    report_in_node_module(ctx, msg::literal_comparison, cmp,
                          {s, equality, identity, replace_all(s, identity, equality)});
}

bool is_ordering_or_equality(CmpOpKind op) {
    return is_ordering(op) || is_equality(op);
}

} // namespace

// Runs the comparison checks in a fixed order. Everything up to the constant check looks at the
// left operand and the first operator with its comparator, so in a < b < c only a < b is examined
// there.
void check_basic_comparison(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cmp{m, n};
    const Node& node = graph_node(ctx.graph, cmp);
    if (node.kind != NodeKind::Compare || node.as<nodes::Compare>().ops.empty())
        return;
    const GNode left{m, node.as<nodes::Compare>().left};
    const GNode right{m, node.as<nodes::Compare>().ops.front().comparator};
    const CmpOpKind op = node.as<nodes::Compare>().ops.front().op;
    const std::string shown(op_text(op));
    const bool single = node.as<nodes::Compare>().ops.size() == 1;

    // The two answers must differ: f == 3 is reported when f is a function, but f == g with two
    // functions is not, since comparing callables with each other is meaningful.
    if (is_ordering_or_equality(op) && is_bare_callable(ctx, left) != is_bare_callable(ctx, right))
        report_in_node_module(ctx, msg::comparison_with_callable, cmp);

    std::optional<ConstValue> lc = const_node_value(ctx.graph, m, left.n);
    std::optional<ConstValue> rc = const_node_value(ctx.graph, m, right.n);
    if (lc && rc) {
        if (const_keys_equal(const_dict_key(*lc), const_dict_key(*rc)))
            report_in_node_module(
                ctx, msg::comparison_with_itself, cmp,
                {const_value_text(*lc) + " " + shown + " " + const_value_text(*rc)});
    } else {
        // Without two constants, only plain names are compared, by their text. Thus x == x is
        // reported, while a.b == a.b and f() == f() are not, as each evaluation might give another
        // object.
        std::optional<std::string> ln = graph_node(ctx.graph, left).kind == NodeKind::Name
                                            ? name_node_text(ctx.graph, m, left.n)
                                            : std::nullopt;
        std::optional<std::string> rn = graph_node(ctx.graph, right).kind == NodeKind::Name
                                            ? name_node_text(ctx.graph, m, right.n)
                                            : std::nullopt;
        if (ln && rn && *ln == *rn)
            report_in_node_module(ctx, msg::comparison_with_itself, cmp,
                                  {*ln + " " + shown + " " + *rn});
    }

    if (is_identity(op) || is_equality(op)) {
        // The call on the left is preferred. A call on the right is tried only when the left is a
        // plain name, so x == type(y) is examined but a.b == type(y) is not.
        if (is_single_argument_call(ctx.graph, left))
            check_unidiomatic_typecheck(ctx, cmp, left, right);
        else if (graph_node(ctx.graph, left).kind == NodeKind::Name &&
                 is_single_argument_call(ctx.graph, right))
            check_unidiomatic_typecheck(ctx, cmp, right, left);
    }

    if (lc && rc)
        report_in_node_module(ctx, msg::comparison_of_constants, cmp,
                              {node_text(ctx.graph, left), shown, node_text(ctx.graph, right)});

    // The remaining checks suggest a rewrite of the whole comparison from two operands, which
    // would lose the rest of a chain such as a == b == None.
    if (!single)
        return;
    if (is_equality(op))
        check_singleton(ctx, cmp, left, op, right);
    if (is_equality(op) || is_identity(op))
        check_nan(ctx, cmp, left, op, right);
    // check_nan can set the context's abort flag, so this is asked before the literal check adds
    // another message.
    if (emission_stopped(ctx))
        return;
    if (is_identity(op))
        check_literal_comparison(ctx, cmp, right);
}

} // namespace vexorin
