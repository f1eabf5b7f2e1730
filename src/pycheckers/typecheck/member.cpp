// The no-member hook: sorts the owner's values into one family and reports the
// owners of that family that lack the member.  Instances, functions and modules are
// judged here; classes, super objects and generators have reports of their own.
#include <algorithm>
#include <array>
#include <unordered_set>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/typecheck/checker.h"
#include "pycheckers/typecheck/member.h"
#include "pycheckers/typecheck/member_report.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {

namespace {

// The attributes every function object has.
constexpr std::array<std::string_view, 32> kFunctionObjectAttributes = {
    "__annotations__", "__call__",        "__class__", "__closure__",      "__code__",
    "__defaults__",    "__delattr__",     "__dict__",  "__dir__",          "__doc__",
    "__eq__",          "__format__",      "__get__",   "__getattribute__", "__globals__",
    "__gt__",          "__hash__",        "__init__",  "__kwdefaults__",   "__lt__",
    "__module__",      "__name__",        "__ne__",    "__new__",          "__qualname__",
    "__reduce__",      "__reduce_ex__",   "__repr__",  "__setattr__",      "__sizeof__",
    "__str__",         "__subclasshook__"};

// The attributes of a method object that a function has not.
constexpr std::array<std::string_view, 5> kMethodAttributes = {"im_func", "im_self", "__func__",
                                                               "__self__", "im_class"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One family must hold for all values of the owner; None stands for a mixture or an unhandled kind
// and ends the check silently.
enum class Family : std::uint8_t {
    None,
    Instances,
    Functions,
    Classes,
    Supers,
    Generators,
    Modules
};

bool is_function_node(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// For these kinds `node()` is read as the underlying function by `no_member_on_functions`, just as
// for a plain function reference.
bool is_method_value(const Value& v) {
    return v.kind() == ValueKind::BoundMethod || v.kind() == ValueKind::BoundMethodDeferred ||
           v.kind() == ValueKind::UnboundMethod;
}

bool is_function_value(const ModuleGraph& graph, const Value& v) {
    return is_method_value(v) ||
           (v.kind() == ValueKind::NodeRef && is_function_node(graph, v.node()));
}

// Tries the families in turn and takes the first whose test all the values pass, so an owner that
// may be a module or an instance gets None. The list must not be empty: `std::all_of` holds for an
// empty range and would answer Instances.
Family owner_family(const ModuleGraph& graph, const ValueList& values) {
    auto all = [&](auto pred) { return std::all_of(values.begin(), values.end(), pred); };
    if (all([&](const Value& v) { return instance_class_of_value(graph, v).has_value(); }))
        return Family::Instances;
    if (all([&](const Value& v) { return is_function_value(graph, v); }))
        return Family::Functions;
    if (all([&](const Value& v) {
            return v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node());
        }))
        return Family::Classes;
    if (all([](const Value& v) { return v.kind() == ValueKind::Super; }))
        return Family::Supers;
    if (all([](const Value& v) { return v.kind() == ValueKind::Generator; }))
        return Family::Generators;
    if (all([&](const Value& v) {
            return v.kind() == ValueKind::NodeRef && is_module(graph, v.node());
        }))
        return Family::Modules;
    return Family::None;
}

std::string name_or_empty(const ModuleGraph& graph, GNode node) {
    return node_name_string(graph, node).value_or(std::string());
}

// The names bound in a scope, in first-binding order.
std::vector<std::string> scope_name_texts(const ModuleGraph& graph, GNode scope) {
    // The symbols are copied out while the scope table is held for reading, and their texts are
    // fetched only after the inner block has released it.
    std::vector<SymId> syms;
    {
        Rc<GraphModule> mod = module_by_id(graph, scope.m);
        auto tables = mod->scope_locals.read();
        if (auto names = tables->find(scope.n))
            for (const auto& [sym, defs] : *names)
                syms.push_back(sym);
    }
    std::vector<std::string> out;
    out.reserve(syms.size());
    for (SymId sym : syms)
        out.push_back(name_text(graph, sym));
    return out;
}

// Works in two passes, so that nothing is reported until all values have been looked at. If the
// owner may be an A or a B and only B has the member, the collected A is dropped and the access
// goes unreported.
void no_member_on_instances(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                            std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    const SymId sym = intern_name(graph, attr_name);
    std::vector<GNode> missing;
    for (const Value& v : values) {
        std::optional<GNode> cls = instance_class_of_value(graph, v);
        if (!cls)
            continue;
        const std::string owner_name = name_or_empty(graph, *cls);
        // This skips the one value instead of ending the check, so the other values can still be
        // reported.
        if (is_argparse_namespace(graph, *cls))
            continue;
        // The lookup comes before the excuses because the two have different reach: a hit silences
        // the whole access, while an excuse only takes this value out.
        AttributeLookup found = special_attribute(graph, v, sym, ContextRef(), true);
        if (found.found() && !found.definitions.empty())
            return;
        if (!owner_allows_missing_member(graph, ctx.cache, attribute, v, *cls, owner_name,
                                         attr_name))
            missing.push_back(*cls);
    }
    // Several values may be instances of the same class, which is then named once.
    std::unordered_set<GNode, FxHash> reported;
    for (GNode cls : missing) {
        if (!reported.insert(cls).second)
            continue;
        emit_no_member(ctx, attribute, line, "Instance of", name_or_empty(graph, cls), attr_name,
                       member_name_suggestions(graph, cls, attr_name));
    }
}

// A function that lacks the member, with the way it was reached, since methods and plain functions
// are deduplicated differently below.
struct MissingFunction {
    GNode function;
    bool is_method;
};

// Follows the same two passes as for instances: a value that has the attribute ends the check for
// all, and an excuse passes over a single value.
void no_member_on_functions(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                            std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    const SymId sym = intern_name(graph, attr_name);
    std::vector<MissingFunction> missing;
    for (const Value& v : values) {
        const bool method = is_method_value(v);
        if (method && listed(kMethodAttributes, attr_name))
            return;
        // `owner_family` has admitted only functions and methods; the test keeps `v.node()` below
        // tied to a function node.
        if (!method && !(v.kind() == ValueKind::NodeRef && is_function_node(graph, v.node())))
            continue;
        const GNode fn = v.node();
        if (listed(kFunctionObjectAttributes, attr_name))
            return;
        if (class_instance_attributes(graph, fn).contains(sym))
            return;
        if (is_exception_handled(graph, ctx.cache, attribute, "AttributeError"))
            continue;
        // A decorator may put another object in the function's place, so the attributes of the
        // bare function prove nothing.
        if (!decorator_nodes(graph, fn).empty())
            continue;
        // The abstract excuse is for plain function values alone; a method value is still
        // collected.
        if (!method && function_is_abstract(graph, fn, true, false))
            continue;
        if (in_statically_false_branch(graph, ctx.cache, attribute))
            continue;
        missing.push_back({fn, method});
    }
    std::unordered_set<GNode, FxHash> reported;
    for (const MissingFunction& entry : missing) {
        // Methods are told one by one; plain functions once each.
        if (!entry.is_method && !reported.insert(entry.function).second)
            continue;
        // The word comes from what `function_type` says of the definition, not from `is_method`,
        // which only records the kind of value inferred.
        const char* word =
            function_type(graph, entry.function) == FunctionKind::Function ? "Function" : "Method";
        emit_no_member(ctx, attribute, line, word, name_or_empty(graph, entry.function), attr_name,
                       member_hint_suffix(scope_name_texts(graph, entry.function), attr_name));
    }
}

bool module_attribute_found(ModuleGraph& graph, ModId module, std::string_view name) {
    AttributeLookup found = module_getattr(graph, module, intern_name(graph, name), false);
    return found.found() && !found.definitions.empty();
}

// A module built from a compiled extension outside the standard library: its
// members cannot be known without running it.
bool is_extension_without_source(const ModuleGraph& graph, ModId module) {
    // Holding `mod` keeps the text behind `dotted` alive. For `a.b.c` the top name is `a`; without
    // a dot, `find` gives npos and the whole name is taken.
    Rc<GraphModule> mod = module_by_id(graph, module);
    const std::string_view dotted = mod->name;
    const std::string top(dotted.substr(0, dotted.find('.')));
    if (is_stdlib_module_name(graph, top))
        return false;
    // The path alone decides: whatever does not end in `.py` counts, an empty path included.
    return !mod->path.ends_with(".py");
}

// Collects the modules that lack the name and then chooses a message for each. One module that has
// the name is enough to end the check without a report.
void no_member_on_modules(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                          std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    std::vector<GNode> missing;
    for (const Value& v : values) {
        const GNode module = v.node();
        if (module_attribute_found(graph, module.m, attr_name))
            return;
        if (is_exception_handled(graph, ctx.cache, attribute, "AttributeError"))
            continue;
        // A module-level `__getattr__` can answer for names that are bound nowhere, so such a
        // module is not judged.
        if (module_attribute_found(graph, module.m, "__getattr__"))
            continue;
        const std::string q = node_qualified_name(graph, module);
        // Handles a name mangled with the module's name. For module `pkg`, `_pkg__x` loses the
        // underscore and the three letters, and `__x` is looked up instead. An empty `q` has to be
        // ruled out, because each name with a leading underscore would match it.
        if (!q.empty() && attr_name.starts_with("_") && attr_name.substr(1).starts_with(q)) {
            if (!module_attribute_found(graph, module.m, attr_name.substr(1 + q.size())))
                missing.push_back(module);
            continue;
        }
        if (!in_statically_false_branch(graph, ctx.cache, attribute))
            missing.push_back(module);
    }
    // Only the ordinary message depends on this flag; the message for extension modules is passed
    // to `report` either way.
    const bool e1101 = ctx.callbacks.enabled_at_line(msg::no_member, line);
    std::unordered_set<GNode, FxHash> reported;
    for (GNode module : missing) {
        if (!reported.insert(module).second)
            continue;
        const std::string name = node_qualified_name(graph, module);
        if (is_extension_without_source(graph, module.m)) {
            const auto col =
                std::max<std::int64_t>(0, node_col_offset(graph, attribute.m, attribute.n));
            report(ctx, msg::c_extension_no_member, line, col, {"Module", name, attr_name, ""});
        } else if (e1101) {
            emit_no_member(ctx, attribute, line, "Module", name, attr_name,
                           member_hint_suffix(scope_name_texts(graph, {module.m, 0}), attr_name));
        }
    }
}

} // namespace

void emit_no_member(CheckerCtx& ctx, GNode attribute, std::uint32_t line, std::string_view word,
                    std::string_view owner_name, std::string_view attr_name,
                    std::string_view suffix) {
    // A negative column offset is reported as column 0.
    const auto col =
        std::max<std::int64_t>(0, node_col_offset(ctx.graph, attribute.m, attribute.n));
    report(ctx, msg::no_member, line, col, {word, owner_name, attr_name, suffix});
}

// Infers the owner once, picks the family and hands the same values to that family's report. The
// values must all be known and of one family, otherwise nothing is said.
void check_attribute_member(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode attribute{m, n};
    // The owner and the name are copied out inside the block, so no reference into the tree is
    // held while inference works on the mutable graph.
    GNode owner;
    std::string attr_name;
    {
        const Node& node = graph_node(graph, attribute);
        if (node.kind != NodeKind::Attribute)
            return;
        const auto& payload = node.as<nodes::Attribute>();
        owner = {m, payload.value};
        attr_name = atom_text(module_tree(graph, m), payload.attrname);
    }
    // With postponed evaluation, annotations are not run when the definition is executed, so an
    // attribute there is no real access.
    if (ctx.future_annotations && is_annotation_node(graph, attribute))
        return;
    // One inference serves the family test and the family's report alike.
    ValueList values = infer_all_values(graph, owner, new_inference_context(graph)).values;
    // One unknown value could have the member, so it silences the access. Ruling out the empty
    // list here also meets the precondition of `owner_family`.
    if (values.empty() || std::any_of(values.begin(), values.end(),
                                      [](const Value& v) { return v.is_uninferable(); }))
        return;
    const std::uint32_t line = node_lineno(graph, attribute);
    const Family family = owner_family(graph, values);
    if (family == Family::None)
        return;
    // Modules go ahead of the test for `no_member` because they have a second message, which must
    // still be possible when `no_member` is off at this line.
    if (family == Family::Modules) {
        no_member_on_modules(ctx, attribute, values, attr_name, line);
        return;
    }
    if (!ctx.callbacks.enabled_at_line(msg::no_member, line))
        return;
    switch (family) {
    case Family::Instances:
        no_member_on_instances(ctx, attribute, values, attr_name, line);
        break;
    case Family::Functions:
        no_member_on_functions(ctx, attribute, values, attr_name, line);
        break;
    case Family::Classes:
        no_member_on_classes(ctx, attribute, values, attr_name, line);
        break;
    case Family::Supers:
        no_member_on_super(ctx, attribute, values, attr_name, line);
        break;
    case Family::Generators:
        no_member_on_generators(ctx, attribute, values, attr_name, line);
        break;
    // None and Modules have returned above, so no family is lost here.
    default:
        break;
    }
}

} // namespace vexorin
