/*
 * Checks method calls and string templates that have a simpler Python spelling: `keys()` where the
 * dict itself would do, a full `split` of which only the first or last piece is used, and `format`
 * or `%` templates that could be f-strings. Each check starts from one node, looks at its parent
 * to see how the result is used, and lets inference settle what the syntax leaves open. They share
 * the helpers above them but no state beyond the checker context, so they can run in any order.
 */
#include "pycheckers/refactoring/methods.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pycheckers/common/format_parse.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/subtree_nodes.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/refactoring/nodes.h"
#include "pycheckers/refactoring/queries.h"
#include "pycheckers/refactoring/stmts.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

const Node& node_at(const ModuleGraph& graph, ModId m, NodeId n) {
    return module_tree(graph, m).node(n);
}

// The call's callee when it is an Attribute: (the attribute node, its name).
std::optional<std::pair<NodeId, std::string>> method_callee(const ModuleGraph& graph, ModId m,
                                                            NodeId call) {
    const std::optional<GNode> func = call_func_node(graph, m, call);
    if (!func)
        return std::nullopt;
    std::optional<std::string> attr = attribute_attr_string(graph, m, func->n);
    if (!attr)
        return std::nullopt;
    return std::pair{func->n, std::move(*attr)};
}

// A dict shows up in two forms, as a computed dict value or as a reference to a node in the
// source, and both must be accepted.
bool is_dict_value_or_literal(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::Dict ||
           (v.kind() == ValueKind::NodeRef && is_dict(graph, v.node()));
}

// Whether the call is a comparator of an in / not in pair of its nearest Compare.
bool is_membership_operand(const ModuleGraph& graph, GNode call, GNode parent) {
    // The path holds the call and every node between it and the nearest Compare. A comparator
    // found on the path therefore contains the call: in `k in list(d.keys())` the comparator is
    // the `list` call, which is on the path, so the answer is true. The left operand is not a
    // comparator, so `d.keys() in x` gives false.
    std::vector<GNode> path{call};
    std::optional<GNode> at = parent;
    while (at && graph_node(graph, *at).kind != K::Compare) {
        path.push_back(*at);
        at = node_parent(graph, *at);
    }
    if (!at)
        return false;
    const nodes::Compare& cmp = graph_node(graph, *at).as<nodes::Compare>();
    for (const nodes::CompareEntry& pair : cmp.ops) {
        if (!is_membership(pair.op))
            continue;
        const GNode comparator{at->m, pair.comparator};
        if (std::find(path.begin(), path.end(), comparator) != path.end())
            return true;
    }
    return false;
}

// The constant a subscript's index stands for.
std::optional<ConstValue> subscript_const_value(CheckerCtx& ctx, GNode node) {
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, node);
    if (!v)
        return std::nullopt;
    return value_constant(ctx.graph, *v);
}

// At most one of the two is set; neither is set when the index is some other constant.
struct MinusOneOrZero {
    bool minus_one = false, zero = false;
};
// Follows Python's equality between numbers: `-1.0` counts as -1, `0.0` and `False` count as zero,
// and `True` is neither.
MinusOneOrZero minus_one_or_zero(const ConstValue& c) {
    if (const auto* i = std::get_if<std::int64_t>(&c.data))
        return {*i == -1, *i == 0};
    if (const double* f = std::get_if<double>(&c.data))
        return {*f == -1.0, *f == 0.0};
    if (const bool* b = std::get_if<bool>(&c.data))
        return {false, !*b};
    return {};
}

bool targets_name(const ModuleGraph& graph, ModId m, NodeId target, std::string_view name) {
    return assign_name_string(graph, m, target) == name;
}

