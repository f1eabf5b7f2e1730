// The override checks (parameters, property, async, final) and the method hidden
// by an instance attribute.
#include <algorithm>
#include <variant>

#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/common/name_rules.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

// The name of the class that holds the method; empty when there is none.
std::string class_name_of_method(const ModuleGraph& graph, GNode method) {
    // The frame of the parent is taken, not the parent itself, so a method nested under an `if` in
    // the class body still resolves to its class.
    const std::optional<GNode> parent = node_parent(graph, method);
    if (!parent)
        return {};
    return node_name_or_empty(graph, node_frame(graph, *parent));
}

// Finds the nearest definition that the method replaces, walking the ancestors in method
// resolution order. An ancestor that doesn't define the name, or whose first definition of it
// isn't a function, is passed over and the walk goes on to the next one. None means there is
// nothing to compare against.
std::optional<GNode> overridden_method(ModuleGraph& graph, GNode cls, SymId name) {
    for (GNode ancestor : method_resolution_ancestors(graph, cls)) {
        const std::vector<GNode> defs = local_name_definitions(graph, ancestor, name);
        if (!defs.empty() && is_def(graph, defs.front()))
            return defs.front();
    }
    return std::nullopt;
}

// Drops the leading class parameter of a classmethod, so its name is never compared: `make(cls,
// a)` gives [a], while an ordinary `run(self, a)` gives [self, a]. The empty check must come
// first, because erasing from an empty vector is undefined.
std::vector<GNode> positional_list(ModuleGraph& graph, GNode method, const Signature& s) {
    std::vector<GNode> out(s.args.begin(), s.args.end());
    if (!out.empty() && function_type(graph, method) == FunctionKind::ClassMethod)
        out.erase(out.begin());
    return out;
}

std::vector<std::string> names_of(const ModuleGraph& graph, std::span<const GNode> params) {
    std::vector<std::string> out;
    for (GNode p : params)
        out.push_back(parameter_name(graph, p));
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Counts for the message only, from the full signature: `f(self, a, *args, k=1)` gives 2 + 1 + 0 +
// 1 = 4. Unlike positional_list, it keeps the first parameter of a classmethod.
std::int64_t parameter_total(const Signature& s) {
    return static_cast<std::int64_t>(s.args.size()) + (s.vararg ? 1 : 0) + (s.kwarg ? 1 : 0) +
           static_cast<std::int64_t>(s.kwonlyargs.size());
}

// Both difference functions return this unfinished text as a marker, and compare_parameters
// completes it with the two totals. The trailing space matters because "was" is appended directly.
const std::string kNumber = "Number of parameters ";

// Compares the two lists index by index. Renames pile up, but a count mismatch returns the marker
// alone and discards them. Parent [self, a] against own [self, b, c] notes a rename at index 1,
// then meets c at index 2: without a default only the marker comes back, with one only the rename
// does.
std::vector<std::string> positional_differences(const ModuleGraph& graph, const Signature& own,
                                                const std::vector<std::string>& parent_pos,
                                                const std::vector<std::string>& own_pos) {
    std::vector<std::string> out;
    const std::size_t n = std::max(parent_pos.size(), own_pos.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i < parent_pos.size() && i < own_pos.size()) {
            if (is_dummy_variable_name(parent_pos[i]) || is_dummy_variable_name(own_pos[i]))
                continue;
            if (parent_pos[i] != own_pos[i])
                out.push_back("Parameter '" + parent_pos[i] + "' has been renamed to '" +
                              own_pos[i] + "' in");
        } else if (i < own_pos.size()) {
            // An extra parameter with a default is accepted, since calls written for the parent's
            // signature still work.
            if (!parameter_default_node(graph, own, own_pos[i]))
                return {kNumber};
        } else {
            return {kNumber};
        }
    }
    return out;
}

// Matches keyword-only parameters by name, so their order plays no part. Every parent name must
// still exist, and a new one needs a default. The result is empty or the single marker.
std::vector<std::string> keyword_differences(const ModuleGraph& graph, const Signature& own,
                                             const std::vector<std::string>& parent_kw,
                                             const std::vector<std::string>& own_kw) {
    for (const std::string& name : parent_kw)
        if (!contains(own_kw, name))
            return {kNumber};
    for (const std::string& name : own_kw)
        if (!contains(parent_kw, name) && !parameter_default_node(graph, own, name))
            return {kNumber};
    return {};
}

