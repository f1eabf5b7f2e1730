// The match-statement checks: bare name captures, class patterns against the
// class's __match_args__, `int(x)` for `int() as x`, and __match_args__ definitions.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pyast/unicode.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/misc/checks.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"

namespace vexorin {
namespace {

// The builtins whose class patterns match the subject itself.
constexpr std::string_view SELF_MATCHING_BUILTINS[] = {
    "builtins.bool",  "builtins.bytearray", "builtins.bytes", "builtins.dict",
    "builtins.float", "builtins.frozenset", "builtins.int",   "builtins.list",
    "builtins.set",   "builtins.str",       "builtins.tuple",
};

// The class a class pattern's expression infers to.
std::optional<GNode> inferred_class(CheckerCtx& ctx, GNode expr) {
    // An expression that infers to an instance, a function or nothing gives no class, and the
    // callers then make no report that depends on one.
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, expr);
    if (!v || v->kind() != ValueKind::NodeRef || !is_classdef(ctx.graph, v->node()))
        return std::nullopt;
    return v->node();
}

// Compares the full type name, so a user's subclass of `int` is not self-matching here.
bool is_self_matching_builtin(const ModuleGraph& graph, GNode cls) {
    std::optional<std::string> q = value_type_name(graph, Value::node_ref(cls));
    return q && std::find(std::begin(SELF_MATCHING_BUILTINS), std::end(SELF_MATCHING_BUILTINS),
                          *q) != std::end(SELF_MATCHING_BUILTINS);
}

// A string constant is stored either as UTF-8 or as a list of code points, and both forms end up
// as one byte string. An empty string gives "", which differs from the empty result for numbers,
// bytes and other nodes.
std::optional<std::string> str_constant_text(const Node& node) {
    const auto* c = node.try_as<nodes::Const>();
    if (!c || node.kind != NodeKind::Const)
        return std::nullopt;
    if (const auto* s = std::get_if<ConstValue::Str>(&c->value.data))
        return s->utf8.str();
    if (const auto* s = std::get_if<ConstValue::StrCodePoints>(&c->value.data)) {
        std::string out;
        for (std::uint32_t cp : s->code_points)
            unicode::append_utf8(out, static_cast<char32_t>(cp));
        return out;
    }
    return std::nullopt;
}

// The strings of a tuple display of str constants only (the empty tuple included).
std::optional<std::vector<std::string>> all_str_constants(const ModuleGraph& graph, GNode g) {
    // One unsuitable element rejects the whole tuple: `("a", 1)` and the list `["a"]` give no
    // result, while `()` gives an empty list. Callers depend on that difference, since an empty
    // list means that no positional sub-pattern is allowed.
    const Node& node = graph_node(graph, g);
    if (node.kind != NodeKind::Tuple)
        return std::nullopt;
    std::vector<std::string> out;
    for (NodeId e : node.as<nodes::Elts>().elts) {
        std::optional<std::string> s = str_constant_text(graph_node(graph, {g.m, e}));
        if (!s)
            return std::nullopt;
        out.push_back(std::move(*s));
    }
    return out;
}

// The names __match_args__ gives the class's positional sub-patterns.
std::optional<std::vector<std::string>> match_args_of_class(CheckerCtx& ctx, GNode expr) {
    std::optional<GNode> cls = inferred_class(ctx, expr);
    if (!cls)
        return std::nullopt;
    const SymId name = intern_name(ctx.graph, "__match_args__");
    const AttributeLookup found = class_getattr(ctx.graph, *cls, name, ContextRef(), true);
    if (!found.found()) {
        // A self-matching builtin takes exactly one positional sub-pattern, and the placeholder
        // stands for it: `int(x)` fits, while `int(x, y)` compares 1 with 2 and is reported as too
        // many.
        if (is_self_matching_builtin(ctx.graph, *cls))
            return std::vector<std::string>{"<self>"};
        return std::nullopt;
    }
    if (found.definitions.empty())
        return std::nullopt;
    // Only the first definition is read, and only when the name is a direct target of a plain
    // assignment. An annotated assignment or tuple unpacking gives no result, so the positional
    // checks are skipped.
    const GNode* def = found.definitions.front().as_node();
    if (!def || node_kind(ctx.graph, *def) != NodeKind::AssignName)
        return std::nullopt;
    std::optional<GNode> assign = node_parent(ctx.graph, *def);
    if (!assign || node_kind(ctx.graph, *assign) != NodeKind::Assign)
        return std::nullopt;
    return all_str_constants(ctx.graph,
                             {assign->m, graph_node(ctx.graph, *assign).as<nodes::Assign>().value});
}

// Compares the source text of the direct bases: `class P(tuple)` matches, but a base written
// another way or inherited further up does not.
bool class_has_tuple_base(const ModuleGraph& graph, GNode cls) {
    if (!is_classdef(graph, cls))
        return false;
    for (NodeId base : graph_node(graph, cls).as<nodes::ClassDef>().bases)
        if (node_source_text(graph, {cls.m, base}) == "tuple")
            return true;
    return false;
}

// `seen` holds the names met so far in one class pattern, `reported` those already complained
// about.
struct SubPatternNames {
    std::unordered_set<std::string> seen, reported;
};

void report_multiple_class_subpatterns(CheckerCtx& ctx, GNode pattern, const std::string& name,
                                       SubPatternNames& names) {
    // The first use of a name is recorded, the second is reported, and a third stays silent
    // because the name is then in `reported`.
    if (names.seen.contains(name) && !names.reported.contains(name)) {
        names.reported.insert(name);
        report(ctx, msg::multiple_class_sub_patterns, pattern, Where::Stored, {name});
        return;
    }
    names.seen.insert(name);
}

// `count` must not exceed the number of names. For the names x and y with count 2 the result is
// `'x', 'y'`.
std::string quoted_names(const std::vector<std::string>& names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ", '" : "'") + names[i] + "'";
    return out;
}

