/*
 * Decides, for one use of a name, which scope binds it and whether the binding comes before the
 * use. check_name_use walks the stack of scope records from the innermost outward, skips those the
 * use cannot see, and has resolve_name_in_scope judge the others until a result is Settled; if
 * none is, the undefined-name check follows. Definitions handed back on the way are marked as used
 * in their record, and later uses depend on that mark. The memo tables in VariablesState are
 * filled per scope on first demand and not refreshed, so they hold only while the trees stay
 * unchanged.
 */
#include "pycheckers/variables/use.h"

#include <string>

#include "pycheckers/common/binding_scans.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/filter.h"
#include "pycheckers/variables/loops.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using namespace vars;
using Defs = std::vector<GNode>;

bool is_module_special_name(std::string_view text) {
    return text == "__name__" || text == "__doc__" || text == "__file__" || text == "__path__" ||
           text == "__package__";
}

bool holds_scope(const std::vector<GNode>& list, GNode g) {
    return std::find(list.begin(), list.end(), g) != list.end();
}

std::uint32_t line_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_lineno(graph, g);
}

const std::unordered_set<SymId>& global_names_of(VariablesState& state, const ModuleGraph& graph,
                                                 GNode scope) {
    auto it = state.global_names_memo.find(scope);
    if (it == state.global_names_memo.end())
        it = state.global_names_memo.emplace(scope, collect_global_names(graph, scope)).first;
    return it->second;
}

const ScopeBindings& scope_bindings_of(VariablesState& state, const ModuleGraph& graph,
                                       GNode scope) {
    auto it = state.scope_bindings_memo.find(scope);
    if (it != state.scope_bindings_memo.end())
        return it->second;
    ScopeBindings b;
    for_each_descendant(graph, scope, [&](GNode d) {
        const Node& node = node_lookup::graph_node(graph, d);
        if (node.kind == NodeKind::AssignName) {
            if (std::optional<SymId> id = node_name_id(graph, d))
                b.assigned.insert(*id);
        } else if (const std::vector<nodes::Alias>* aliases = import_aliases(node)) {
            for (const nodes::Alias& a : *aliases)
                b.imported.insert(atom_sym(graph, d.m, alias_bound_atom(a)));
        }
    });
    return state.scope_bindings_memo.emplace(scope, std::move(b)).first->second;
}

// Whether the scope of the use binds the name itself (not through a `global`).
bool assigned_locally(VariablesState& state, const ModuleGraph& graph, GNode use, SymId name) {
    const GNode scope = node_scope(graph, use);
    const ScopeBindings& b = scope_bindings_of(state, graph, scope);
    if (b.assigned.contains(name))
        return true;
    if (!b.imported.contains(name))
        return false;
    return !global_names_of(state, graph, scope).contains(name);
}

// Inside a lambda body or comprehension below the frame (not in the parts that
// the enclosing scope evaluates).
bool in_lambda_or_comprehension_body(const ModuleGraph& graph, GNode use, GNode frame) {
    // child is the node by which the climb reached parent, so each test can tell which part of the
    // parent holds the use. In `[x for a in x]` the last x climbs through iter and then the first
    // generator and counts as outside, whereas the first x enters the comprehension by its element
    // and counts as inside.
    GNode child = use;
    for (std::optional<GNode> parent = node_lookup::node_parent(graph, use);
         parent && *parent != frame;
         child = *parent, parent = node_lookup::node_parent(graph, *parent)) {
        const Node& p = node_lookup::graph_node(graph, *parent);
        if (p.kind == NodeKind::Lambda &&
            !(child.m == parent->m && child.n == p.as<nodes::Lambda>().args))
            return true;
        if (p.kind == NodeKind::Comprehension &&
            !(child.m == parent->m && child.n == p.as<nodes::Comprehension>().iter))
            return true;
        if (is_comprehension_scope_kind(p.kind)) {
            const IdList& gens = p.kind == NodeKind::DictComp ? p.as<nodes::DictComp>().generators
                                                              : p.as<nodes::Comp>().generators;
            if (!(!gens.empty() && child.m == parent->m && child.n == gens.front()))
                return true;
        }
    }
    return false;
}

// Whether a class record is left out for a use below it, in an inner scope.
bool class_scope_excluded(const ModuleGraph& graph, GNode use, GNode frame, SymId name) {
    const bool hdr = in_function_header(graph, use, frame);
    const bool bases = is_in_class_bases(graph, frame, use);
    // A default, annotation or decorator in a function header, and a base of a class, are
    // evaluated in the scope around the frame, so the name is looked up there instead of in the
    // frame.
    GNode locals = frame;
    if (hdr || bases)
        if (std::optional<GNode> up = node_lookup::node_parent(graph, frame))
            locals = node_scope(graph, *up);
    const bool has = scope_has_local(graph, locals, name);
    const bool cls = kind_of(graph, frame) == NodeKind::ClassDef || hdr;
    // The record stays visible only to code that runs as part of the class body. For a class with
    // x, `def f(self, a=x)` sees it; the body of f and the element of `[x for _ in r]` do not.
    return !(cls && has && !in_lambda_or_comprehension_body(graph, use, frame));
}

