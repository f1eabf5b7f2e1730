/*
 * Builds and discards the per-scope records that the variables checker consults while it walks a
 * module. Entering a module resets the per-module state and starts the stack with the module's
 * record; entering a class, lambda or comprehension pushes another, and the matching leave call
 * pops it, so calls must nest like the scopes do. A new record lists the scope's definitions as
 * pending, and uses move them to the used side through mark_names_used. Module entry also reports
 * names that redefine a built-in, and leaving a class first marks the receivers of some method
 * calls as used.
 */
#include "pycheckers/variables/scope.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/variables/checker.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

// The position of a name is cast to ImplicitAttributeKind in new_scope_record, so the order here
// must match that enum.
constexpr std::array<std::string_view, 3> kImplicitClassNames = {"__module__", "__qualname__",
                                                                 "__annotations__"};

// The scope's names in table order with their definitions (a copy).
ScopeEntries scope_table_entry(const ModuleGraph& graph, GNode scope) {
    return scope_entries(graph, scope).value_or(ScopeEntries{});
}

// Only the first definition of a name decides: it is tested for the import exemption and it
// carries the message, so a name bound three times is reported once. Names with no definitions are
// skipped before front() is read.
void report_module_builtin_redefinitions(CheckerCtx& ctx, ModId m, NodeId n) {
    const ScopeEntries table = scope_table_entry(ctx.graph, {m, n});
    const Rc<const std::unordered_set<SymId>> builtins = builtin_name_ids(ctx.cache, ctx.graph);
    for (const auto& [name, defs] : table) {
        if (defs.empty() || !builtins->contains(name))
            continue;
        const GNode first = defs.front();
        if (is_builtins_import_from(ctx.graph, first))
            continue;
        const std::string_view text = name_view(ctx.graph, name);
        if (text == "__doc__")
            continue;
        report_in_node_module(ctx, msg::redefined_builtin, first, {text});
    }
}

void pop_scope_record(VariablesState& state) {
    if (!state.scopes.empty())
        state.scopes.pop_back();
}

} // namespace

// For a class the implicit nodes go in first, so they lead the insertion order. A class body that
// assigns `__module__` itself ends up with the implicit node followed by its own assignment in one
// list.
ScopeRecord new_scope_record(ModuleGraph& graph, ModId m, NodeId n, ScopeKind kind) {
    ScopeRecord record;
    if (kind == ScopeKind::Class)
        for (unsigned i = 0; i < kImplicitClassNames.size(); ++i)
            record.pending_names[intern_name(graph, kImplicitClassNames[i])] = {
                implicit_class_attribute_node(graph, {m, n},
                                              static_cast<ImplicitAttributeKind>(i))};
    for (auto& [name, defs] : scope_table_entry(graph, {m, n})) {
        std::vector<GNode>& list = record.pending_names[name];
        // Appends rather than assigns, since the list may already hold an implicit class node.
        list.insert(list.end(), defs.begin(), defs.end());
    }
    record.scope_node = {m, n};
    record.scope_kind = kind;
    return record;
}

// With a, b and c pending and b consumed, a and c stay pending and the used entry becomes just b.
// That entry is overwritten by each call, not added to, and it is written even when nothing was
// pending.
void mark_names_used(ScopeRecord& record, SymId name, std::vector<GNode> consumed) {
    if (auto it = record.pending_names.find(name); it != record.pending_names.end()) {
        // In place, with no copy: a name bound n times is consumed by up to n uses, and
        // each takes only a few of its bindings.
        std::vector<GNode>& pending = it.value();
        std::erase_if(pending, [&](GNode d) {
            return std::find(consumed.begin(), consumed.end(), d) != consumed.end();
        });
        // An emptied name leaves the map, so finding a name there means that it still has an
        // unconsumed binding. leave_class_scope relies on this to pick a record.
        if (pending.empty())
            record.pending_names.erase(it);
    }
    record.used_names[name] = std::move(consumed);
}

