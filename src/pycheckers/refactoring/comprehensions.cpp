/*
 * Judges single clauses of comprehensions, reading the comprehension itself as the parent of the
 * clause. One check looks for subscripts that fetch a dictionary's value by the key being looped
 * over. The other compares the names in the element with the names in the clause target and
 * reports when they agree in form and order. It then words a replacement call, such as list(...),
 * from the source text of the iterable.
 */
#include "pycheckers/refactoring/comprehensions.h"

#include <optional>
#include <string>
#include <vector>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/subtree_nodes.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/nodes.h"
#include "pycheckers/refactoring/queries.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

using K = NodeKind;

const Node& node_at(const ModuleGraph& graph, ModId m, NodeId n) {
    return module_tree(graph, m).node(n);
}

// The names an element expression or a clause target is made of; Single and List
// with the same names differ.
struct ComprehensionNames {
    // For `[x for (x,) in rows]` the element is Single and the target List, both with the one name
    // x. They have to differ, since that comprehension unpacks its rows and does not copy them.
    enum class Form { Single, List, Empty } form = Form::Empty;
    std::vector<std::string> names;
    bool operator==(const ComprehensionNames&) const = default;
};

ComprehensionNames single_name(std::string name) {
    return {ComprehensionNames::Form::Single, {std::move(name)}};
}

ComprehensionNames name_list(std::vector<std::string> names) {
    return {ComprehensionNames::Form::List, std::move(names)};
}

// The identifiers of the AssignName nodes among the elements, in order.
std::vector<std::string> assign_names_of_elts(const ModuleGraph& graph, ModId m,
                                              std::span<const NodeId> elts) {
    // Elements that are not AssignName nodes are dropped, so the result can be shorter than elts;
    // dict_comprehension_names compares the sizes to notice this.
    std::vector<std::string> names;
    for (NodeId e : elts)
        if (std::optional<std::string> name = assign_name_string(graph, m, e))
            names.push_back(std::move(*name));
    return names;
}

// The names of a list or set comprehension's element; none when a tuple element
// holds something other than names.
std::optional<ComprehensionNames> element_names(const ModuleGraph& graph, ModId m, NodeId elt) {
    // `x` gives Single and `(a, b)` gives List. An element that is neither a name nor a tuple,
    // such as `f(x)`, gives the Empty form, which check_unnecessary_comprehension rejects later.
    const Node& node = node_at(graph, m, elt);
    if (node.kind == K::Name)
        return single_name(*name_node_string(graph, m, elt));
    if (node.kind != K::Tuple)
        return ComprehensionNames{};
    std::vector<std::string> names;
    for (NodeId e : node.as<nodes::Elts>().elts) {
        std::optional<std::string> name = name_node_string(graph, m, e);
        if (!name)
            return std::nullopt;
        names.push_back(std::move(*name));
    }
    return name_list(std::move(names));
}

ComprehensionNames target_names(const ModuleGraph& graph, ModId m, NodeId target) {
    const Node& node = node_at(graph, m, target);
    if (node.kind == K::AssignName)
        return single_name(*assign_name_string(graph, m, target));
    if (node.kind == K::Tuple)
        return name_list(assign_names_of_elts(graph, m, node.as<nodes::Elts>().elts));
    return ComprehensionNames{};
}

// The expression names and target names of a dict comprehension: a key and a value
// name against a tuple of plain names.
std::optional<std::pair<ComprehensionNames, ComprehensionNames>>
dict_comprehension_names(const ModuleGraph& graph, ModId m, NodeId comp, NodeId target) {
    const nodes::DictComp& d = node_at(graph, m, comp).as<nodes::DictComp>();
    const std::optional<std::string> key = name_node_string(graph, m, d.key);
    const std::optional<std::string> value = name_node_string(graph, m, d.value);
    const Node& t = node_at(graph, m, target);
    if (!key || !value || t.kind != K::Tuple)
        return std::nullopt;
    const IdList& elts = t.as<nodes::Elts>().elts;
    std::vector<std::string> names = assign_names_of_elts(graph, m, elts);
    // A target of `k, (v, w)` has two elements but yields only the name k, so it is no plain pair
    // of names.
    if (names.size() != elts.size())
        return std::nullopt;
    // Order counts in the later comparison: `{v: k for k, v in p}` gives [v, k] against [k, v] and
    // is not taken for a copy.
    return std::pair{name_list({*key, *value}), name_list(std::move(names))};
}

// "dict(<owner>)" for an Attribute; none for other kinds.
std::optional<std::string> dict_call_text_of_receiver(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = node_at(graph, m, n);
    if (node.kind != K::Attribute)
        return std::nullopt;
    return "dict(" + node_source_text(graph, {m, node.as<nodes::Attribute>().value}) + ")";
}