// True sends check_name_use on to the next record. start is the index of the innermost record, so
// index != start means that the use sits in a scope inside this one.
bool record_passed_over(VariablesState& state, CheckerCtx& ctx, GNode use, GNode frame, SymId name,
                        std::size_t index, std::size_t start) {
    const ModuleGraph& graph = ctx.graph;
    const ScopeRecord& r = state.scopes[index];
    switch (r.scope_kind) {
    case ScopeKind::Lambda:
        return in_parameter_defaults(graph, use, r.scope_node);
    case ScopeKind::Function:
        // The header runs in the enclosing scope, but type parameters are already visible there:
        // in `def f[T](a: T)` the T must be found in the function's own record.
        return in_function_header(graph, use, r.scope_node) &&
               !declares_type_param_name(graph, r.scope_node, name);
    case ScopeKind::Class: {
        if (is_in_class_bases(graph, r.scope_node, use))
            return !declares_type_param_name(graph, r.scope_node, name);
        if (index != start && class_scope_excluded(graph, use, frame, name))
            return !declares_type_param_name(graph, r.scope_node, name);
        const std::optional<GNode> p = node_lookup::node_parent(graph, use);
        return kind_is(graph, p, NodeKind::Keyword) &&
               kind_is(graph, node_lookup::node_parent(graph, *p), NodeKind::ClassDef);
    }
    default:
        return false;
    }
}

bool class_dunder_in_method(ModuleGraph& graph, GNode use) {
    for (std::optional<GNode> a = node_lookup::node_parent(graph, use); a;
         a = node_lookup::node_parent(graph, *a)) {
        // A plain function does not end the climb: `__class__` in a function nested in a method is
        // still accepted once the climb reaches the method.
        if (!is_function(graph, *a) || function_type(graph, *a) == FunctionKind::Function)
            continue;
        std::optional<GNode> parent = node_lookup::node_parent(graph, *a);
        if (parent && kind_of(graph, frame_of_node(graph, *parent)) == NodeKind::ClassDef)
            return true;
    }
    return false;
}

void report_undefined(CheckerCtx& ctx, GNode use, SymId name) {
    const std::string_view text = name_view(ctx.graph, name);
    if (is_module_special_name(text))
        return;
    if (text == "__class__" && class_dunder_in_method(ctx.graph, use))
        return;
    if (builtin_name_ids(ctx.cache, ctx.graph)->contains(name))
        return;
    if (is_exception_handled(ctx.graph, ctx.cache, use, "NameError"))
        return;
    report(ctx, msg::undefined_variable, use, Where::Own, {text});
}