std::vector<GNode> scope_locals_lookup(const ModuleGraph& graph, GNode scope, SymId name) {
    return scope_definitions(graph, scope, name);
}

// Unlike scope_locals_lookup this copies no definitions, and a name listed with an empty
// definition list still counts. A scope without a table gives false.
bool scope_has_local(const ModuleGraph& graph, GNode scope, SymId name) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto tables = mod->scope_locals.read();
    auto names = tables->find(scope.n);
    return names && names->contains(name);
}

bool is_builtins_import_from(const ModuleGraph& graph, GNode node) {
    const Node& record = node_lookup::graph_node(graph, node);
    if (record.kind != NodeKind::ImportFrom)
        return false;
    const std::string& mod =
        atom_text(module_tree(graph, node.m), record.as<nodes::ImportFrom>().modname);
    return mod == "io" || mod == "builtins" || mod == "six.moves" || mod == "past.builtins" ||
           mod == "future.builtins";
}

void push_scope_record(VariablesState& state, CheckerCtx& ctx, ModId m, NodeId n, ScopeKind kind) {
    ScopeRecord record = new_scope_record(ctx.graph, m, n, kind);
    state.scopes.push_back(std::move(record));
}

void enter_module_scope(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ScopeRecord record = new_scope_record(ctx.graph, m, n, ScopeKind::Module);
    state.scopes.clear();
    state.scope_bindings_memo.clear();
    state.nested_rebound_memo.clear();
    state.global_names_memo.clear();
    state.first_nonlocals_memo.clear();
    // A walk that stopped inside a handler left its entry behind.
    state.except_handler_names.clear();
    state.scopes.push_back(std::move(record));
    report_module_builtin_redefinitions(ctx, m, n);
}

void enter_class_scope(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    push_scope_record(state, ctx, m, n, ScopeKind::Class);
}

void enter_lambda_scope(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    push_scope_record(state, ctx, m, n, ScopeKind::Lambda);
}

void enter_comprehension_scope(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    push_scope_record(state, ctx, m, n, ScopeKind::Comprehension);
}

void leave_expression_scope(VariablesState& state) {
    pop_scope_record(state);
}

// For a call such as `registry.add(handler)` below the class, where a plain name is an argument,
// the receiver `registry` is marked as used.
void leave_class_scope(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    // Only the tree is read while the walk goes on.
    for_each_descendant(graph, {m, n}, [&](GNode d) {
        if (node_lookup::graph_node(graph, d).kind != NodeKind::Name)
            return;
        std::optional<GNode> parent = node_lookup::node_parent(graph, d);
        if (!parent)
            return;
        const Node& call = node_lookup::graph_node(graph, *parent);
        if (call.kind != NodeKind::Call)
            return;
        const auto& c = call.as<nodes::Call>();
        // The callee is a child of the call too, so the name must be found among the arguments.
        // Node ids compare only within one module, hence the module test.
        if (std::find(c.args.begin(), c.args.end(), d.n) == c.args.end() || parent->m != d.m)
            return;
        const Node& func = node_lookup::graph_node(graph, {parent->m, c.func});
        if (func.kind != NodeKind::Attribute)
            return;
        const GNode object{parent->m, func.as<nodes::Attribute>().value};
        std::optional<SymId> name = node_name_id(graph, object);
        if (!name || node_lookup::graph_node(graph, object).kind != NodeKind::Name)
            return;
        // The search runs from the module record inwards and stops at the first record where the
        // name is pending, so an outer binding wins over an inner one.
        for (ScopeRecord& record : state.scopes) {
            auto it = record.pending_names.find(*name);
            if (it == record.pending_names.end())
                continue;
            // The whole pending list is passed by value; mark_names_used erases from that same
            // list, and the iterator must not be used afterwards.
            mark_names_used(record, *name, it->second);
            break;
        }
    });
    // Popped last, because the search above also covers the class's own record.
    pop_scope_record(state);
}

} // namespace vexorin