// Turns the differences between two signatures into messages. The parent's lists are first trimmed
// by what the override's variadics can absorb, then compared, merged and reported one message per
// entry.
void compare_parameters(CheckerCtx& ctx, GNode method, GNode parent, const Signature& own,
                        const Signature& theirs) {
    ModuleGraph& graph = ctx.graph;
    std::vector<std::string> parent_pos = names_of(graph, positional_list(graph, parent, theirs));
    const std::vector<std::string> own_pos = names_of(graph, positional_list(graph, method, own));
    std::vector<std::string> parent_kw = names_of(graph, theirs.kwonlyargs);
    const std::vector<std::string> own_kw = names_of(graph, own.kwonlyargs);
    // With `*args`, parent positionals that the override doesn't list are absorbed rather than
    // missing. Parent (self, a, b) against own (self, *args) trims the parent list to [self], so
    // no difference is left.
    if (own.vararg)
        std::erase_if(parent_pos, [&](const std::string& p) { return !contains(own_pos, p); });
    // The same trimming for keyword-only names, which `**kwargs` can take in.
    if (own.kwarg)
        std::erase_if(parent_kw, [&](const std::string& p) { return !contains(own_kw, p); });
    std::vector<std::string> pos = positional_differences(graph, own, parent_pos, own_pos);
    std::vector<std::string> kw = keyword_differences(graph, own, parent_kw, own_kw);
    std::vector<std::string> result;
    // When both lists carry the count marker, one copy is kept; otherwise the same totals would be
    // reported twice.
    if (!pos.empty() && !kw.empty() && pos.front().find("Number ") != std::string::npos &&
        kw.front().find("Number ") != std::string::npos) {
        result.push_back(kNumber);
        result.insert(result.end(), pos.begin() + 1, pos.end());
        result.insert(result.end(), kw.begin() + 1, kw.end());
    } else {
        result = pos;
        result.insert(result.end(), kw.begin(), kw.end());
    }
    // Variadics are not part of the name lists, so losing one has to be tested separately.
    if ((theirs.kwarg && !own.kwarg) || (theirs.vararg && !own.vararg))
        result.push_back("Variadics removed in");
    const std::string parent_name = node_name_or_empty(graph, parent);
    // For special methods every difference found so far is dropped. The emptied result also means
    // the defaults comparison at the end still runs for them.
    if (is_special_method_name(parent_name))
        result.clear();
    const std::string own_name = node_name_or_empty(graph, method);
    const std::string qualified = class_name_of_method(graph, method) + "." + own_name;
    for (const std::string& text : result) {
        if (text.find("Number") != std::string::npos) {
            // The completed text reads like "Number of parameters was 3 in 'Base.run' and is now 2
            // in"; the remaining arguments supply the rest of the sentence.
            const std::string filled = text + "was " + std::to_string(parameter_total(theirs)) +
                                       " in '" + class_name_of_method(graph, parent) + "." +
                                       parent_name + "' and is now " +
                                       std::to_string(parameter_total(own)) + " in";
            report(ctx, msg::arguments_differ, method, Where::Reported,
                   {filled, "overriding", qualified});
        } else if (text.find("renamed") != std::string::npos) {
            report(ctx, msg::arguments_renamed, method, Where::Reported,
                   {text, "overriding", qualified});
        } else {
            report(ctx, msg::arguments_differ, method, Where::Reported,
                   {text, "overriding", qualified});
        }
    }
    // The fallback when nothing else was reported: parent (self, a=1) against own (self, a) has
    // matching names, but 0 defaults against 1, so a call that omits a would break. An override
    // with `*args` is exempt.
    if (result.empty() && own.defaults.size() < theirs.defaults.size() && !own.vararg)
        report(ctx, msg::signature_differs, method, Where::Reported, {"overridden", own_name});
}

std::string_view kind_name(FunctionKind kind) {
    switch (kind) {
    case FunctionKind::Method:
        return "method";
    case FunctionKind::ClassMethod:
        return "classmethod";
    case FunctionKind::StaticMethod:
        return "staticmethod";
    default:
        return "function";
    }
}