// Handles a name that the record knows but for which the filter left no definition. The name is
// settled here with or without a message, so outer records are not searched.
ResolveResult unfound_definitions(VariablesState& state, CheckerCtx& ctx, GNode use, SymId name,
                                  std::size_t index) {
    ModuleGraph& graph = ctx.graph;
    ScopeRecord& r = state.scopes[index];
    const std::string text = name_text(graph, name);
    auto quiet = [&] {
        if (ctx.future_annotations && is_annotation_node(graph, use))
            return true;
        if (inside_type_params(graph, use))
            return true;
        if (builtin_name_ids(ctx.cache, ctx.graph)->contains(name))
            return true;
        // Python does not evaluate annotations of local variables in a function, so a name in one
        // cannot fail. The use may also sit in the assigned value, hence the test that the
        // annotation holds it.
        if (auto ann =
                nearest_ancestor(graph, use, [](NodeKind k) { return k == NodeKind::AnnAssign; })) {
            const GNode annotation{
                ann->first.m,
                node_lookup::graph_node(graph, ann->first).as<nodes::AnnAssign>().annotation};
            if ((annotation == use || node_within(graph, annotation, use)) &&
                enclosing_function(graph, ann->first))
                return true;
        }
        // Climbs from the use's frame to the nearest frame that encloses every uncertain
        // definition; a nonlocal declaration found for a frame that does so keeps the use silent.
        // Without uncertain definitions the use's own frame qualifies at once, since all_of holds
        // for an empty list.
        std::vector<GNode> frames;
        if (auto it = r.uncertain_used_names.find(name); it != r.uncertain_used_names.end())
            for (GNode d : it->second)
                frames.push_back(frame_of_node(graph, d));
        for (GNode f = frame_of_node(graph, use);;) {
            const bool enc = std::all_of(frames.begin(), frames.end(), [&](GNode df) {
                return df == f || node_within(graph, f, df);
            });
            if (enc && declared_nonlocal_before(state, graph, use, f))
                return true;
            if (enc)
                break;
            std::optional<GNode> up = node_lookup::node_parent(graph, f);
            if (!up)
                break;
            f = frame_of_node(graph, *up);
        }
        // Filled below after a report on a name defined under a type-checking test: further uses
        // of it in the same scope stay silent.
        auto tc = state.type_checking_use_scopes.find(text);
        return tc != state.type_checking_use_scopes.end() &&
               holds_scope(tc->second, node_scope(graph, use));
    };
    bool reported = false;
    if (!quiet()) {
        report(ctx,
               r.one_branch_names.contains(name) ? msg::possibly_used_before_assignment
                                                 : msg::used_before_assignment,
               use, Where::Own, {text});
        reported = true;
    }
    const Defs list = state.scopes[index].uncertain_used_names[name];
    Defs tc, rest;
    for (GNode d : list) {
        const NodeKind k = kind_of(graph, d);
        if ((k == NodeKind::ClassDef || k == NodeKind::Import || k == NodeKind::ImportFrom) &&
            under_type_checking_test(graph, ctx.cache, d))
            tc.push_back(d);
    }
    if (reported && !tc.empty())
        state.type_checking_use_scopes[text].push_back(node_scope(graph, use));
    for (GNode d : list)
        if (!holds_scope(tc, d))
            rest.push_back(d);
    return {ResolveAction::Settled, std::move(rest)};
}

// mb leads resolve_name_in_scope to violation unless one of its further tests prevents it, outer
// sends the search on to the next record, and ar is one of the conditions under which violation
// can leave the name to outer records.
struct Facts {
    bool mb = true, ar = false, outer = false;
};

// The collected non-module, non-class scopes reached from the two start nodes.
bool break_scopes_differ(const ModuleGraph& graph, std::optional<GNode> scope,
                         std::optional<GNode> defscope, GNode frame) {
    std::vector<GNode> collected;
    auto collect = [&](GNode node) {
        for (;;) {
            const NodeKind k = kind_of(graph, node);
            if (k != NodeKind::Module && k != NodeKind::ClassDef) {
                if (!holds_scope(collected, node))
                    collected.push_back(node);
                return;
            }
            std::optional<GNode> up = node_lookup::node_parent(graph, node);
            if (!up)
                return;
            node = node_scope(graph, *up);
        }
    };
    // Each start adds at most one scope, the first one outward that is neither module nor class.
    // Two methods of one module-level class add none, so the caller falls back to comparing lines.
    collect(scope ? *scope : frame);
    if (defscope)
        collect(*defscope);
    return collected.size() > 1;
}

std::optional<GNode> parent_scope(const ModuleGraph& graph, GNode g) {
    std::optional<GNode> up = node_lookup::node_parent(graph, g);
    if (!up)
        return std::nullopt;
    return node_scope(graph, *up);
}

