// The module scope's end: metaclass names of the module's classes, the module's
// `__all__`, and the imports nothing used.
#include <algorithm>
#include <filesystem>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

using namespace vars;

// The name a metaclass expression is written with.
std::string metaclass_expression_name(const ModuleGraph& graph, GNode expr,
                                      const std::optional<Value>& metaclass) {
    const Node& node = graph_node(graph, expr);
    const Tree& tree = module_tree(graph, expr.m);
    if (node.kind == NodeKind::Name)
        return atom_text(tree, node.as<nodes::Name>().name);
    if (node.kind == NodeKind::Attribute) {
        // Follows a dotted expression to its leftmost name, because that is the name a scope
        // binds: `abc.ABCMeta` gives `abc`. The result is empty when the chain starts from
        // something else, such as a call.
        NodeId at = expr.n;
        while (tree.node(at).kind == NodeKind::Attribute)
            at = tree.node(at).as<nodes::Attribute>().value;
        return tree.node(at).kind == NodeKind::Name
                   ? atom_text(tree, tree.node(at).as<nodes::Name>().name)
                   : std::string();
    }
    if (node.kind == NodeKind::Call) {
        const NodeId func = node.as<nodes::Call>().func;
        if (tree.node(func).kind == NodeKind::Name)
            return atom_text(tree, tree.node(func).as<nodes::Name>().name);
    }
    // Other expressions, including a call through a dotted name, fall back to the module that owns
    // the inferred metaclass, or to an empty string if nothing was inferred.
    return metaclass ? value_root_module_name(graph, *metaclass) : std::string();
}

// The module attributes listed here exist without an assignment in the source, so a metaclass
// written through one is not reported as undefined.
bool is_metaclass_module_name(std::string_view name) {
    return name == "__name__" || name == "__doc__" || name == "__file__" || name == "__path__" ||
           name == "__package__";
}

// Stays empty when inference yields no value.
std::optional<Value> first_value(ModuleGraph& graph, GNode node) {
    std::optional<Value> slot;
    infer_node(graph, node.m, node.n, new_inference_context(graph), KeepFirstValue{slot});
    return slot;
}