// Whether a loop around the call assigns the name (a plain-name target only).
bool enclosing_loop_rebinds(const ModuleGraph& graph, GNode call, std::string_view name) {
    const GNode scope = node_scope(graph, call);
    // Loops are gathered from the whole scope, and only those that contain the call are searched,
    // to their full depth. An index such as `i` in `while c: s.split(",")[i]; i += 1` may be
    // inferred as 0, yet it changes with each pass, so its inferred constant cannot be relied on.
    for (GNode loop : collect_subtree_loops(graph, scope.m, scope.n)) {
        if (!node_within(graph, loop, call))
            continue;
        for (GNode aug : collect_subtree_augassigns(graph, loop.m, loop.n))
            if (targets_name(graph, aug.m, graph_node(graph, aug).as<nodes::AugAssign>().target,
                             name))
                return true;
        for (GNode assign : collect_subtree_assigns(graph, loop.m, loop.n))
            for (NodeId t : graph_node(graph, assign).as<nodes::Assign>().targets)
                if (targets_name(graph, assign.m, t, name))
                    return true;
    }
    return false;
}

// Looks for the argument written out in the call first, by position or keyword, and only then
// among dicts unpacked into the call.
std::optional<GNode> argument_or_unpacked(CheckerCtx& ctx, ModId m, NodeId call,
                                          std::size_t position, std::string_view keyword) {
    if (std::optional<GNode> arg = call_argument(ctx.graph, m, call, position, keyword))
        return arg;
    return unpacked_dict_argument(ctx, m, call, keyword);
}

void report_fstring(CheckerCtx& ctx, ModId m, NodeId n) {
    report(ctx, msg::consider_using_f_string, {m, n}, Where::Stored);
}

// Returns a pointer into the node's own constant, not a copy, so it is valid only as long as that
// node is. It is null for anything but a string constant.
const ConstText* str_text(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Const)
        return nullptr;
    const auto* s = std::get_if<ConstValue::Str>(&n.as<nodes::Const>().value.data);
    return s ? &s->utf8 : nullptr;
}

// Tuples count as 0 even with `lists` set; percent_fits depends on this to let `(a, b)` through.
std::size_t literal_length(const ModuleGraph& graph, GNode node, bool lists) {
    const Node& n = graph_node(graph, node);
    if (n.kind == K::Dict)
        return n.as<nodes::Dict>().items.size();
    if (lists && n.kind == K::List)
        return n.as<nodes::Elts>().elts.size();
    return 0;
}

// The items of a dict value or literal, and with `lists` the elements of a list value
// or literal; 0 for everything else.
std::size_t item_count(const ModuleGraph& graph, const Value& v, bool lists) {
    if (v.kind() == ValueKind::Dict)
        return v.entries()->size();
    if (lists && v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::List)
        return v.elements()->size();
    if (v.kind() == ValueKind::NodeRef)
        return literal_length(graph, v.node(), lists);
    return 0;
}

// Older Python grammars reject a backslash inside an f-string's replacement field, so an argument
// whose text contains one cannot be moved there as it stands.
bool has_backslash(const ModuleGraph& graph, GNode node) {
    return node_source_text(graph, node).find('\\') != std::string::npos;
}

// The names of the template's named fields, without their accesses, repeats kept.
std::vector<std::string> keyword_field_names(const BraceFormat& format) {
    std::vector<std::string> names;
    for (const FieldName& f : format.fields)
        if (const auto* s = std::get_if<std::string>(&f.first))
            names.push_back(*s);
    return names;
}