// Sets mb in two stages. The first asks whether the scopes make the order matter; the second
// overrides this for lambdas, class members and a class that names itself, and otherwise checks an
// mb that is still true against the line numbers.
Facts violation_analysis(VariablesState& state, CheckerCtx& ctx, GNode use, GNode use_stmt,
                         GNode frame, SymId name, GNode defnode, GNode defstmt, GNode defframe,
                         bool same, bool rec, ScopeKind base) {
    ModuleGraph& graph = ctx.graph;
    Facts f;
    if (same) {
        bool to_step4 = false;
        // A frame without a parent is the module. There a read before the module's own assignment
        // still finds the builtin, so `max` can be used above a line `max = 3`.
        if (!node_lookup::node_parent(graph, frame)) {
            if (is_module_special_name(name_text(graph, name)) ||
                !builtins_lookup(graph, name).definitions.empty())
                f.mb = false;
        } else if ((is_function(graph, frame) ||
                    kind_of(graph, frame_of_node(graph, use)) == NodeKind::Lambda) &&
                   assigned_locally(state, graph, use, name)) {
            // A name assigned in a function is local to its whole body, so a module binding cannot
            // stand in for it.
            to_step4 = true;
        } else {
            LookupResultRef globals = cached_name_lookup(graph, frame.m, 0, name);
            if (!globals->definitions.empty()) {
                f.mb = false;
                // In a class body, `x = x` with a module-level x reads the module's one: the
                // definition at hand is the binding still being made, so the search must go on
                // outward.
                f.outer = use_stmt == defstmt && kind_of(graph, defnode) != NodeKind::Comprehension;
            } else {
                to_step4 = true;
            }
        }
        if (to_step4 && scope_has_local(graph, frame, name))
            f.mb = !declared_nonlocal_before(state, graph, use, frame);
    } else {
        const std::optional<GNode> scope = parent_scope(graph, frame);
        const std::optional<GNode> defscope = parent_scope(graph, defframe);
        bool done = false;
        if (kind_of(graph, frame) == NodeKind::ClassDef && scope != defscope &&
            scope == enclosing_function(graph, use)) {
            f.mb = false;
            done = true;
        }
        if (!done && is_function(graph, frame)) {
            if (node_within(graph, frame, defframe)) {
                f.mb = line_of(graph, use) < line_of(graph, defframe);
                done = true;
            } else {
                const std::optional<GNode> p = node_lookup::node_parent(graph, use);
                const bool header_parent =
                    p && (is_function(graph, *p) || kind_of(graph, *p) == NodeKind::Arguments);
                if (!header_parent) {
                    // A use in the function's body runs on the call, by which time a definition in
                    // another frame may exist. One directly in the header is evaluated with the
                    // `def` and goes on to the tests below.
                    f.mb = false;
                    done = true;
                }
            }
        }
        if (!done)
            f.mb = break_scopes_differ(graph, scope, defscope, frame)
                       ? false
                       : line_of(graph, frame) < line_of(graph, defframe);
    }

    const std::optional<GNode> use_parent = node_lookup::node_parent(graph, use);
    if (base == ScopeKind::Lambda && kind_of(graph, frame) == NodeKind::ClassDef &&
        scope_has_local(graph, frame, name)) {
        f.mb = true;
        const Node& dn = node_lookup::graph_node(graph, defnode);
        if (dn.kind == NodeKind::Arguments && use.m == defnode.m &&
            holds(dn.as<nodes::Arguments>().defaults, use.n)) {
            const Defs first = scope_locals_lookup(graph, frame, name);
            f.mb = first.empty() || line_of(graph, first.front()) >= line_of(graph, defstmt);
        }
    } else if (kind_of(graph, defframe) == NodeKind::ClassDef && is_function(graph, frame)) {
        const OptNodeId returns =
            node_lookup::graph_node(graph, frame).as<nodes::FunctionDef>().returns;
        // Only a use that is itself the whole return annotation matches, not a name inside a
        // larger one. Inside the class, the annotation is evaluated when the `def` runs, so the
        // first class binding must be on an earlier line than the function: 3 against 6 clears mb,
        // 8 against 6 sets it.
        if (returns && GNode{frame.m, *returns} == use) {
            if (node_within(graph, defframe, use)) {
                f.ar = true;
                const Defs first = scope_locals_lookup(graph, defframe, name);
                f.mb = first.empty() || line_of(graph, first.front()) >= line_of(graph, frame);
            } else {
                const std::optional<GNode> dp = node_lookup::node_parent(graph, defframe);
                const std::vector<GNode> ancestors = node_ancestors(graph, frame);
                const bool outermost_is_module = dp && kind_of(graph, *dp) == NodeKind::Module &&
                                                 !ancestors.empty() && ancestors.back() == *dp;
                const bool in_function =
                    std::any_of(ancestors.begin(), ancestors.end(),
                                [&](GNode a) { return is_function(graph, a); });
                if (outermost_is_module && in_function) {
                    f.ar = true;
                    f.mb = false;
                }
            }
        }
        if (kind_is(graph, use_parent, NodeKind::Arguments))
            f.mb = line_of(graph, use_stmt) <= line_of(graph, defstmt);
    } else if (rec) {
        f.mb = true;
    } else if (f.mb) {
        const std::uint32_t ls = line_of(graph, use_stmt), ld = line_of(graph, defstmt);
        if (ls > ld) {
            f.mb = false;
        } else if (ls == ld) {
            const NodeKind dk = kind_of(graph, defstmt);
            const bool own_binding_kind = dk == NodeKind::Return || dk == NodeKind::Assign ||
                                          dk == NodeKind::AugAssign || dk == NodeKind::AnnAssign ||
                                          dk == NodeKind::TypeAlias || dk == NodeKind::Match ||
                                          dk == NodeKind::Expr;
            if (same && is_function(graph, defframe) && node_within(graph, frame, use) &&
                (is_type_param_node(graph, defframe, defnode) || use_stmt != defstmt)) {
                f.mb = false;
            } else if (own_binding_kind && may_read_own_binding(graph, defstmt) && same &&
                       node_within(graph, frame, use) && use_stmt == defstmt) {
                f.mb = false;
            } else if (kind_of(graph, defnode) == NodeKind::NamedExpr && same &&
                       node_within(graph, frame, use_stmt) && use_stmt == defstmt &&
                       node_precedes(graph, defnode, use)) {
                // The value is evaluated before the name is bound: `(n := n + 1)` reads n too
                // early and sets mb, while `(n := 5) + n` clears it.
                const GNode value{
                    defnode.m,
                    node_lookup::graph_node(graph, defnode).as<nodes::NamedExpr>().value};
                f.mb = value == use || node_within(graph, value, use);
            } else if (kind_of(graph, defframe) == NodeKind::ClassDef) {
                f.mb = !is_type_param_node(graph, defframe, defnode);
            } else {
                f.mb = true;
            }
        }
    }
    return f;
}

