// Positional arguments out of order, and whether an expression can be the type
// argument of `isinstance`.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/typecheck/call.h"
#include "pycheckers/typecheck/call_args.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// Texts of every entry, or none when one entry is no plain name.
template <class Entries, class Get>
std::optional<std::vector<std::string>> entry_names(const ModuleGraph& graph,
                                                    const Entries& entries, Get get) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        std::optional<std::string> t = argument_name_text(graph, get(e));
        if (!t)
            return std::nullopt;
        out.push_back(std::move(*t));
    }
    return out;
}

// A purely syntactic test: `int | str` matches by its operator, before anything is inferred, so
// that each operand can be judged by itself.
bool is_union_operator(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    return n.kind == NodeKind::BinOp && n.as<nodes::BinOp>().op == BinOpKind::BitOr;
}

using NodeSet = std::unordered_set<GNode, FxHash>;

// Declared ahead because unions, tuples and single arguments call one another; the one tuple set
// travels through all of them.
bool type_argument_invalid(ModuleGraph& graph, CheckerCache& cache, GNode node, NodeSet& tuples);

// None counts as a type only as an operand of `|`. For `int | None` the right operand is first
// found invalid as a plain value and then excused here, while a bare None or a None inside a tuple
// has no such excuse.
bool union_argument_invalid(ModuleGraph& graph, CheckerCache& cache, GNode node, NodeSet& tuples) {
    const auto& op = graph_node(graph, node).as<nodes::BinOp>();
    const GNode left{node.m, op.left}, right{node.m, op.right};
    if (type_argument_invalid(graph, cache, left, tuples) && !node_is_none_constant(graph, left))
        return true;
    if (type_argument_invalid(graph, cache, right, tuples))
        return !node_is_none_constant(graph, right);
    return false;
}

// A tuple display is invalid when one of its elements is; a tuple that comes back
// to itself through its elements is judged on the elements met the first time.
bool tuple_elements_invalid(ModuleGraph& graph, CheckerCache& cache, GNode tuple, NodeSet& tuples) {
    // Entered before the elements are walked, which is what ends a cycle. Answering false on a
    // second meeting hides nothing, since an invalid element ends the whole walk at once.
    if (!tuples.insert(tuple).second)
        return false;
    const NodeList elts = graph_node(graph, tuple).as<nodes::Elts>().elts;
    for (NodeId e : elts)
        if (type_argument_invalid(graph, cache, {tuple.m, e}, tuples))
            return true;
    return false;
}

bool type_argument_invalid(ModuleGraph& graph, CheckerCache& cache, GNode node, NodeSet& tuples) {
    if (is_union_operator(graph, node))
        return union_argument_invalid(graph, cache, node, tuples);
    std::optional<Value> v = infer_single_value_cached(graph, cache, node);
    // An argument that cannot be inferred gets the benefit of the doubt and counts as valid.
    if (!v || v->is_uninferable())
        return false;
    if (v->kind() == ValueKind::NodeRef) {
        const NodeKind k = node_kind(graph, v->node());
        if (k == NodeKind::Tuple)
            return tuple_elements_invalid(graph, cache, v->node(), tuples);
        if (k == NodeKind::ClassDef)
            return false;
    }
    // A sequence value passes by its kind alone, without a look at its elements, so a tuple is
    // accepted here and a list is not.
    if (v->kind() == ValueKind::SequenceValue)
        return v->sequence_kind() != SequenceKind::Tuple;
    if (value_type_qname(graph, *v) == std::optional<std::string>("builtins.tuple"))
        return false;
    // What is left, such as a number, a string or an ordinary instance, is no type; only a union
    // value still passes. In `(int, "str")` the class is accepted above and the string ends here,
    // which makes the tuple invalid.
    return v->kind() != ValueKind::UnionType;
}

} // namespace

std::optional<std::string> argument_name_text(const ModuleGraph& graph, const Definition& entry) {
    const GNode* node = entry.as_node();
    if (!node || node_kind(graph, *node) != NodeKind::Name)
        return std::nullopt;
    return node_name_string(graph, *node);
}

void check_arguments_out_of_order(CheckerCtx& ctx, GNode call, GNode function,
                                  const std::vector<ParamSlot>& slots, const CallArguments& args) {
    const ModuleGraph& graph = ctx.graph;
    // The early return also keeps the `params.front()` below from reading an empty list.
    if (slots.empty())
        return;
    // Views of the interner's texts, which live as long as the engine.
    std::vector<std::string_view> params;
    params.reserve(slots.size());
    // A slot without a name becomes an empty text, which no argument name equals, so the sets
    // below differ and the call goes unreported.
    for (const ParamSlot& s : slots)
        params.push_back(s.param_name ? name_view(graph, *s.param_name) : std::string_view());
    std::optional<GNode> parent = node_parent(graph, function);
    // A method call does not write out `self`, so it must not count as a missing name. The test
    // goes by the text, and a first parameter with another name stays in the list.
    if (parent && node_kind(graph, *parent) == NodeKind::ClassDef && params.front() == "self")
        params.erase(params.begin());
    std::optional<std::vector<std::string>> positional =
        entry_names(graph, inferable_positional_arguments(args),
                    [](const Definition& d) -> const Definition& { return d; });
    if (!positional)
        return;
    // What counts is the name passed as the value, not the keyword: `b=c` adds `c`.
    std::optional<std::vector<std::string>> keyword_values = entry_names(
        graph, inferable_keyword_arguments(args),
        [](const std::pair<SymId, Definition>& k) -> const Definition& { return k.second; });
    if (!keyword_values)
        return;
    // The two sets of names, each sorted once with its repetitions dropped.
    auto as_set = [](std::vector<std::string_view> names) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    };
    std::vector<std::string_view> given;
    given.reserve(positional->size() + keyword_values->size());
    given.insert(given.end(), positional->begin(), positional->end());
    given.insert(given.end(), keyword_values->begin(), keyword_values->end());
    // `params` is copied into the helper and keeps its declared order for the comparison below.
    // With parameters a and b, the call `f(a, a)` gives the set {a}, which differs, and nothing is
    // reported.
    if (as_set(std::move(given)) != as_set(params))
        return;
    if (positional->empty())
        return;
    // The positional names may be a prefix of the parameters: `f(a, b, c=c)` is in order for a, b,
    // c, while `f(b, a)` for a, b is reported. The size test comes first because `std::equal`
    // would otherwise read past the end of `params`.
    if (positional->size() <= params.size() &&
        std::equal(positional->begin(), positional->end(), params.begin()))
        return;
    report(ctx, msg::arguments_out_of_order, call, Where::Stored);
}

bool isinstance_type_argument_invalid(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    NodeSet tuples;
    return type_argument_invalid(graph, cache, node, tuples);
}

} // namespace vexorin