// Whether a `.format(...)` call on the template could be an f-string.
bool format_call_fits(CheckerCtx& ctx, ModId m, NodeId call, std::string_view tmpl) {
    const std::optional<BraceFormat> format = parse_brace_format(tmpl);
    if (!format)
        return false;
    const std::vector<std::string> names = keyword_field_names(*format);
    const nodes::Call c = node_at(ctx.graph, m, call).as<nodes::Call>();
    for (NodeId arg : c.args) {
        const Node& a = node_at(ctx.graph, m, arg);
        if (a.kind == K::Starred) {
            const std::optional<Value> v =
                infer_single_value_cached(ctx.graph, ctx.cache, {m, a.as<nodes::Starred>().value});
            if (v && v->kind() == ValueKind::NodeRef && is_list(ctx.graph, v->node()) &&
                literal_length(ctx.graph, v->node(), true) > 1)
                return false;
        }
        if (has_backslash(ctx.graph, {m, arg}))
            return false;
    }
    // Positional arguments settle the matter here, so keywords are examined only in calls that
    // have none.
    if (!c.args.empty())
        return true;
    for (NodeId k : c.keywords) {
        const nodes::Keyword kw = node_at(ctx.graph, m, k).as<nodes::Keyword>();
        // A keyword used by several fields would have its expression repeated in an f-string: for
        // `"{x} {x}"` the names are x and x, the count is 2 and the call does not fit.
        if (kw.arg && std::count(names.begin(), names.end(),
                                 atom_view(module_tree(ctx.graph, m), *kw.arg)) > 1)
            return false;
        const std::optional<Value> v =
            infer_single_value_cached(ctx.graph, ctx.cache, {m, kw.value});
        // Covers `"{a} {b}".format(**{"a": 1, "b": 2})`, where one argument with two items feeds
        // two named fields. With a single named field the call still fits.
        if (v && item_count(ctx.graph, *v, false) > 1 && names.size() > 1)
            return false;
    }
    return true;
}

// Whether the `%` operation could be an f-string.
bool percent_fits(CheckerCtx& ctx, ModId m, NodeId binop) {
    const nodes::BinOp op = node_at(ctx.graph, m, binop).as<nodes::BinOp>();
    if (has_backslash(ctx.graph, {m, op.right}))
        return false;
    const ConstText* left = str_text(ctx.graph, {m, op.left});
    // Literal braces in a `%` template would have to be doubled in an f-string, so such templates
    // are left alone.
    if (!left || left->view().find_first_of("{}") != std::string::npos)
        return false;
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, op.right});
    // An operand that cannot be inferred is accepted. A dict or list with two or more items is
    // refused, while a tuple such as `(a, b)` counts as 0 items and passes.
    return !v || item_count(ctx.graph, *v, true) < 2;
}

} // namespace

// Reports `d.keys()` when it is iterated by a loop or comprehension, or is part of the right side
// of `in` or `not in`, since a dict iterates and tests its keys by itself.
void check_consider_iterating_dictionary(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto callee = method_callee(ctx.graph, m, n);
    if (!callee || callee->second != "keys")
        return;
    const std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (!parent)
        return;
    const Node& p = graph_node(ctx.graph, *parent);
    // On a keys view `&`, `|` and `^` are set operations, which the dict does not offer in the
    // same form, so `k in d.keys() & other` needs the call.
    if (p.kind == K::BinOp) {
        const BinOpKind op = p.as<nodes::BinOp>().op;
        if (op == BinOpKind::BitAnd || op == BinOpKind::BitOr || op == BinOpKind::BitXor)
            return;
    }
    if (p.kind != K::For && p.kind != K::Comprehension &&
        !is_membership_operand(ctx.graph, {m, n}, *parent))
        return;
    // Inference runs only after the syntax tests have passed, and it must show that the method is
    // bound to a dict; a `keys` method of another class is not reported.
    const std::optional<Value> v =
        infer_single_value_cached(ctx.graph, ctx.cache, {m, callee->first});
    if (!v || v->kind() != ValueKind::BoundMethod || !v->receiver() ||
        !is_dict_value_or_literal(ctx.graph, *v->receiver()))
        return;
    report(ctx, msg::consider_iterating_dictionary, {m, n}, Where::Reported);
}