// Setters and deleters count as properties too, so replacing a parent's getter with one of them is
// not taken for a change of kind.
bool is_property_method(CheckerCtx& ctx, GNode function) {
    return is_property_like(ctx.graph, ctx.cache, function) ||
           has_decorator_named(ctx.graph, function, {"setter", "deleter"});
}

// ---- Method hidden ----------------------------------------------------------------

bool imports_functools(const ModuleGraph& graph, GNode binding) {
    const Node& node = graph_node(graph, binding);
    const Tree& tree = module_tree(graph, binding.m);
    // One matching name in the statement is enough, as in `import os, functools`.
    if (node.kind == K::Import) {
        for (const nodes::Alias& a : node.as<nodes::Import>().names)
            if (atom_view(tree, a.name) == "functools")
                return true;
    } else if (node.kind == K::ImportFrom) {
        // Only the source module is compared; which names are imported from it makes no difference
        // here.
        return atom_view(tree, node.as<nodes::ImportFrom>().modname) == "functools";
    }
    return false;
}

// Whether the decorator ends the method-hidden step (an exemption or a value that
// cannot be judged).
bool decorator_exempts(CheckerCtx& ctx, GNode d) {
    ModuleGraph& graph = ctx.graph;
    const Node& node = graph_node(graph, d);
    if (node.kind == K::Attribute) {
        const auto& attr = node.as<nodes::Attribute>();
        const std::string name = atom_text(module_tree(graph, d.m), attr.attrname);
        // These accessor forms are recognised by spelling alone, before any inference, whatever
        // object stands left of the dot.
        if (name == "getter" || name == "setter" || name == "deleter")
            return true;
        const GNode owner{d.m, attr.value};
        // Only a plain name can be looked up as an import, as in `functools.cached_property`. A
        // bare `cached_property` is not an attribute and goes on to inference below.
        if (name == "cached_property" && node_kind(graph, owner) == K::Name) {
            const SymId sym = *node_name_id(graph, owner);
            LookupResultRef found = cached_name_lookup(graph, owner.m, owner.n, sym);
            for (const Definition& def : found->definitions)
                if (const GNode* g = def.as_node(); g && imports_functools(graph, *g))
                    return true;
        }
    }
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, d);
    if (!v || v->is_uninferable())
        return true;
    // For a decorator that is a plain function, what counts is the object it leaves in the
    // method's place, so the function is replaced by the first value its call yields.
    if (v->kind() == ValueKind::NodeRef && is_def(graph, v->node())) {
        // At the depth limit the call gives nothing: exempt.
        std::optional<Value> first;
        auto take = [&](Value r) {
            first = std::move(r);
            return Flow::Stop;
        };
        const Value callee = *v;
        infer_call_depth_guarded(graph, callee, callee.node(), ContextRef(), ValueConsumer(take));
        if (!first)
            return true;
        v = std::move(first);
    }
    const bool object = v->kind() == ValueKind::Instance ||
                        v->kind() == ValueKind::ExceptionInstance ||
                        (v->kind() == ValueKind::NodeRef && is_classdef(graph, v->node()));
    // A decorator whose call returns an inner function ends here with false, so the method is
    // still checked.
    if (!object)
        return false;
    auto has_member = [&](std::string_view name) {
        std::optional<Definitions> defs = lookup_value_member(graph, *v, intern_name(graph, name));
        return defs && !defs->empty();
    };
    // Python consults a descriptor with both `__get__` and `__set__` before the instance
    // dictionary, so an instance attribute cannot hide it. With `__get__` alone it can.
    return has_member("__get__") && has_member("__set__");
}

} // namespace

