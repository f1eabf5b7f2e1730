// Names that an imported module does not define, reported at their import (E0611).
// Whether the module itself imports is the imports checker's concern.
#include <algorithm>

#include "pycheckers/common/guards.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/nodes.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

using namespace vars;

// `a.b.c` gives three parts and text without a dot gives itself. Even empty text gives one (empty)
// part, so callers may use front() unchecked.
std::vector<std::string> split_dotted(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Imports that are expected to fail in some environments are left alone. For the Python version
// check just the direct parent is looked at, so an import nested deeper inside such an `if` is not
// skipped by it.
bool skipped_import(CheckerCtx& ctx, GNode stmt) {
    ModuleGraph& graph = ctx.graph;
    if (is_import_error_guarded(graph, stmt) || under_type_checking_test(graph, ctx.cache, stmt))
        return true;
    std::optional<GNode> parent = node_parent(graph, stmt);
    return parent && kind_of(graph, *parent) == NodeKind::If &&
           is_python_version_check(graph, *parent);
}

// A module's root is node 0. A definition that merely lies inside a module has another id and
// gives none.
std::optional<ModId> module_of_root(const ModuleGraph& graph, GNode g) {
    if (g.n == 0 && is_module(graph, g))
        return g.m;
    return std::nullopt;
}

// `last` is meaningful only when `complete` is true, that is when each name led to a module. An
// empty list of names is complete at once and keeps the starting module.
struct NameWalk {
    bool complete = false;
    ModId last = 0;
};

// Looks up each name in the module reached by the one before, so for `a.b.c` the walk starts at a,
// finds b there and then c in b. It stops at the first missing name, giving at most one message
// per call. An incomplete result does not imply a message.
NameWalk report_no_name_in_module(CheckerCtx& ctx, GNode stmt, ModId module,
                                  const std::vector<std::string>& names, std::uint32_t line,
                                  std::int64_t column) {
    ModuleGraph& graph = ctx.graph;
    ModId current = module;
    for (const std::string& name : names) {
        if (name == "__dict__")
            return {};
        const AttributeLookup found =
            module_getattr(graph, current, intern_name(graph, name), false);
        if (found.error) {
            report_in_node_module(ctx, msg::no_name_in_module, stmt, line, column,
                                  {name, module_by_id(graph, current)->name});
            return {};
        }
        if (found.definitions.empty())
            return {};
        const Definition& first = found.definitions.front();
        std::optional<ModId> next;
        if (const Value* v = first.as_value()) {
            if (v->kind() == ValueKind::NodeRef)
                next = module_of_root(graph, v->node());
        } else if (const GNode* g = first.as_node()) {
            next = module_of_root(graph, *g);
            // The definition may be a node that stands for a module without being its root, such
            // as a name assigned from one, so its first inferred value is tried too.
            if (!next) {
                const NodeFirstValue value =
                    first_value_of_node(graph, g->m, g->n, new_inference_context(graph));
                if (value.value && value.value->kind() == ValueKind::NodeRef)
                    next = module_of_root(graph, value.value->node());
            }
        }
        // The name exists but is not known to be a module, for example a class or function. That
        // is no error, but there is nothing to look further names up in.
        if (!next)
            return {};
        current = *next;
    }
    return {true, current};
}

} // namespace

void check_import_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (!ctx.not_errors_only || kind_of(ctx.graph, {m, n}) != NodeKind::Import)
        return;
    const GNode stmt{m, n};
    std::vector<std::string> dotted;
    for (const nodes::Alias& a : graph_node(ctx.graph, stmt).as<nodes::Import>().names)
        dotted.push_back(atom_text(module_tree(ctx.graph, m), a.name));
    if (skipped_import(ctx, stmt))
        return;
    const std::uint32_t line = node_lineno(ctx.graph, stmt);
    const std::int64_t column = plain_column(ctx.graph, stmt);
    for (const std::string& name : dotted) {
        std::vector<std::string> parts = split_dotted(name);
        // Only the first part is resolved as an import; the remaining parts are then checked as
        // names inside it. If it does not load, just this name is given up and the statement's
        // other names are still checked.
        const LoadOutcome outcome = resolve_import_target(ctx.graph, m, n, parts.front());
        const Loaded* loaded = std::get_if<Loaded>(&outcome);
        if (!loaded)
            continue;
        parts.erase(parts.begin());
        report_no_name_in_module(ctx, stmt, loaded->id, parts, line, column);
    }
}

void check_import_from_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (!ctx.not_errors_only || kind_of(ctx.graph, {m, n}) != NodeKind::ImportFrom)
        return;
    const GNode stmt{m, n};
    const auto& from = graph_node(ctx.graph, stmt).as<nodes::ImportFrom>();
    const Tree& tree = module_tree(ctx.graph, m);
    const std::string modname = atom_text(tree, from.modname);
    std::vector<std::string> names;
    for (const nodes::Alias& a : from.names)
        names.push_back(atom_text(tree, a.name));
    if (skipped_import(ctx, stmt))
        return;
    const std::uint32_t line = node_lineno(ctx.graph, stmt);
    const std::int64_t column = plain_column(ctx.graph, stmt);
    std::vector<std::string> parts = split_dotted(modname);
    const LoadOutcome outcome = resolve_import_target(ctx.graph, m, n, parts.front());
    const Loaded* loaded = std::get_if<Loaded>(&outcome);
    if (!loaded)
        return;
    parts.erase(parts.begin());
    const NameWalk walk = report_no_name_in_module(ctx, stmt, loaded->id, parts, line, column);
    // Without the final module there is nothing to check the imported names against, and a part
    // missing from the dotted path has already been reported.
    if (!walk.complete)
        return;
    // Each name starts again from the same module, so several missing names give one message each,
    // all at the statement's position. `*` is no attribute and would be reported as missing if it
    // were looked up.
    for (const std::string& name : names)
        if (name != "*")
            report_no_name_in_module(ctx, stmt, walk.last, split_dotted(name), line, column);
}

} // namespace vexorin