ResolveResult violation(CheckerCtx& ctx, GNode use, GNode use_stmt, GNode frame, SymId name,
                        GNode defstmt, const Facts& f, bool rec, ScopeKind base,
                        const Defs& found) {
    ModuleGraph& graph = ctx.graph;
    const NodeKind uk = kind_of(graph, use);
    const NodeKind sk = kind_of(graph, use_stmt);
    // The use is itself a target of the statement that defines the name, as in `x += 1`, so the
    // statement needs a value that it cannot supply.
    const bool dbs = use_stmt == defstmt && (uk == NodeKind::AssignName || uk == NodeKind::DelName);
    // In these cases the record offers no usable value, yet nothing is reported here: outer
    // records usually get their turn, and report_undefined takes over if none settles the name.
    if (f.ar || dbs || rec || kind_of(graph, defstmt) == NodeKind::Delete) {
        if (is_exception_handled(graph, ctx.cache, use, "NameError"))
            return {ResolveAction::Settled, found};
        if ((is_function_kind(sk) || sk == NodeKind::Arguments || sk == NodeKind::AnnAssign) &&
            ctx.future_annotations && scope_has_local(graph, {use.m, 0}, name))
            return {ResolveAction::Settled, found};
        // GoOn with a list: check_name_use marks the target as used in this record and still
        // searches the outer ones.
        if (dbs)
            return {ResolveAction::GoOn, Defs{use}};
        return {ResolveAction::GoOn, std::nullopt};
    }
    const std::string_view text = name_view(graph, name);
    if (base == ScopeKind::Lambda) {
        // A lambda body runs later, so late bindings are accepted in general; the exception is a
        // name local to the class frame whose definition is on the same or a later line.
        if (kind_of(graph, frame) == NodeKind::ClassDef && scope_has_local(graph, frame, name) &&
            line_of(graph, use_stmt) <= line_of(graph, defstmt))
            report(ctx, msg::used_before_assignment, use, Where::Own, {text});
        return {ResolveAction::Settled, found};
    }
    const bool an = sk == NodeKind::AnnAssign;
    const bool ta = sk == NodeKind::TypeAlias;
    bool notdef = false;
    if (is_function_kind(sk)) {
        const NodeId args = node_lookup::graph_node(graph, use_stmt).as<nodes::FunctionDef>().args;
        const nodes::Arguments& a =
            node_lookup::graph_node(graph, {use_stmt.m, args}).as<nodes::Arguments>();
        // Defaults are evaluated at the `def` even when annotations are postponed, so they stay
        // due for a report. The match is by node id, which means something only within one module,
        // hence the test of use.m.
        const bool in_defaults =
            use.m == use_stmt.m &&
            (holds(a.defaults, use.n) || std::find(a.kw_defaults.begin(), a.kw_defaults.end(),
                                                   OptNodeId{use.n}) != a.kw_defaults.end());
        notdef = !in_defaults;
    }
    // Type aliases are evaluated lazily in either mode. Postponed evaluation also exempts
    // annotated assignments and the function header outside the defaults; without it, an annotated
    // assignment is exempt only inside a function.
    bool due;
    if (ctx.future_annotations)
        due = !(ta || an || (is_function_kind(sk) && notdef));
    else
        due = !(ta || (an && enclosing_function(graph, use_stmt)));
    if (due)
        report(ctx, msg::used_before_assignment, use, Where::Own, {text});
    return {ResolveAction::Settled, found};
}

