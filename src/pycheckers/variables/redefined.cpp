// Names that hide other names: a function's locals against the module's names and
// the built-ins, nested except handlers binding one name, and `global` statements.
#include <algorithm>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/base/intern.h"

namespace vexorin {
namespace {

using namespace vars;

// W0621 or W0622 for one local name of a function, or nothing.
void judge_local_name(CheckerCtx& ctx, SymId name, GNode d) {
    ModuleGraph& graph = ctx.graph;
    const std::vector<GNode> module_defs = scope_locals_lookup(graph, {d.m, 0}, name);
    // Every path through this branch returns, so a name that the module defines is not also judged
    // against the built-ins. A `global` statement refers to the module's own name and hides
    // nothing, so it goes straight to the built-in test.
    if (kind_of(graph, d) != NodeKind::Global && !module_defs.empty()) {
        const GNode first = module_defs.front();
        const Node& node = graph_node(graph, first);
        if (node.kind == NodeKind::ImportFrom &&
            atom_view(module_tree(graph, first.m), node.as<nodes::ImportFrom>().modname) ==
                "__future__")
            return;
        // One definition under a type-checking test is enough to drop the message, whereas the
        // `__future__` and except-handler tests look at the first definition only.
        for (GNode g : module_defs)
            if (under_type_checking_test(graph, ctx.cache, g))
                return;
        // Python deletes the name of `except E as e` when the handler ends, so afterwards there is
        // no module name left to hide.
        if (node.kind == NodeKind::AssignName) {
            std::optional<GNode> parent = node_parent(graph, first);
            if (parent && node_is_except_handler(graph, *parent))
                return;
        }
        const std::uint32_t line = node_lineno(graph, first);
        if (is_ignored_name(graph, d, name))
            return;
        report_in_node_module(ctx, msg::redefined_outer_name, d,
                              {name_text(graph, name), std::to_string(line)});
        return;
    }
    // An import from `builtins` binds the built-in itself and does not replace it.
    if (builtin_name_ids(ctx.cache, graph)->contains(name) && !is_builtins_import_from(graph, d))
        report_in_node_module(ctx, msg::redefined_builtin, d, {name_text(graph, name)});
}

bool is_module_special_name(std::string_view text) {
    static constexpr std::string_view kNames[] = {
        "__doc__",  "__new__",  "__dict__", "__file__",   "__init__",   "__name__",
        "__path__", "__spec__", "builtins", "__cached__", "__loader__", "__package__"};
    return std::find(std::begin(kNames), std::end(kNames), text) != std::end(kNames);
}

// A node that is a frame is its own answer, so for a `def` or class this does not reach the
// surrounding frame. Without any frame on the way, the root is returned.
GNode climb_to_frame(const ModuleGraph& graph, GNode g) {
    for (GNode at = g;;) {
        if (node_is_frame(graph, at))
            return at;
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            return at;
        at = *up;
    }
}

bool rebinds_after(const ModuleGraph& graph, const std::vector<GNode>& nodes, GNode scope,
                   SymId name, std::uint32_t line) {
    for (GNode d : nodes) {
        const NodeKind k = kind_of(graph, d);
        if (is_function_kind(k) || k == NodeKind::ClassDef) {
            // A `def` or class binds its name in the scope around it, so the scope is taken from
            // its parent and not from the node itself.
            std::optional<GNode> parent = node_parent(graph, d);
            if (node_name_string(graph, d) == name_text(graph, name) &&
                definition_first_line(graph, d) > line && parent &&
                node_scope(graph, *parent) == scope)
                return true;
        } else if (k == NodeKind::AssignName) {
            if (node_name_id(graph, d) == name && node_lineno(graph, d) > line &&
                node_scope(graph, d) == scope)
                return true;
        }
    }
    return false;
}

// Only plain names among the targets count, so `del x` matches while `del x[0]` and `del x.attr`
// do not.
bool deleted_after(const ModuleGraph& graph, const std::vector<GNode>& nodes, SymId name,
                   std::uint32_t line) {
    for (GNode d : nodes) {
        if (kind_of(graph, d) != NodeKind::Delete)
            continue;
        for (NodeId t : graph_node(graph, d).as<nodes::Delete>().targets) {
            const GNode target{d.m, t};
            const NodeKind k = kind_of(graph, target);
            if ((k == NodeKind::Name || k == NodeKind::AssignName || k == NodeKind::DelName) &&
                node_name_id(graph, target) == name && node_lineno(graph, target) > line)
                return true;
        }
    }
    return false;
}

} // namespace

void check_function_def(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // Pushed before the messages are tested, because the scope stack has to follow the tree even
    // while both messages are off.
    push_scope_record(state, ctx, m, n, ScopeKind::Function);
    if (!ctx.callbacks.enabled(msg::redefined_outer_name) &&
        !ctx.callbacks.enabled(msg::redefined_builtin))
        return;
    // The names are copied out so that the read guard is released before judging, which looks up
    // scope locals again. Only the first definition of each name is kept, giving at most one
    // message per name.
    std::vector<std::pair<SymId, GNode>> locals;
    {
        Rc<GraphModule> mod = module_by_id(ctx.graph, m);
        auto tables = mod->scope_locals.read();
        if (auto names = tables->find(n))
            for (const auto& [name, defs] : *names)
                if (!defs.empty())
                    locals.emplace_back(name, defs.front());
    }
    for (const auto& [name, d] : locals)
        judge_local_name(ctx, name, d);
}

// `except_handler_names` works as a stack of the named handlers enclosing the current one. A
// repeated name is reported once, against the outermost handler that binds it.
void check_except_handler_name(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const OptNodeId bound = graph_node(graph, {m, n}).as<nodes::ExceptHandler>().name;
    // A handler that binds no plain name neither hides anything nor joins the stack.
    if (!bound || kind_of(graph, {m, *bound}) != NodeKind::AssignName)
        return;
    const std::optional<SymId> name = node_name_id(graph, {m, *bound});
    for (const auto& [outer, outer_name] : state.except_handler_names)
        if (node_name_id(graph, outer_name) == name) {
            report(ctx, msg::redefined_outer_name, {m, n}, Where::Own,
                   {name ? name_text(graph, *name) : std::string(),
                    std::to_string(node_lineno(graph, outer))});
            break;
        }
    // Pushed after the search, so a handler is not compared with itself.
    state.except_handler_names.emplace_back(GNode{m, n}, GNode{m, *bound});
}

void leave_except_handler(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const OptNodeId bound = graph_node(graph, {m, n}).as<nodes::ExceptHandler>().name;
    // Repeats the condition under which the handler was pushed, which keeps pushes and pops
    // paired; a handler without a plain name must not remove an outer one's entry.
    if (bound && kind_of(graph, {m, *bound}) == NodeKind::AssignName &&
        !state.except_handler_names.empty())
        state.except_handler_names.pop_back();
}

void check_global_statement(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const GNode stmt{m, n};
    if (node_is_module(graph, climb_to_frame(graph, stmt))) {
        report(ctx, msg::global_at_module_level, stmt, Where::Own, {});
        return;
    }
    // Statements of other kinds get only the module-level test above.
    if (kind_of(graph, stmt) != NodeKind::Global)
        return;
    const std::uint32_t line = node_lineno(graph, stmt);
    const GNode scope = node_scope(graph, stmt);
    std::vector<SymId> names;
    for (Atom a : graph_node(graph, stmt).as<nodes::Names>().names)
        names.push_back(atom_sym(graph, m, a));
    // Stays true while no name draws one of the two messages specific to it; the general message
    // at the end is sent only then.
    bool plain = true;
    std::optional<std::vector<GNode>> scope_nodes;
    for (SymId name : names) {
        const std::vector<GNode> defs = scope_locals_lookup(graph, {m, 0}, name);
        // An import at module level excuses a name from both the unassigned and the undefined
        // message.
        const bool imported = std::any_of(defs.begin(), defs.end(), [&](GNode d) {
            const NodeKind k = kind_of(graph, d);
            return k == NodeKind::Import || k == NodeKind::ImportFrom;
        });
        // Gathered for the first name and reused for the others, so the scope's subtree is walked
        // once per statement.
        if (!scope_nodes)
            scope_nodes = node_descendants(graph, scope);
        const bool rebound = rebinds_after(graph, *scope_nodes, scope, name, line) ||
                             deleted_after(graph, *scope_nodes, name, line);
        const std::string_view text = name_view(graph, name);
        // Reached by a function that declares `global x` and then only reads it, which it could do
        // without the statement.
        if (!rebound && !imported) {
            report(ctx, msg::global_variable_not_assigned, stmt, Where::Own, {text});
            plain = false;
            continue;
        }
        // Set once a definition shows that the module itself has the name, or once the
        // special-name message has been sent.
        bool settled = false;
        for (GNode d : defs) {
            const NodeKind k = kind_of(graph, d);
            if (k == NodeKind::AssignName) {
                const std::optional<SymId> id = node_name_id(graph, d);
                if (id && is_module_special_name(name_text(graph, *id))) {
                    // This message leaves `plain` unchanged, so the general one may still follow
                    // for the same statement.
                    report(ctx, msg::redefined_builtin, stmt, Where::Own, {text});
                    settled = true;
                    break;
                }
            }
            // A name can be listed among the module's locals while its assignment sits inside a
            // function, so the frame of each definition is checked.
            if (climb_to_frame(graph, d) == GNode{m, 0}) {
                settled = true;
                break;
            }
            // A `def` or class is a frame itself, so the climb above stops at it and its parent
            // has to be compared with the module.
            if (is_function_kind(k) || k == NodeKind::ClassDef) {
                std::optional<GNode> parent = node_parent(graph, d);
                if (parent && *parent == GNode{m, 0}) {
                    settled = true;
                    break;
                }
            }
        }
        // Every definition lies outside the module's own level, or there is none, so the name may
        // not exist when it is read.
        if (!settled && !imported) {
            report(ctx, msg::global_variable_undefined, stmt, Where::Own, {text});
            plain = false;
        }
    }
    if (plain)
        report(ctx, msg::global_statement, stmt, Where::Own, {});
}

} // namespace vexorin