// What an `__all__` element names, with the node it was read from.
void check_all_element(CheckerCtx& ctx, GNode module, ScopeNameMap& pending,
                       std::optional<Value> value, GNode element) {
    ModuleGraph& graph = ctx.graph;
    // An element that cannot be inferred, or whose value is not a node with a parent, is passed
    // over without a message.
    if (!value || value->kind() != ValueKind::NodeRef || !node_parent(graph, value->node()))
        return;
    const std::optional<ConstValue> c = value_constant(graph, *value);
    if (c && c->tag() == ConstTag::Str) {
        const std::string_view text = std::get<ConstValue::Str>(c->data).utf8;
        const SymId name = intern_name(graph, text);
        // Being listed in `__all__` counts as a use, so the entry is removed before the unused
        // imports are reported. A duplicate element no longer finds it here, but still passes
        // through the test for module locals below.
        if (pending.contains(name)) {
            pending.erase(name);
            return;
        }
        if (scope_has_local(graph, module, name))
            return;
        const Rc<GraphModule> mod = module_by_id(graph, module.m);
        // Outside a package no submodule could supply the name, so it is undefined already.
        if (!mod->package) {
            report_undefined_all_variable(text, ctx, element.m, element.n);
            return;
        }
        // For a package, only its `__init__` file has its unknown names looked up as submodules.
        if (std::filesystem::path(mod->path).stem() != "__init__")
            return;
        // Splits the dotted path for the finder: module `pkg.sub` with element `mod` gives `pkg`,
        // `sub`, `mod`. For the last part `find` returns npos, and `substr` clamps the oversized
        // count to the end of the string.
        std::vector<std::string> parts;
        const std::string dotted = mod->name + "." + std::string(text);
        for (std::size_t start = 0;;) {
            const std::size_t dot = dotted.find('.', start);
            parts.push_back(dotted.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (!module_is_findable(graph, parts, parts.size()))
            report_undefined_all_variable(text, ctx, element.m, element.n);
        return;
    }
    // This is still a string, so it is not an invalid object, but its name is not checked.
    if (c && c->tag() == ConstTag::StrCodePoints)
        return;
    report_in_node_module(ctx, msg::invalid_all_object, element, node_lineno(graph, element),
                          plain_column(graph, element), {node_source_text(graph, element)});
}

void check_all_variable(CheckerCtx& ctx, GNode module, ScopeNameMap& pending) {
    ModuleGraph& graph = ctx.graph;
    std::optional<Value> all;
    // An inference error after no value leaves nothing to check.
    infer_value_attribute(graph, Value::node_ref(module), intern_name(graph, "__all__"),
                          ContextRef{}, KeepFirstValue{all});
    if (!all || all->is_uninferable())
        return;
    // Without a known type the format can be neither accepted nor rejected.
    const std::optional<std::string> type = value_type_qname(graph, *all);
    if (!type)
        return;
    if (*type != "builtins.list" && *type != "builtins.tuple") {
        std::uint32_t line = 1;
        std::int64_t column = 0;
        if (all->kind() == ValueKind::NodeRef) {
            const NodePosition at = graph_position(graph, all->node());
            line = at.block_end_line == 0 ? 1 : at.block_end_line;
            column = std::max<std::int32_t>(0, at.col_offset);
        }
        report(ctx, msg::invalid_all_format, line, column);
        return;
    }
    if (all->kind() == ValueKind::NodeRef) {
        const Node& node = graph_node(graph, all->node());
        // A list-typed node that is not a literal, such as a comprehension, has no written
        // elements to go through.
        if (node.kind != NodeKind::List && node.kind != NodeKind::Tuple)
            return;
        const NodeList elts = node.as<nodes::Elts>().elts;
        for (NodeId e : elts) {
            // The literal may live in another module than the one being checked, so the element
            // takes its module id from the inferred node.
            const GNode element{all->node().m, e};
            check_all_element(ctx, module, pending, first_value(graph, element), element);
        }
        return;
    }
    if (all->kind() != ValueKind::SequenceValue || !all->elements())
        return;
    const ValueList elements = *all->elements();
    for (const Value& v : elements) {
        // Node elements are expressions that still need inferring, while other values are passed
        // on as they are.
        if (v.kind() == ValueKind::NodeRef)
            check_all_element(ctx, module, pending, first_value(graph, v.node()), v.node());
        else
            check_all_element(ctx, module, pending, v, v.node());
    }
}

} // namespace

std::string value_root_module_name(const ModuleGraph& graph, const Value& v) {
    // Values of other kinds give an empty name, which the metaclass check treats as having no name
    // to look up.
    if (v.kind() != ValueKind::NodeRef && v.kind() != ValueKind::Instance &&
        v.kind() != ValueKind::ExceptionInstance)
        return {};
    return owning_module_name(graph, v.node());
}

void report_undefined_all_variable(std::string_view name, CheckerCtx& ctx, ModId m, NodeId n) {
    // The message is placed at the element itself, not at the `__all__` assignment.
    report_in_node_module(ctx, msg::undefined_all_variable, {m, n}, node_lineno(ctx.graph, {m, n}),
                          plain_column(ctx.graph, {m, n}), {name});
}

// Visits only classes that are direct children of node `n`. A metaclass name found in a scope
// counts as used, so it is taken out of the pending names; a name found nowhere is reported at the
// class.
void check_undefined_metaclasses(std::vector<ScopeRecord>& scopes, CheckerCtx& ctx, ModId m,
                                 NodeId n) {
    ModuleGraph& graph = ctx.graph;
    std::vector<NodeId> children;
    node_children(module_tree(graph, m), n, children);
    std::vector<std::pair<std::size_t, SymId>> consumed;
    for (NodeId child : children) {
        const GNode cls{m, child};
        if (!is_classdef(graph, cls))
            continue;
        const OptNodeId declared = graph_node(graph, cls).as<nodes::ClassDef>().metaclass;
        if (!declared)
            continue;
        const std::optional<Value> metaclass = class_metaclass(graph, cls, ContextRef{});
        std::string text = metaclass_expression_name(graph, {m, *declared}, metaclass);
        // `_py_abc` is the standard library's pure Python implementation behind `abc`, and `abc`
        // is the name that source code imports.
        if (text == "_py_abc")
            text = "abc";
        const std::uint32_t class_line = node_lineno(graph, cls);
        if (text.empty()) {
            // An inferred metaclass without a usable name leaves nothing to mark as used; only an
            // uninferred one is reported.
            if (!metaclass)
                report(ctx, msg::undefined_variable, cls, Where::Own, {text});
            continue;
        }
        const SymId name = intern_name(graph, text);
        bool found = false;
        // Runs from the innermost scope outwards and does not stop at the first hit: each scope
        // with an early enough definition has its entry consumed.
        for (std::size_t i = scopes.size(); i-- > 0;) {
            auto it = scopes[i].pending_names.find(name);
            if (it == scopes[i].pending_names.end())
                continue;
            for (GNode d : it->second)
                if (node_lineno(graph, d) <= class_line) {
                    consumed.emplace_back(i, name);
                    found = true;
                    break;
                }
        }
        // An earlier use may already have removed the name from the pending ones, so the scope's
        // own locals are searched too.
        for (GNode d : scope_locals_lookup(graph, {m, n}, name))
            if (node_lineno(graph, d) <= class_line)
                found = true;
        // A report needs every other explanation to fail: no definition, no inferred metaclass, no
        // implicit module attribute and no built-in.
        if (!found && !metaclass && !is_metaclass_module_name(text) &&
            !builtin_name_ids(ctx.cache, graph)->contains(name))
            report(ctx, msg::undefined_variable, cls, Where::Own, {text});
    }
    // Erasing waits until all classes are done, so two classes sharing a metaclass see the same
    // pending names. A pair gathered twice is harmless, since the second erase finds nothing.
    for (const auto& [index, name] : consumed)
        if (index < scopes.size())
            scopes[index].pending_names.erase(name);
}

void check_module_end(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // Built once, on the first call; only the enabled state is asked again for each module.
    static const std::vector<MsgIndex> kEndMessages =
        flagged_messages([](MessageFlags f) { return f.module_end; });
    if (std::none_of(kEndMessages.begin(), kEndMessages.end(),
                     [&](MsgIndex id) { return ctx.callbacks.enabled(id); }))
        return;
    // Must run before the module's scope record is popped below, because it searches and trims the
    // pending names held there.
    check_undefined_metaclasses(state.scopes, ctx, m, n);
    ScopeNameMap pending;
    if (!state.scopes.empty()) {
        pending = std::move(state.scopes.back().pending_names);
        state.scopes.pop_back();
    }
    const GNode module{m, n};
    // Comes before the unused imports are reported, so that exported names are already gone from
    // `pending`.
    if (scope_has_local(ctx.graph, module, intern_name(ctx.graph, "__all__")))
        check_all_variable(ctx, module, pending);
    // Unused imports are not reported for a module marked as a package.
    if (graph_node(ctx.graph, module).as<nodes::Module>().package)
        return;
    report_unused_imports(state.annotation_names, ctx, std::move(pending));
    // Cleared only after the report above has read them, so that they do not carry over.
    state.annotation_names.clear();
}

} // namespace vexorin