// The order is right, yet three kinds of definition may still give no value at the use: a bare
// annotation, the class being defined, and a walrus in a branch that cannot run.
ResolveResult no_violation(VariablesState& state, CheckerCtx& ctx, GNode use, SymId name,
                           GNode defnode, GNode defstmt, GNode defframe, const Defs& found) {
    ModuleGraph& graph = ctx.graph;
    if (!builtin_name_ids(ctx.cache, ctx.graph)->contains(name) &&
        is_annotation_only_binding(state, graph, use, defstmt)) {
        const bool local = !scope_locals_lookup(graph, node_scope(graph, use), name).empty();
        report(ctx, local ? msg::used_before_assignment : msg::undefined_variable, use, Where::Own,
               {name_text(graph, name)});
        return {ResolveAction::Settled, found};
    }
    if (kind_of(graph, defstmt) == NodeKind::ClassDef &&
        !is_type_param_node(graph, defframe, defnode))
        return first_level_self_reference(ctx.future_annotations, graph, use, defstmt, found);
    if (kind_of(graph, defnode) == NodeKind::NamedExpr) {
        const std::optional<GNode> p = node_lookup::node_parent(graph, defnode);
        if (kind_is(graph, p, NodeKind::IfExp)) {
            const nodes::IfExp ifexp = node_lookup::graph_node(graph, *p).as<nodes::IfExp>();
            std::optional<Value> v =
                infer_single_value_cached(graph, ctx.cache, {p->m, ifexp.test});
            std::optional<ConstValue> c;
            if (v)
                c = value_constant(graph, *v);
            // With the test known to be True, `0 if True else (n := 1)` does not run the else
            // branch, so n stays unbound. Only a bool constant counts; a test of `1` decides
            // nothing.
            if (c && std::holds_alternative<bool>(c->data)) {
                const bool truth = std::get<bool>(c->data);
                const bool dead = defnode.m == p->m && ((defnode.n == ifexp.orelse && truth) ||
                                                        (defnode.n == ifexp.body && !truth));
                if (dead) {
                    report(ctx, msg::undefined_variable, use, Where::Own, {name_text(graph, name)});
                    return {ResolveAction::Settled, found};
                }
            }
        }
    }
    return {ResolveAction::Settled, found};
}

} // namespace

// Judges one record. The filter has three results: nothing, which passes the use on outward; an
// empty list, which goes to unfound_definitions; and a list of definitions, of which the first is
// the one whose position is judged.
ResolveResult resolve_name_in_scope(VariablesState& state, CheckerCtx& ctx, GNode use, SymId name,
                                    GNode use_stmt, GNode frame, std::size_t index,
                                    ScopeKind base) {
    ModuleGraph& graph = ctx.graph;
    // The name is already marked as used in this record, so its order is not judged again; the
    // loop check still runs because it concerns this particular use.
    if (state.scopes[index].used_names.contains(name)) {
        check_cell_var_from_loop(ctx, use, name);
        return {ResolveAction::Settled, std::nullopt};
    }
    std::optional<Defs> found = filter_scope_definitions(state, index, ctx, use);
    if (!found)
        return {ResolveAction::GoOn, std::nullopt};
    if (found->empty())
        return unfound_definitions(state, ctx, use, name, index);
    check_cell_var_from_loop(ctx, use, name);
    const GNode defnode = assignment_target_owner(graph, found->front());
    const GNode defstmt = statement_of_node(graph, defnode);
    const GNode defframe = frame_of_node(graph, defstmt);
    const bool same = frame == defframe;
    bool rec = false;
    // A class whose body names the class itself, as in `class C: y = C`: Python binds the name
    // only after the body has run.
    if (same && node_within(graph, frame, use) && kind_of(graph, frame) == NodeKind::ClassDef &&
        node_name_string(graph, frame) == name_text(graph, name)) {
        if (!nearest_ancestor(graph, use, [](NodeKind k) { return k == NodeKind::Lambda; })) {
            rec = true;
        } else {
            // A lambda body in the class can run after the class is bound and is settled without a
            // list. Its defaults are evaluated at once, so `class C: f = lambda a=C: a` counts as
            // a self-reference, provided the lambda stands directly in the class.
            const std::optional<GNode> up = node_lookup::node_parent(graph, node_scope(graph, use));
            if (in_parameter_defaults(graph, use, std::nullopt) && up &&
                node_scope(graph, *up) == frame)
                rec = true;
            else
                return {ResolveAction::Settled, std::nullopt};
        }
    }
    const Facts f = violation_analysis(state, ctx, use, use_stmt, frame, name, defnode, defstmt,
                                       defframe, same, rec, base);
    // Must come before the step to no_violation: outer is set together with a false mb, which
    // would settle the name on the very statement that is binding it.
    if (f.outer)
        return {ResolveAction::GoOn, std::nullopt};
    if (f.mb && !bound_earlier_on_same_line(graph, use) &&
        !in_try_body_and_handler(graph, use_stmt, defstmt, {"NameError"}))
        return violation(ctx, use, use_stmt, frame, name, defstmt, f, rec, base, *found);
    return no_violation(state, ctx, use, name, defnode, defstmt, defframe, *found);
}

