/*
 * Checks the decorators of a plain function definition in two independent passes. The cache pass
 * runs only when the function's parent is a class; it infers each decorator and holds its findings
 * until all have been seen, since a later decorator can cancel them. The dispatch pass files
 * decorators under the name they stand for, then looks up the one name that is wrong for where the
 * function is defined. Messages are placed on the decorator, not on the function.
 */
#include "pycheckers/stdlib/decorators.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/singledispatch.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/stdlib/args.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

constexpr std::string_view kLruCacheNames[] = {"functools.lru_cache",
                                               "functools._lru_cache_wrapper.wrapper",
                                               "functools.lru_cache.decorating_function"};

bool derives_from_enum(ModuleGraph& graph, GNode cls) {
    // Both name and module must match, so a class called Enum from another module doesn't count.
    for (GNode ancestor : ancestor_list(graph, cls, true, new_inference_context(graph)))
        if (node_name_view(graph, ancestor) == "Enum" &&
            owning_module_name(graph, ancestor) == "enum")
            return true;
    return false;
}

// An lru_cache call whose maxsize is written as the constant None.
bool unbounded_lru_cache_call(CheckerCtx& ctx, GNode d) {
    // A decorator without call parentheses has no arguments to read and so isn't unbounded.
    const std::optional<CallNodeParts> parts = call_node_parts(ctx.graph, d);
    if (!parts)
        return false;
    std::optional<GNode> maxsize =
        argument_from_call(ctx.graph, positional_candidate(*parts, 0), parts->keywords, "maxsize");
    if (!maxsize)
        maxsize = keyword_from_unpacked_dict(ctx, parts->keywords, "maxsize");
    // A call that leaves maxsize out gives false, as does lru_cache(maxsize=128); only a None
    // constant gives true.
    return maxsize && node_is_none_constant(ctx.graph, *maxsize);
}

void check_method_cache_decorators(CheckerCtx& ctx, GNode cls, std::span<const GNode> decorators) {
    // An enum's members live as long as their class, so a cache that refers to them keeps nothing
    // alive for longer.
    if (derives_from_enum(ctx.graph, cls))
        return;
    // Findings wait here because a classmethod or staticmethod may still follow in the list.
    std::vector<GNode> unbounded;
    for (GNode d : decorators) {
        const InferredValues values =
            infer_all_values(ctx.graph, d, new_inference_context(ctx.graph));
        for (const Value& v : values.values) {
            const std::optional<std::string> name = value_type_name(ctx.graph, v);
            if (!name)
                continue;
            // Such a method's cache isn't keyed on an instance, so everything found is dropped:
            // with functools.cache listed before classmethod, the first is collected and then
            // never reported.
            if (*name == "builtins.classmethod" || *name == "builtins.staticmethod")
                return;
            if (*name == "functools.cache") {
                unbounded.push_back(d);
                // Stops at the first deciding value, so a decorator with several inferred values
                // is collected once at most.
                break;
            }
            // The call form is required because maxsize can only be read from a call; a bare
            // lru_cache moves on to its next value.
            if (std::ranges::find(kLruCacheNames, *name) != std::end(kLruCacheNames) &&
                graph_node(ctx.graph, d).kind == NodeKind::Call) {
                if (unbounded_lru_cache_call(ctx, d))
                    unbounded.push_back(d);
                break;
            }
        }
    }
    for (GNode d : unbounded)
        report(ctx, msg::method_cache_max_size_none, d, Where::Stored);
}

