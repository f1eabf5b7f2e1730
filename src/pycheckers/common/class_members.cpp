/*
 * Answers member and property questions by walking trees and asking inference. A member is looked
 * for in the class body first and then along its resolution order. The property test infers each
 * decorator of a function: a property class settles it, and a decorator function is opened, its
 * one return inferred, and the test repeated on the function inside the resulting property. That
 * recursion shares one set of visited functions, made anew for each query. The return collectors
 * are one walk with different settings.
 */
#include "pycheckers/common/class_members.h"

#include <unordered_set>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_lookup::node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

bool class_is_property(ModuleGraph& graph, GNode cls) {
    if (node_qualified_name_in(graph, cls, {"builtins.property", "functools.cached_property"}))
        return true;
    trace_node(graph, "ANC", cls);
    // An ancestor has to match by name and by defining module, so a base class that merely calls
    // itself property in user code does not count.
    for (GNode anc : ancestor_list(graph, cls, true, new_inference_context(graph))) {
        if (node_name_view(graph, anc) == "property" &&
            module_by_id(graph, root_module_of_node(graph, anc))->name == "builtins")
            return true;
    }
    return false;
}

using FunctionSet = std::unordered_set<GNode, FxHash>;

bool property_like_in(ModuleGraph& graph, CheckerCache& cache, GNode function,
                      FunctionSet& in_progress);

// A decorator function whose one return gives a property made of a property-like
// function.
bool returns_property_of_property_like(ModuleGraph& graph, CheckerCache& cache, GNode deco,
                                       FunctionSet& in_progress) {
    std::vector<GNode> returns;
    // The root must be skipped here: the decorator is itself a function definition, and the walk
    // would otherwise refuse to enter it and find no returns.
    collect_return_nodes(graph, deco, true, returns);
    if (returns.size() != 1)
        return false;
    const auto value = node_lookup::graph_node(graph, returns[0]).as<nodes::OptValue>().value;
    // A bare `return` has no value to follow.
    if (!value)
        return false;
    const GNode expr{returns[0].m, *value};
    const NodeKind k = node_lookup::node_kind(graph, expr);
    // Only a returned name or attribute is followed, as in `return inner`; a decorator that
    // returns a call expression such as `property(f)` is turned down before any inference.
    if (k != NodeKind::Name && k != NodeKind::Attribute)
        return false;
    std::optional<Value> v = infer_single_value_cached(graph, cache, expr);
    if (!v || v->kind() != ValueKind::Property || !is_def(graph, v->node()))
        return false;
    // The property's node is the function it wraps, so the question starts over there with the
    // same visited set, which ends cycles between decorators.
    return property_like_in(graph, cache, v->node(), in_progress);
}

bool property_like_in(ModuleGraph& graph, CheckerCache& cache, GNode function,
                      FunctionSet& in_progress) {
    // A decorator may return a property of the very function it decorates; met
    // again, the function adds nothing.
    if (!in_progress.insert(function).second)
        return false;
    for (GNode deco : decorator_nodes(graph, function)) {
        InferredValues values = infer_all_values(graph, deco, new_inference_context(graph));
        // One fitting value among those a decorator may infer to is enough. A true result passes
        // straight up through the recursion, so functions can stay in the visited set without
        // hiding a later answer.
        for (const Value& v : values.values) {
            if (v.kind() != ValueKind::NodeRef)
                continue;
            const NodeKind k = node_lookup::node_kind(graph, v.node());
            if (k == NodeKind::ClassDef && class_is_property(graph, v.node()))
                return true;
            if ((k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef) &&
                returns_property_of_property_like(graph, cache, v.node(), in_progress))
                return true;
        }
    }
    return false;
}

void collect_returns(const ModuleGraph& graph, GNode node, bool skip_root, bool enter_lambdas,
                     std::vector<GNode>& out) {
    const Tree& tree = module_tree(graph, node.m);
    walk_subtree(tree, node.n, [&](NodeId at) {
        // This test comes before the kind checks so that a skipped root is entered even when it is
        // a function. With skip_root false, a function root is treated like a nested one and
        // yields nothing.
        if (skip_root && at == node.n)
            return WalkStep::Descend;
        const NodeKind k = tree.node(at).kind;
        if (k == NodeKind::Return)
            out.push_back({node.m, at});
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
            (!enter_lambdas && k == NodeKind::Lambda))
            return WalkStep::Skip;
        return WalkStep::Descend;
    });
}

} // namespace

std::vector<GNode> class_member_lookup(ModuleGraph& graph, GNode cls, std::string_view name) {
    // The three implicit names are answered before any search, so a definition of the same name in
    // the class body is not consulted.
    if (name == "__module__")
        return {implicit_class_attribute_node(graph, cls, ImplicitAttributeKind::Module)};
    if (name == "__qualname__")
        return {implicit_class_attribute_node(graph, cls, ImplicitAttributeKind::Qualname)};
    if (name == "__annotations__")
        return {implicit_class_attribute_node(graph, cls, ImplicitAttributeKind::Annotations)};
    const SymId sym = intern_name(graph, name);
    std::vector<GNode> found = local_name_definitions(graph, cls, sym);
    if (found.empty()) {
        std::vector<GNode> order;
        MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
        if (auto* classes = std::get_if<std::vector<GNode>>(&mro)) {
            // The order begins with the class itself, which was searched above: for C, B, A only B
            // and A remain. The empty test keeps begin() + 1 within range.
            order.assign(classes->begin() + (classes->empty() ? 0 : 1), classes->end());
        } else {
            trace_node(graph, "ANC", cls);
            order = collect_ancestors(graph, cls, true, new_inference_context(graph));
        }
        for (GNode c : order) {
            found = local_name_definitions(graph, c, sym);
            if (!found.empty())
                break;
        }
    }
    // Deletions are dropped after the class has been chosen. If the nearest class with the name
    // holds nothing but deletions, the result is empty and classes further along are not tried.
    std::erase_if(found,
                  [&](GNode g) { return node_lookup::node_kind(graph, g) == NodeKind::DelAttr; });
    return found;
}

bool is_property_like(ModuleGraph& graph, CheckerCache& cache, GNode function) {
    FunctionSet in_progress;
    return property_like_in(graph, cache, function, in_progress);
}

void collect_return_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                          std::vector<GNode>& out) {
    collect_returns(graph, node, skip_root, false, out);
}

void collect_returns_outside_functions(const ModuleGraph& graph, GNode node, bool skip_root,
                                       std::vector<GNode>& out) {
    collect_returns(graph, node, skip_root, true, out);
}

} // namespace vexorin