// Entry for one name node of the module in ctx. A node without a statement or a name id, or an
// empty scope stack, ends the check without a message.
void check_name_use(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode use{m, n};
    const std::optional<GNode> stmt = enclosing_statement(graph, use);
    if (!stmt)
        return;
    const std::optional<SymId> name = node_name_id(graph, use);
    if (!name || state.scopes.empty())
        return;
    const GNode frame = node_scope(graph, *stmt);
    const std::size_t start = state.scopes.size() - 1;
    const ScopeKind base = state.scopes[start].scope_kind;
    bool settled = false;
    // The index is tested before it is lowered, so a start of 2 visits 2, 1 and 0 and the body
    // does not see a wrapped unsigned value.
    for (std::size_t i = start + 1; i-- > 0;) {
        if (record_passed_over(state, ctx, use, frame, *name, i, start))
            continue;
        auto [action, list] = resolve_name_in_scope(state, ctx, use, *name, *stmt, frame, i, base);
        if (list && !list->empty()) {
            ScopeRecord& r = state.scopes[i];
            // The uncertain definitions are consumed along with the returned ones, because the use
            // may have read them. An absent or empty list leaves the record unmarked.
            Defs consumed = std::move(*list);
            const Defs& uncertain = r.uncertain_used_names[*name];
            consumed.insert(consumed.end(), uncertain.begin(), uncertain.end());
            mark_names_used(r, *name, std::move(consumed));
        }
        if (action == ResolveAction::Settled) {
            settled = true;
            break;
        }
    }
    if (!settled)
        report_undefined(ctx, use, *name);
    check_undefined_loop_variable(ctx, use, *name);
}

// An augmented assignment reads its target before binding it, so the target gets the checks of a
// use; names bound by other statements are ignored.
void check_augassign_target(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (kind_of(ctx.graph, binding_statement(ctx.graph, {m, n})) == NodeKind::AugAssign)
        check_name_use(state, ctx, n);
}

bool in_function_header(const ModuleGraph& graph, GNode node, GNode fn) {
    if (!is_function(graph, fn) || enclosing_statement(graph, node) != fn)
        return false;
    const nodes::FunctionDef& f = node_lookup::graph_node(graph, fn).as<nodes::FunctionDef>();
    const GNode args{fn.m, f.args};
    if (node_within(graph, args, node))
        return true;
    if (f.decorators && node_within(graph, {fn.m, *f.decorators}, node))
        return true;
    if (f.returns) {
        const GNode r{fn.m, *f.returns};
        if (r == node || node_within(graph, r, node))
            return true;
    }
    if (node.m != fn.m)
        return false;
    const nodes::Arguments& a = node_lookup::graph_node(graph, args).as<nodes::Arguments>();
    auto in = [&](std::span<const OptNodeId> l) {
        return std::find(l.begin(), l.end(), OptNodeId{node.n}) != l.end();
    };
    return in(a.posonly_annotations) || in(a.arg_annotations) || in(a.kwonly_annotations) ||
           a.vararg_annotation == node.n || a.kwarg_annotation == node.n;
}

static const IdList* type_params_of(const ModuleGraph& graph, GNode scope) {
    const Node& s = node_lookup::graph_node(graph, scope);
    if (is_function_kind(s.kind))
        return &s.as<nodes::FunctionDef>().type_params;
    if (s.kind == NodeKind::ClassDef)
        return &s.as<nodes::ClassDef>().type_params;
    return nullptr;
}

bool declares_type_param_name(const ModuleGraph& graph, GNode scope, SymId name) {
    const IdList* params = type_params_of(graph, scope);
    if (!params)
        return false;
    for (NodeId p : *params) {
        const Node& tp = node_lookup::graph_node(graph, {scope.m, p});
        if (tp.kind != NodeKind::TypeVar && tp.kind != NodeKind::ParamSpec &&
            tp.kind != NodeKind::TypeVarTuple)
            continue;
        // All three kinds are read through nodes::TypeVar, so the kind test above has to come
        // first.
        const GNode nm{scope.m, tp.as<nodes::TypeVar>().name};
        if (kind_of(graph, nm) == NodeKind::AssignName && node_name_id(graph, nm) == name)
            return true;
    }
    return false;
}

// Compares the node itself, whereas declares_type_param_name compares names: an ordinary binding
// of the same name does not match here.
bool is_type_param_node(const ModuleGraph& graph, GNode scope, GNode node) {
    const IdList* params = type_params_of(graph, scope);
    return params && node.m == scope.m && holds(*params, node.n);
}

std::unordered_set<SymId> collect_global_names(const ModuleGraph& graph, GNode scope) {
    std::unordered_set<SymId> names;
    for_each_descendant(graph, scope, [&](GNode d) {
        const Node& node = node_lookup::graph_node(graph, d);
        if (node.kind == NodeKind::Global)
            for (Atom a : node.as<nodes::Names>().names)
                names.insert(atom_sym(graph, d.m, a));
    });
    return names;
}

