/*
 * Decides whether a used name is already bound by something around it or by an earlier statement
 * on its line. The main query climbs from the use through its ancestors and asks
 * definition_in_enclosing_node about each one, which picks a scan by node kind. The scope and line
 * of a definition found that way either settle the answer or let the climb go on. If no ancestor
 * settles it, the search moves to the preceding sibling statements that start on the same line.
 * The scans keep no state between calls.
 */
#include "pycheckers/common/binding_scans.h"

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"

namespace vexorin {
namespace {

using namespace tree_terms;

bool is_assign_name_of(const ModuleGraph& graph, GNode node, SymId name) {
    return kind_of(graph, node) == NodeKind::AssignName && node_name_id(graph, node) == name;
}

// Searches the whole subtree, so for a loop an assignment in its body matches as well as the loop
// target.
std::optional<GNode> first_assign_name_below(const ModuleGraph& graph, GNode e, SymId name) {
    return find_descendant(graph, e, [&](GNode d) { return is_assign_name_of(graph, d, name); });
}

// Looks at the direct statements of the `if` body and no deeper: a plain name among an
// assignment's targets, or a `nonlocal` that lists the name. A tuple target such as `a, b = t`
// does not match.
std::optional<GNode> in_if_body(const ModuleGraph& graph, GNode e, SymId name) {
    for (NodeId s : graph_node(graph, e).as<nodes::Branch>().body) {
        const Node& st = graph_node(graph, {e.m, s});
        if (st.kind == NodeKind::Assign) {
            for (NodeId t : st.as<nodes::Assign>().targets)
                if (is_assign_name_of(graph, {e.m, t}, name))
                    return GNode{e.m, t};
        } else if (st.kind == NodeKind::Nonlocal) {
            // The names here are atoms rather than nodes, so a match returns the whole `nonlocal`
            // statement.
            for (Atom a : st.as<nodes::Names>().names)
                if (atom_sym(graph, e.m, a) == name)
                    return GNode{e.m, s};
        }
    }
    return std::nullopt;
}

std::optional<GNode> in_with_items(const ModuleGraph& graph, GNode use, GNode e, SymId name) {
    for (const nodes::WithItem& item : graph_node(graph, e).as<nodes::With>().items) {
        // Items are evaluated left to right, so a use inside this item's context expression comes
        // before its target and the later ones are bound. In `with a as x, f(x) as y` the use of x
        // finds the first target; in `with f(x) as x` it finds nothing.
        if (node_within(graph, {e.m, item.context_expr}, use))
            return std::nullopt;
        if (item.optional_vars && is_assign_name_of(graph, {e.m, *item.optional_vars}, name))
            return GNode{e.m, *item.optional_vars};
    }
    return std::nullopt;
}

// Whether the parameter named `name` has a default; none when it is no parameter.
std::optional<bool> parameter_has_default(const ModuleGraph& graph, ModId m,
                                          const nodes::Arguments& a, SymId name) {
    // Positional-only and ordinary parameters share one list of defaults, so they must be joined
    // before their positions are compared with it.
    NodeList positional = a.posonlyargs;
    positional.insert(positional.end(), a.args.begin(), a.args.end());
    // Defaults line up with the last parameters. For `(a, b, c=1)` there are 3 parameters and 1
    // default: b at index 1 gives 1 + 1 >= 3, false, and c at index 2 gives 2 + 1 >= 3, true.
    for (std::size_t i = 0; i < positional.size(); ++i)
        if (is_assign_name_of(graph, {m, positional[i]}, name))
            return i + a.defaults.size() >= positional.size();
    // Keyword-only defaults are stored by position, with an empty entry where the parameter has
    // none.
    for (std::size_t i = 0; i < a.kwonlyargs.size(); ++i)
        if (is_assign_name_of(graph, {m, a.kwonlyargs[i]}, name))
            return i < a.kw_defaults.size() && a.kw_defaults[i].has_value();
    if ((a.vararg && atom_sym(graph, m, *a.vararg) == name) ||
        (a.kwarg && atom_sym(graph, m, *a.kwarg) == name))
        return false;
    return std::nullopt;
}

// Separates a use within the argument list from one elsewhere in the function. The function's own
// name is tried last, so a parameter of the same name wins over it.
std::optional<GNode> in_parameters(const ModuleGraph& graph, GNode use, GNode e, SymId name) {
    const Node& node = graph_node(graph, e);
    const NodeId args = node.kind == NodeKind::Lambda ? node.as<nodes::Lambda>().args
                                                      : node.as<nodes::FunctionDef>().args;
    const nodes::Arguments& a = graph_node(graph, {e.m, args}).as<nodes::Arguments>();
    std::optional<bool> has_default = parameter_has_default(graph, e.m, a, name);
    if (has_default) {
        if (!node_within(graph, {e.m, args}, use))
            return e;
        if (!*has_default)
            return e;
        // The use is in the argument list and the parameter has a default, as in `lambda x=x: x`,
        // where the second x is read outside the lambda. The parameter therefore does not define
        // it, and the question passes to the node around the function.
        std::optional<GNode> parent = node_parent(graph, e);
        if (!parent)
            return std::nullopt;
        return definition_in_enclosing_node(graph, use, name, *parent);
    }
    if (node.kind != NodeKind::Lambda &&
        atom_sym(graph, e.m, node.as<nodes::FunctionDef>().name) == name)
        return e;
    return std::nullopt;
}

bool binds_name(const ModuleGraph& graph, GNode statement, SymId name) {
    return find_descendant(graph, statement,
                           [&](GNode d) {
                               return is_assign_name_of(graph, d, name) ||
                                      import_alias_binds(graph, d, name);
                           })
        .has_value();
}

} // namespace

std::optional<GNode> definition_in_enclosing_node(const ModuleGraph& graph, GNode use, SymId name,
                                                  GNode e) {
    switch (kind_of(graph, e)) {
    case NodeKind::For:
    case NodeKind::AsyncFor:
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::DictComp:
    case NodeKind::GeneratorExp:
        return first_assign_name_below(graph, e, name);
    case NodeKind::If:
        return in_if_body(graph, e, name);
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return in_with_items(graph, use, e, name);
    case NodeKind::ExceptHandler: {
        const OptNodeId h = graph_node(graph, e).as<nodes::ExceptHandler>().name;
        if (h && is_assign_name_of(graph, {e.m, *h}, name))
            return GNode{e.m, *h};
        return std::nullopt;
    }
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::Lambda:
        return in_parameters(graph, use, e, name);
    default:
        return std::nullopt;
    }
}

// Accepts name nodes that are read, assigned or deleted; other kinds give false at once.
bool bound_earlier_on_same_line(const ModuleGraph& graph, GNode use) {
    const NodeKind uk = kind_of(graph, use);
    if (uk != NodeKind::Name && uk != NodeKind::AssignName && uk != NodeKind::DelName)
        return false;
    const std::optional<SymId> name = node_name_id(graph, use);
    if (!name)
        return false;
    const std::uint32_t line = node_lineno(graph, use);
    for (GNode a : node_ancestors(graph, use)) {
        std::optional<GNode> x = definition_in_enclosing_node(graph, use, *name, a);
        if (!x)
            continue;
        const GNode s = node_scope(graph, *x);
        const NodeKind sk = kind_of(graph, s);
        if (is_comprehension_scope_kind(sk) || sk == NodeKind::Lambda)
            return true;
        // A definition in a function scope ends the climb with a yes or a no. With x assigned
        // under an `if` in f, a use in that same body has the same scope and gives true, while a
        // use in a def nested there has another function as its scope and gives false.
        if (is_function_kind(sk)) {
            const GNode v = node_scope(graph, use);
            return v == s || !is_function_kind(kind_of(graph, v));
        }
        if (node_lineno(graph, *x) < line)
            return true;
        // The definition is not on an earlier line, so a compound statement around it must start
        // on the use's line. In `for x in xs: print(x)` at module level, the `for` supplies that.
        // `if` is not among these kinds, so the climb goes on.
        for (GNode xa : node_ancestors(graph, *x)) {
            const NodeKind k = kind_of(graph, xa);
            if (node_lineno(graph, xa) == line &&
                (k == NodeKind::For || k == NodeKind::AsyncFor || k == NodeKind::While ||
                 k == NodeKind::With || k == NodeKind::AsyncWith || k == NodeKind::Try ||
                 k == NodeKind::ExceptHandler))
                return true;
        }
    }
    GNode st = use;
    if (!node_is_statement(graph, st)) {
        std::optional<GNode> s = enclosing_statement(graph, use);
        if (!s)
            return false;
        st = *s;
    }
    // This is the line of the enclosing statement, which can be above the use's own line when the
    // statement spans several.
    const std::uint32_t l = node_lineno(graph, st);
    // Steps back one sibling at a time and stops at the first that starts on another line or when
    // none is left. For `x = 1; y = 2; print(x)` it passes `y = 2` and answers true at `x = 1`.
    for (;;) {
        std::optional<GNode> p = previous_sibling_statement(graph, st);
        if (!p || node_lineno(graph, *p) != l)
            return false;
        if (binds_name(graph, *p, *name))
            return true;
        st = *p;
    }
}

} // namespace vexorin