// `{k: v for k, v in d.items()}` becomes `dict(d)` if the call infers to dict items, because
// dict() takes the mapping itself. If inference gives nothing, the iterable is kept whole, as
// `dict(d.items())`. `[x for x in xs]` gives `list(xs)`.
std::string copy_suggestion(CheckerCtx& ctx, ModId m, K comp_kind, NodeId iter) {
    if (comp_kind == K::DictComp && node_at(ctx.graph, m, iter).kind == K::Call) {
        const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, iter});
        if (v && v->kind() == ValueKind::DictItems) {
            const NodeId func = node_at(ctx.graph, m, iter).as<nodes::Call>().func;
            if (std::optional<std::string> text = dict_call_text_of_receiver(ctx.graph, m, func))
                return *text;
        }
    }
    const std::string_view kind_name = comp_kind == K::DictComp   ? "dict"
                                       : comp_kind == K::ListComp ? "list"
                                                                  : "set";
    return std::string(kind_name) + "(" + node_source_text(ctx.graph, {m, iter}) + ")";
}

} // namespace

void check_comprehension_dict_items(CheckerCtx& ctx, ModId m, NodeId n) {
    // The clause is held by value because the inference that follows may add nodes.
    const nodes::Comprehension clause = node_at(ctx.graph, m, n).as<nodes::Comprehension>();
    const std::optional<std::string> dict =
        iterating_dict_name(ctx.graph, ctx.cache, m, clause.iter);
    if (!dict)
        return;
    const std::optional<std::string> var = assign_name_string(ctx.graph, m, clause.target);
    const std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (!var || !parent)
        return;
    for (NodeId child : node_child_ids(module_tree(ctx.graph, parent->m), parent->n)) {
        for (GNode sub : collect_subtree_subscripts(ctx.graph, parent->m, child)) {
            const nodes::Subscript s = graph_node(ctx.graph, sub).as<nodes::Subscript>();
            const K value_kind = node_at(ctx.graph, sub.m, s.value).kind;
            if (value_kind != K::Name && value_kind != K::Attribute)
                continue;
            // A slice that is not a plain name gives no string and so never equals the variable.
            // In `[d[k] for k in d]` the slice is k and the value text is d, so both comparisons
            // hold and the clause is reported.
            if (name_node_string(ctx.graph, sub.m, s.slice) != *var ||
                node_source_text(ctx.graph, {sub.m, s.value}) != *dict)
                continue;
            report(ctx, msg::consider_using_dict_items, {m, n}, Where::Reported);
            return;
        }
    }
}

void check_unnecessary_comprehension(CheckerCtx& ctx, ModId m, NodeId n) {
    const nodes::Comprehension clause = node_at(ctx.graph, m, n).as<nodes::Comprehension>();
    const std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    // A filter or an async clause changes what is collected or how it is read, so a plain list(),
    // set() or dict() call could not replace it.
    if (!parent || parent->m != m || !clause.ifs.empty() || clause.is_async)
        return;
    const NodeId comp = parent->n;
    const K kind = node_at(ctx.graph, m, comp).kind;
    if (kind != K::ListComp && kind != K::SetComp && kind != K::DictComp)
        return;
    const std::size_t clauses =
        kind == K::DictComp ? node_at(ctx.graph, m, comp).as<nodes::DictComp>().generators.size()
                            : node_at(ctx.graph, m, comp).as<nodes::Comp>().generators.size();
    if (clauses != 1)
        return;
    ComprehensionNames expr, target;
    if (kind == K::DictComp) {
        auto both = dict_comprehension_names(ctx.graph, m, comp, clause.target);
        if (!both)
            return;
        expr = std::move(both->first);
        target = std::move(both->second);
    } else {
        std::optional<ComprehensionNames> e =
            element_names(ctx.graph, m, node_at(ctx.graph, m, comp).as<nodes::Comp>().elt);
        if (!e)
            return;
        expr = std::move(*e);
        target = target_names(ctx.graph, m, clause.target);
    }
    // Equality alone is not enough: two Empty forms are equal though they say nothing about the
    // nodes, and `[() for () in xs]` yields two List forms without names.
    if (expr != target || expr.form == ComprehensionNames::Form::Empty || expr.names.empty())
        return;
    const std::string suggestion = copy_suggestion(ctx, m, kind, clause.iter);
    report(ctx, msg::unnecessary_comprehension, {m, comp}, Where::Reported, {suggestion});
}

} // namespace vexorin