namespace {

// Some function below the scope declares the name nonlocal and binds it.
bool nested_function_rebinds(VariablesState& state, const ModuleGraph& graph, GNode scope,
                             SymId name) {
    auto it = state.nested_rebound_memo.find(scope);
    if (it == state.nested_rebound_memo.end()) {
        std::unordered_set<SymId> rebound;
        for_each_descendant(graph, scope, [&](GNode fn) {
            if (fn == scope || !is_function(graph, fn))
                return;
            // Both facts must come from the same walk: `nonlocal x` and `x = 1` in an inner
            // function make x count as rebound, while either alone does not.
            std::unordered_set<SymId> nonlocal, assigned;
            for_each_descendant(graph, fn, [&](GNode d) {
                const Node& node = node_lookup::graph_node(graph, d);
                if (node.kind == NodeKind::Nonlocal)
                    for (Atom a : node.as<nodes::Names>().names)
                        nonlocal.insert(atom_sym(graph, d.m, a));
                else if (node.kind == NodeKind::AssignName)
                    if (std::optional<SymId> id = node_name_id(graph, d))
                        assigned.insert(*id);
            });
            for (SymId n : nonlocal)
                if (assigned.contains(n))
                    rebound.insert(n);
        });
        it = state.nested_rebound_memo.emplace(scope, std::move(rebound)).first;
    }
    return it->second.contains(name);
}

} // namespace

// True when the use finds only bindings without a value for it, such as the bare annotation `x:
// int`. The walk goes from the scope of the use outward to the frame of the definition, and one
// real binding on the way ends it with false.
bool is_annotation_only_binding(VariablesState& state, const ModuleGraph& graph, GNode use,
                                GNode def_stmt) {
    const Node& ds = node_lookup::graph_node(graph, def_stmt);
    if (ds.kind != NodeKind::AnnAssign || ds.as<nodes::AnnAssign>().value)
        return false;
    const std::optional<SymId> name = node_name_id(graph, use);
    if (!name)
        return false;
    const GNode df = frame_of_node(graph, def_stmt);
    const bool samef = df == frame_of_node(graph, use);
    const std::optional<GNode> stop = node_lookup::node_parent(graph, df);
    const std::uint32_t use_line = line_of(graph, use);
    for (GNode p = use;;) {
        if (stop && p == *stop)
            return true;
        const GNode ps = node_scope(graph, p);
        if (nested_function_rebinds(state, graph, ps, *name))
            return false;
        for (GNode ref : scope_locals_lookup(graph, ps, *name)) {
            if (samef && line_of(graph, ref) > use_line)
                break;
            const std::optional<GNode> rp = node_lookup::node_parent(graph, ref);
            if (!rp)
                return false;
            const Node& rpn = node_lookup::graph_node(graph, *rp);
            if (rpn.kind == NodeKind::AnnAssign && !rpn.as<nodes::AnnAssign>().value)
                continue;
            // The walrus binds only after its value, which holds this use, so it does not supply
            // the value being read.
            if (rpn.kind == NodeKind::NamedExpr &&
                node_within(graph, {rp->m, rpn.as<nodes::NamedExpr>().value}, use))
                continue;
            return false;
        }
        const std::optional<GNode> up = node_lookup::node_parent(graph, ps);
        if (!up)
            return true;
        p = *up;
    }
}

// GoOn is kept for uses in the header of a method directly in the class, evaluated while the class
// is still unbound. A use in a method's body runs later and is settled.
ResolveResult first_level_self_reference(bool future_annotations, const ModuleGraph& graph,
                                         GNode use, GNode class_stmt, const Defs& found) {
    const GNode f = frame_of_node(graph, use);
    if (node_lookup::node_parent(graph, f) != class_stmt || statement_of_node(graph, use) != f)
        return {ResolveAction::Settled, found};
    // Postponed evaluation leaves the annotation unread while the class is being built; otherwise
    // `def f(self) -> C` inside C has to look for an outer C.
    if (is_annotation_node(graph, use))
        return {future_annotations ? ResolveAction::Settled : ResolveAction::GoOn, std::nullopt};
    const std::optional<GNode> p = node_lookup::node_parent(graph, use);
    // A call directly under the parameters, such as the default `a=C()`, is evaluated while the
    // class body still runs.
    if (kind_is(graph, p, NodeKind::Call) &&
        kind_is(graph, node_lookup::node_parent(graph, *p), NodeKind::Arguments))
        return {ResolveAction::GoOn, std::nullopt};
    return {ResolveAction::Settled, found};
}

} // namespace vexorin