// Accepts `case x`, a MatchAs with a name and no inner pattern. `case _` has no name and `case
// int() as x` has an inner pattern, so neither counts.
std::optional<GNode> bare_capture_name(const ModuleGraph& graph, GNode pattern) {
    const Node& node = graph_node(graph, pattern);
    if (node.kind != NodeKind::MatchAs)
        return std::nullopt;
    const auto& as = node.as<nodes::MatchAs>();
    if (as.pattern || !as.name || node_kind(graph, {pattern.m, *as.name}) != NodeKind::AssignName)
        return std::nullopt;
    return GNode{pattern.m, *as.name};
}

} // namespace

void check_bare_name_capture(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const NodeList cases = graph_node(ctx.graph, {m, n}).as<nodes::Match>().cases;
    // The last case is exempt, since a capture there hides nothing. Writing `i + 1 < size` also
    // keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        const auto& c = graph_node(ctx.graph, {m, cases[i]}).as<nodes::MatchCase>();
        // A guarded capture such as `case x if x > 0` can fail, so later cases can still be
        // reached.
        if (c.guard)
            continue;
        const GNode pattern{m, c.pattern};
        if (std::optional<GNode> name = bare_capture_name(ctx.graph, pattern))
            report(ctx, msg::bare_name_capture_pattern, pattern, Where::Stored,
                   {node_name_string(ctx.graph, *name).value_or("")});
    }
}

// Positional sub-patterns are turned into attribute names through `__match_args__`, then share one
// set of names with the keywords. With `("x", "y")`, the pattern `P(1, x=2)` records x from
// position 0 and reports it at the keyword.
void check_match_class_patterns(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode pattern{m, n};
    const auto& mc = graph_node(ctx.graph, pattern).as<nodes::MatchClass>();
    const GNode cls{m, mc.cls};
    const std::size_t positional = mc.patterns.size();
    std::vector<std::string> keywords;
    for (Atom a : mc.kwd_attrs)
        keywords.push_back(atom_text(module_tree(ctx.graph, m), a));
    SubPatternNames names;
    if (positional > 0) {
        if (std::optional<std::vector<std::string>> args = match_args_of_class(ctx, cls)) {
            if (args->size() < positional) {
                report(ctx, msg::too_many_positional_sub_patterns, pattern, Where::Stored,
                       {node_source_text(ctx.graph, cls), std::to_string(args->size()),
                        std::to_string(positional)});
                // Leaving here keeps the code below in range: quoted_names and the loop both index
                // the names up to `positional`.
                return;
            }
            // Self-matching builtins and classes directly based on tuple are spared the advice to
            // use keywords, but their names still count towards duplicates.
            std::optional<GNode> c = inferred_class(ctx, cls);
            if (!c ||
                !(is_self_matching_builtin(ctx.graph, *c) || class_has_tuple_base(ctx.graph, *c)))
                report(ctx, msg::match_class_positional_attributes, pattern, Where::Stored,
                       {quoted_names(*args, positional)});
            for (std::size_t i = 0; i < positional; ++i)
                report_multiple_class_subpatterns(ctx, pattern, (*args)[i], names);
        }
    }
    // Runs even when `__match_args__` could not be determined, because keywords carry their own
    // names.
    for (const std::string& k : keywords)
        report_multiple_class_subpatterns(ctx, pattern, k, names);
}

// Called on the inner capture, not on the class pattern: for `case int(x)` the node is the `x`,
// and its parent must be the class pattern.
void check_match_class_bind_self(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode as{m, n};
    std::optional<GNode> target = bare_capture_name(ctx.graph, as);
    if (!target)
        return;
    std::optional<GNode> parent = node_parent(ctx.graph, as);
    if (!parent || node_kind(ctx.graph, *parent) != NodeKind::MatchClass)
        return;
    const auto& mc = graph_node(ctx.graph, *parent).as<nodes::MatchClass>();
    const GNode cls{parent->m, mc.cls};
    // The class must be written as a plain name because the message quotes that name.
    if (mc.patterns.size() != 1 || node_kind(ctx.graph, cls) != NodeKind::Name)
        return;
    std::optional<GNode> c = inferred_class(ctx, cls);
    if (!c || !is_self_matching_builtin(ctx.graph, *c))
        return;
    report(ctx, msg::match_class_bind_self, as, Where::Stored,
           {node_name_string(ctx.graph, cls).value_or(""),
            node_name_string(ctx.graph, *target).value_or("")});
}

void check_match_args_definition(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode name{m, n};
    if (node_name_view(ctx.graph, name) != "__match_args__")
        return;
    // Only a name whose frame is the class itself counts; a local `__match_args__` inside a method
    // is ignored.
    if (!is_classdef(ctx.graph, node_frame(ctx.graph, name)))
        return;
    std::optional<GNode> assign = node_parent(ctx.graph, name);
    if (!assign || node_kind(ctx.graph, *assign) != NodeKind::Assign)
        return;
    const GNode value{assign->m, graph_node(ctx.graph, *assign).as<nodes::Assign>().value};
    // An empty tuple is valid and passes. The report is placed on the assigned value, not on the
    // name.
    if (!all_str_constants(ctx.graph, value))
        report(ctx, msg::invalid_match_args_definition, value, Where::Stored);
}

} // namespace vexorin