// Reports `s.split(",")[0]` and `s.split(",")[-1]`, where a single split is enough to get the
// piece, and suggests the cheaper call.
void check_use_maxsplit_arg(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto callee = method_callee(ctx.graph, m, n);
    if (!callee || (callee->second != "split" && callee->second != "rsplit"))
        return;
    const std::optional<Value> method =
        infer_single_value_cached(ctx.graph, ctx.cache, {m, callee->first});
    if (!method || method->kind() != ValueKind::BoundMethod)
        return;
    const NodeId object = node_at(ctx.graph, m, callee->first).as<nodes::Attribute>().value;
    const std::optional<Value> owner = infer_single_value_cached(ctx.graph, ctx.cache, {m, object});
    // An object inferred as an instance may have a `split` of its own with other parameters, so it
    // is passed over. An object that cannot be inferred goes on.
    if (owner &&
        (owner->kind() == ValueKind::Instance || owner->kind() == ValueKind::ExceptionInstance))
        return;
    // The suggestion repeats the separator's source text, so a call without one is left out, as is
    // a call that already limits its splits.
    const std::optional<GNode> sep = argument_or_unpacked(ctx, m, n, 0, "sep");
    if (!sep || argument_or_unpacked(ctx, m, n, 1, "maxsplit"))
        return;
    const std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (!parent || graph_node(ctx.graph, *parent).kind != K::Subscript)
        return;
    const GNode index{parent->m, graph_node(ctx.graph, *parent).as<nodes::Subscript>().slice};
    const std::optional<ConstValue> c = subscript_const_value(ctx, index);
    if (!c)
        return;
    // A literal index cannot change between passes, so the search for a rebinding is needed only
    // when the index is a plain name.
    if (const std::optional<std::string> name = name_node_string(ctx.graph, index.m, index.n))
        if (enclosing_loop_rebinds(ctx.graph, {m, n}, *name))
            return;
    const MinusOneOrZero which = minus_one_or_zero(*c);
    if (!which.minus_one && !which.zero)
        return;
    const std::string func_text = node_source_text(ctx.graph, {m, callee->first});
    // The method name is cut off at its last occurrence, because the object's text can contain the
    // same word, as in `split_me.split`.
    const std::size_t at = func_text.rfind(callee->second);
    std::string suggestion = func_text.substr(0, at == std::string::npos ? func_text.size() : at);
    // The direction follows the index, not the method that was called: -1 needs `rsplit` and zero
    // needs `split`. So `s.split(",")[-1]` becomes `s.rsplit(",", maxsplit=1)[-1]`. The index is
    // printed from its constant, so a name that stands for -1 also appears as `[-1]`.
    suggestion += which.minus_one ? "rsplit" : "split";
    suggestion += "(" + node_source_text(ctx.graph, *sep) + ", maxsplit=1)[";
    suggestion += const_plain_text(*c) + "]";
    report(ctx, msg::use_maxsplit_arg, {m, n}, Where::Reported, {suggestion});
}

// Starts from the string constant and climbs to its use: one level to a `%` operation, or two
// levels through the `format` attribute to the call. Other strings are ignored.
void check_consider_fstring(CheckerCtx& ctx, ModId m, NodeId n) {
    const ConstText* text = str_text(ctx.graph, {m, n});
    if (!text)
        return;
    const std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (!parent || parent->m != m)
        return;
    const Node& p = graph_node(ctx.graph, *parent);
    if (p.kind == K::Attribute) {
        if (attribute_attr_string(ctx.graph, m, parent->n) != "format")
            return;
        const std::optional<GNode> call = node_parent(ctx.graph, *parent);
        if (!call || call->m != m || graph_node(ctx.graph, *call).kind != K::Call)
            return;
        if (format_call_fits(ctx, m, call->n, *text))
            report_fstring(ctx, m, n);
        return;
    }
    if (p.kind == K::BinOp && p.as<nodes::BinOp>().op == BinOpKind::Mod &&
        percent_fits(ctx, m, parent->n))
        report_fstring(ctx, m, n);
}

} // namespace vexorin