// Whether some `X.register` decorator of the function names a function decorated
// with singledispatchmethod.
bool registered_on_singledispatchmethod(CheckerCtx& ctx, std::span<const GNode> decorators) {
    for (GNode q : decorators) {
        const Node& node = graph_node(ctx.graph, q);
        // For `@f.register(int)` the attribute is the call's callee, for `@f.register` the
        // decorator itself; both end with `c` at the attribute.
        GNode c = q;
        if (node.kind == NodeKind::Call)
            c = {q.m, node.as<nodes::Call>().func};
        else if (node.kind != NodeKind::Attribute)
            continue;
        const Node& callee = graph_node(ctx.graph, c);
        if (callee.kind != NodeKind::Attribute ||
            atom_view(module_tree(ctx.graph, c.m), callee.as<nodes::Attribute>().attrname) !=
                "register")
            continue;
        std::optional<Value> target = infer_single_value_cached(
            ctx.graph, ctx.cache, {c.m, callee.as<nodes::Attribute>().value});
        // The first `register` whose target resolves to a function settles the answer, even when
        // it is no; targets that don't resolve are passed over.
        if (target && target->kind() == ValueKind::NodeRef &&
            is_functiondef(ctx.graph, target->node()))
            return is_decorated_with(
                ctx.graph, target->node(),
                {"functools.singledispatchmethod", "singledispatch.singledispatchmethod"});
    }
    return false;
}

bool counts_as_method(ModuleGraph& graph, GNode function) {
    if (function_type(graph, function) == FunctionKind::Function)
        return false;
    // Climbs to the nearest enclosing frame, so a def under an `if` in a class body still counts
    // as a method, while one nested in another function doesn't.
    std::optional<GNode> at = node_parent(graph, function);
    while (at && !node_is_frame(graph, *at)) {
        std::optional<GNode> up = node_parent(graph, *at);
        if (!up)
            break;
        at = up;
    }
    return at && is_classdef(graph, *at);
}

void check_single_dispatch_decorators(CheckerCtx& ctx, GNode function,
                                      std::span<const GNode> decorators) {
    // Only lookups are made, so the map's order never shows.
    std::map<std::string, GNode> dispatch;
    for (GNode d : decorators) {
        const Node& node = graph_node(ctx.graph, d);
        if (node.kind == NodeKind::Name) {
            // A bare name is filed under its own identifier, so `@singledispatch` lands on the
            // very key looked up below, without inference. When a name is repeated, the last
            // decorator takes the place.
            const std::string& id =
                atom_text(module_tree(ctx.graph, d.m), node.as<nodes::Name>().name);
            if (!id.empty()) {
                dispatch.insert_or_assign(id, d);
                continue;
            }
        }
        // Decorators of other shapes are filed by what the whole function is registered on, so the
        // key tells the kind of dispatch and the node tells where to report.
        if (is_singledispatch_registration(ctx.graph, function.m, function.n))
            dispatch.insert_or_assign("singledispatch", d);
        else if (registered_on_singledispatchmethod(ctx, decorators))
            dispatch.insert_or_assign("singledispatchmethod", d);
    }
    // Each side looks up only the kind that doesn't fit it: singledispatch on a method,
    // singledispatchmethod on a plain function.
    if (counts_as_method(ctx.graph, function)) {
        if (auto it = dispatch.find("singledispatch"); it != dispatch.end())
            report(ctx, msg::singledispatch_method, it->second, Where::Stored);
    } else if (auto it = dispatch.find("singledispatchmethod"); it != dispatch.end()) {
        report(ctx, msg::singledispatchmethod_function, it->second, Where::Stored);
    }
}

} // namespace

void check_function_decorators(CheckerCtx& ctx, ModId m, NodeId n) {
    const GNode function{m, n};
    // Async functions have a node kind of their own and stop here.
    if (graph_node(ctx.graph, function).kind != NodeKind::FunctionDef)
        return;
    const DecoratorNodes decorators = decorator_nodes(ctx.graph, function);
    if (decorators.empty())
        return;
    // Only a direct parent counts here, unlike the climb in the dispatch pass: a method under an
    // `if` in the class body skips the cache check.
    if (std::optional<GNode> parent = node_parent(ctx.graph, function);
        parent && is_classdef(ctx.graph, *parent))
        check_method_cache_decorators(ctx, *parent, decorators);
    check_single_dispatch_decorators(ctx, function, decorators);
}

} // namespace vexorin