// Finds the overridden method once, then runs four independent comparisons: parameters, property
// or not, async or not, and final. One override can therefore get several messages.
void check_overridden_method(CheckerCtx& ctx, GNode method, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    const std::string own_name = node_name_or_empty(graph, method);
    const std::optional<GNode> parent = overridden_method(graph, cls, intern_name(graph, own_name));
    if (!parent || !ctx.not_errors_only)
        return;
    const std::optional<Signature> own = signature_of_node(graph, method.m, method.n);
    const std::optional<Signature> theirs = signature_of_node(graph, parent->m, parent->n);
    // A missing signature skips only the parameter comparison; the later checks still run. Private
    // names are left out because Python mangles them per class, so they don't truly override. A
    // setter takes a value besides self and would differ from a parent getter of the same name.
    if (own && theirs && !own->no_parameter_list && !theirs->no_parameter_list &&
        !is_private_member_name(own_name) && !has_decorator_named(graph, method, {"setter"}))
        compare_parameters(ctx, method, *parent, *own, *theirs);
    const bool parent_prop = is_property_method(ctx, *parent);
    const bool own_prop = is_property_method(ctx, method);
    if (parent_prop && !own_prop)
        report(ctx, msg::invalid_overridden_method, method, Where::Reported,
               {own_name, "property", kind_name(function_type(graph, method))});
    else if (own_prop && !parent_prop)
        report(ctx, msg::invalid_overridden_method, method, Where::Reported,
               {own_name, "method", "property"});
    const bool parent_async = node_kind(graph, *parent) == K::AsyncFunctionDef;
    const bool own_async = node_kind(graph, method) == K::AsyncFunctionDef;
    if (parent_async && !own_async)
        report(ctx, msg::invalid_overridden_method, method, Where::Reported,
               {own_name, "async", "non-async"});
    else if (!parent_async && own_async)
        report(ctx, msg::invalid_overridden_method, method, Where::Reported,
               {own_name, "non-async", "async"});
    // A final decorator that cannot be inferred counts as well as one resolved to `typing.final`.
    if (is_decorated_with(graph, *parent, {"typing.final"}) ||
        has_uninferable_final_decorator(graph, ctx.cache, *parent))
        report(ctx, msg::overridden_final_method, method, Where::Reported,
               {own_name, class_name_of_method(graph, *parent)});
}

// Passes through a series of early exits and reports only if none applies: an exempting decorator,
// no instance attribute of that name, an attribute set outside the class's ancestry, or an
// ancestor that defines the name as a function.
void check_method_hidden(CheckerCtx& ctx, GNode method, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    for (GNode d : decorator_nodes(graph, method))
        if (decorator_exempts(ctx, d))
            return;
    const std::string name = node_name_or_empty(graph, method);
    const SymId sym = intern_name(graph, name);
    auto found = instance_attribute_definitions(graph, cls, std::nullopt, sym, ContextRef());
    // A result that holds no vector is treated like an empty one: no known attribute, nothing to
    // report.
    const auto* defs = std::get_if<std::vector<GNode>>(&found);
    if (!defs || defs->empty())
        return;
    // Only the first definition is judged, and its module and line fill the message.
    const GNode hiding = defs->front();
    GNode owner = node_frame(graph, hiding);
    // For `self.run = 1` inside `__init__` the frame is `__init__`, so one more step up reaches
    // the class. An assignment in another kind of function keeps that function as owner and fails
    // the class test below.
    if (is_def(graph, owner) && function_type(graph, owner) == FunctionKind::Method) {
        if (std::optional<GNode> up = node_parent(graph, owner))
            owner = node_frame(graph, *up);
    }
    if (!is_classdef(graph, owner) ||
        !class_has_ancestor_named(graph, cls, node_qualified_name(graph, owner), ContextRef()))
        return;
    const bool private_name = is_private_member_name(name);
    for (GNode ancestor : ancestor_list(graph, cls, true, new_inference_context(graph))) {
        // Private names are mangled with the class that uses them, so an ancestor's own `__x`
        // attribute is a different name from this class's `__x` method.
        if (private_name && class_instance_attributes(graph, ancestor).contains(sym))
            return;
        LookupResultRef found_here = cached_name_lookup(graph, ancestor.m, ancestor.n, sym);
        // An ancestor that itself has a function under this name ends the step without a message.
        for (const Definition& def : found_here->definitions)
            if (const GNode* g = def.as_node(); g && is_def(graph, *g))
                return;
    }
    report(ctx, msg::method_hidden, method, Where::Reported,
           {module_by_id(graph, hiding.m)->name, std::to_string(node_lineno(graph, hiding))});
}

} // namespace vexorin
