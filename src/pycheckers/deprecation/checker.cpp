/*
 * Checks imports, calls, attribute accesses and decorator lists against tables of deprecated
 * names. Each check returns at once on a node of another kind, then works from the names in the
 * source for imports and from inferred values for the rest, and reports at the node it was given.
 * Inference may move the graph's tables, so what a check needs from a node is copied before
 * inferring or looked up again afterwards.
 */
#include "pycheckers/deprecation/checker.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "pycheckers/common/deprecations.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"

#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

constexpr std::string_view DEPRECATED_ATTRIBUTE_TABLE[] = {
    "sys.last_traceback",   "configparser.ParsingError.filename",
    "calendar.February",    "sys.last_type",
    "sqlite3.version_info", "sys.last_value",
    "calendar.January",     "sqlite3.version"};

constexpr std::string_view kDeprecatedDecorators[] = {
    "asyncio.coroutine", "abc.abstractproperty", "abc.abstractclassmethod",
    "abc.abstractstaticmethod", "importlib.util.module_for_loader"};

// Limits the attribute check to literals, instances, modules and classes. A value of another kind,
// such as a function, ends that check before its qualified name is asked for.
bool attribute_owner_kind(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    case ValueKind::NodeRef:
        return node_is(graph, v.node(),
                       {NodeKind::ClassDef, NodeKind::Module, NodeKind::Dict, NodeKind::Set,
                        NodeKind::Const, NodeKind::List, NodeKind::Tuple});
    default:
        return false;
    }
}

} // namespace

void deprecated_check_import(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Import)
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    for (const nodes::Alias& alias : node.as<nodes::Import>().names) {
        const std::string name = atom_text(tree, alias.name);
        const std::size_t dot = name.find('.');
        // A name without a dot cannot hold both a module and a class. Otherwise the split is at
        // the first dot: "a.b.C" is looked up as class "b.C" of module "a".
        if (dot == std::string::npos)
            continue;
        report_deprecated_class(ctx, m, n, std::string_view(name).substr(0, dot),
                                std::string_view(name).substr(dot + 1));
    }
}

void deprecated_check_importfrom(CheckerCtx& ctx, NodeId n, std::string_view module_name) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::ImportFrom)
        return;
    // The module's rows are fetched first, so an import from a module without deprecated classes
    // ends here and copies no names.
    std::span<const std::string_view> classes = deprecated_classes_of_module(module_name);
    if (classes.empty())
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    std::vector<std::string> names;
    for (const nodes::Alias& alias : node.as<nodes::ImportFrom>().names)
        names.push_back(atom_text(tree, alias.name));
    for (const std::string& name : names)
        if (table_has(classes, name))
            report(ctx, msg::deprecated_class, {m, n}, Where::Stored,
                   {std::string_view(name), module_name});
}

void deprecated_check_dynamic_import(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Call)
        return;
    const auto& call = node.as<nodes::Call>();
    // Read before the inference, which may move the tables.
    const std::size_t arg_count = call.args.size();
    // The zero id is only a filler for a call without arguments; the loop below skips such a call
    // before it would infer the argument.
    const NodeId first_arg = arg_count ? call.args[0] : NodeId{0};
    AllValues callees = infer_all_values_cached(ctx.graph, ctx.cache, {m, call.func});
    if (!callees.values)
        return;
    // The callee may have several inferred values, and each one that is the builtin import
    // function leads to its own lookup of the argument.
    for (const Value& v : *callees.values) {
        if (v.kind() != ValueKind::NodeRef ||
            !node_is(ctx.graph, v.node(), {NodeKind::FunctionDef, NodeKind::AsyncFunctionDef}))
            continue;
        if (!node_qualified_name_is(ctx.graph, v.node(), "builtins.__import__") || arg_count != 1)
            continue;
        // The module name need not be written in the call: a variable that infers to one string
        // constant works too. An argument with no single value, or one that is not a string, is
        // passed over.
        std::optional<Value> s = infer_single_value_cached(ctx.graph, ctx.cache, {m, first_arg});
        if (!s || s->kind() != ValueKind::NodeRef)
            continue;
        const Node& arg = graph_node(ctx.graph, s->node());
        if (arg.kind != NodeKind::Const)
            continue;
        if (const auto* text = std::get_if<ConstValue::Str>(&arg.as<nodes::Const>().value.data))
            report_deprecated_module(ctx, m, n, std::string(text->utf8));
    }
}

void deprecated_check_attribute(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Attribute)
        return;
    const NodeId value = node.as<nodes::Attribute>().value;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, value});
    if (!v || !attribute_owner_kind(ctx.graph, *v))
        return;
    const std::optional<QualifiedNameRef> q = value_qualified_name_ref(ctx.graph, *v);
    if (!q)
        return;
    // The attribute's name is read after the inference, which may move the tables.
    const Atom attrname = graph_node(ctx.graph, {m, n}).as<nodes::Attribute>().attrname;
    const std::string_view attr = atom_view(module_tree(ctx.graph, m), attrname);
    // An entry is the owner's name, a dot and the attribute's: the owner's is read
    // only for the few entries that end in the attribute.
    for (std::string_view full : DEPRECATED_ATTRIBUTE_TABLE) {
        // For the attribute "version", the entry "sqlite3.version" has 15 characters, so the dot
        // is expected at index 15 - 7 - 1 = 7 and the owner is the first 7 characters. The size
        // test must precede the index, which would wrap around for an attribute as long as the
        // entry.
        if (!full.ends_with(attr) || full.size() <= attr.size() ||
            full[full.size() - attr.size() - 1] != '.')
            continue;
        if (q->is(ctx.graph, full.substr(0, full.size() - attr.size() - 1))) {
            report(ctx, msg::deprecated_attribute, {m, n}, Where::Stored, {std::string(full)});
            return;
        }
    }
}

void deprecated_check_decorators(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Decorators)
        return;
    const IdList& decorators = node.as<nodes::Decorators>().nodes;
    if (decorators.empty())
        return;
    // The first decorator alone is examined. If it is a call, as in "@name(...)", the called
    // expression is inferred instead of the call's result.
    NodeId expr = decorators.front();
    const Node& first = graph_node(ctx.graph, {m, expr});
    if (first.kind == NodeKind::Call)
        expr = first.as<nodes::Call>().func;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, expr});
    if (!v || v->kind() != ValueKind::NodeRef ||
        !node_is(ctx.graph, v->node(),
                 {NodeKind::FunctionDef, NodeKind::AsyncFunctionDef, NodeKind::ClassDef}))
        return;
    std::optional<std::string> q = value_qualified_name(ctx.graph, *v);
    if (q && table_has(kDeprecatedDecorators, *q))
        report(ctx, msg::deprecated_decorator, {m, n}, Where::Stored, {*q});
}

} // namespace vexorin
