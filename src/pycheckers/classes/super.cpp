// Calls `super(X, ...).attr(...)` whose first argument names no class of the
// method's own class hierarchy.
#include <algorithm>

#include "pycheckers/classes/checker.h"
#include "pycheckers/classes/helpers.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The `super(...)` call that owns the attribute the call calls, if any.
std::optional<GNode> super_call_owner(const ModuleGraph& graph, GNode call) {
    // For super(X, self).run(), the outer call's func is the attribute run, and the value of that
    // attribute is the inner super call. Any other shape, such as a plain f(), yields none.
    const GNode func{call.m, node_lookup::graph_node(graph, call).as<nodes::Call>().func};
    if (node_lookup::node_kind(graph, func) != K::Attribute)
        return std::nullopt;
    const GNode sup{call.m, node_lookup::graph_node(graph, func).as<nodes::Attribute>().value};
    if (node_lookup::node_kind(graph, sup) != K::Call)
        return std::nullopt;
    const auto& c = node_lookup::graph_node(graph, sup).as<nodes::Call>();
    // A bare super() names no class that could be wrong, so it is passed over.
    if (!is_name_reading(graph, {call.m, c.func}, "super") || c.args.empty())
        return std::nullopt;
    return sup;
}

void report_bad_super(CheckerCtx& ctx, GNode sup, std::string_view argument) {
    report(ctx, msg::bad_super_call, sup, Where::Own, {argument});
}

} // namespace

void check_super_call_arguments(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode function{m, n};
    if (function_type(graph, function) == FunctionKind::Function)
        return;
    const std::optional<GNode> parent = node_lookup::node_parent(graph, function);
    if (!parent)
        return;
    // The frame is sought from the parent, so a method defined under an if in the class body still
    // finds its class.
    const GNode klass = node_frame(graph, *parent);
    if (!is_classdef(graph, klass))
        return;
    // Collected when a call first needs it and then shared by the later calls, so a method without
    // a doubtful super call never pays for it.
    std::optional<std::vector<GNode>> ancestors;
    // The calls are gathered first: the checks below infer.
    SmallVec<GNode, 16> calls;
    for_each_descendant(graph, function, [&](GNode c) {
        if (c != function && node_lookup::node_kind(graph, c) == K::Call)
            calls.push_back(c);
    });
    for (GNode c : calls) {
        // A call inside a class nested in this method belongs to that other class and must not be
        // measured against klass.
        if (enclosing_class(graph, c) != enclosing_class(graph, function))
            continue;
        const std::optional<GNode> sup = super_call_owner(graph, c);
        if (!sup)
            continue;
        const auto& call = node_lookup::graph_node(graph, *sup).as<nodes::Call>();
        const GNode a0{m, call.args.front()};
        // type(self) is rejected by its written form, before inference. In a subclass instance it
        // names the subclass, so super would lead back to this same method and recurse without
        // end.
        if (node_lookup::node_kind(graph, a0) == K::Call &&
            is_name_reading(graph, {m, node_lookup::graph_node(graph, a0).as<nodes::Call>().func},
                            "type")) {
            report_bad_super(ctx, *sup, "type");
            continue;
        }
        // self.__class__ has the same recursion problem as type(self), so it is also matched by
        // its spelling.
        if (call.args.size() >= 2 && is_name_reading(graph, {m, call.args[1]}, "self") &&
            node_lookup::node_kind(graph, a0) == K::Attribute &&
            atom_view(module_tree(graph, m),
                      node_lookup::graph_node(graph, a0).as<nodes::Attribute>().attrname) ==
                "__class__") {
            report_bad_super(ctx, *sup, "self.__class__");
            continue;
        }
        FirstValue first = infer_first_value(graph, a0, new_inference_context(graph));
        // A failed inference says nothing about the argument, so the call is not reported.
        if (first.error)
            continue;
        if (first.value && first.value->kind() == ValueKind::NodeRef) {
            const GNode target = first.value->node();
            // Naming the method's own class is the normal form. An ancestor is accepted further
            // down as well, since super(Base, self) deliberately starts the lookup after Base.
            if (target == klass)
                continue;
            if (!ancestors)
                ancestors = collect_ancestors(graph, klass, true, new_inference_context(graph));
            if (std::find(ancestors->begin(), ancestors->end(), target) != ancestors->end())
                continue;
        }
        // A known value that is neither klass nor an ancestor is reported under its inferred name.
        // One without a name is dropped, because the message needs it.
        if (first.value && !first.value->is_uninferable()) {
            if (std::optional<std::string> name = value_name(graph, *first.value))
                report_bad_super(ctx, *sup, *name);
        } else if (node_lookup::node_kind(graph, a0) == K::Name) {
            // Nothing is known about the value here, so the message falls back on the name as
            // written. Other unresolved expressions, such as an attribute, stay unreported.
            report_bad_super(ctx, *sup,
                             atom_view(module_tree(graph, m),
                                       node_lookup::graph_node(graph, a0).as<nodes::Name>().name));
        }
    }
}

} // namespace vexorin
