/*
 * Answers questions about Python syntax-tree nodes for the class checks, some by reading the tree
 * and others through inference. The syntax queries climb parents or compare names and kinds. The
 * queries for `final` decorators and property members look a name up first and then infer what its
 * definitions evaluate to, which is why they need a mutable graph and the checker's cache. A name
 * or class that cannot be found comes back as an empty optional or an empty string, so callers
 * must allow for both.
 */
#include "pycheckers/classes/helpers.h"

#include <algorithm>
#include <variant>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

// Whether the binding statement imports `final` from typing for decorator `d`.
bool binds_typing_final(const ModuleGraph& graph, GNode binding, bool decorator_is_attribute,
                        std::string_view attribute) {
    const Node& node = graph_node(graph, binding);
    const Tree& tree = module_tree(graph, binding.m);
    if (node.kind == K::Import) {
        // A plain import binds the module, so `final` has to be reached through an attribute. The
        // alias's imported name is compared, not its local one, so `import typing as t` with
        // `@t.final` still matches.
        if (!decorator_is_attribute || attribute != "final")
            return false;
        for (const nodes::Alias& a : node.as<nodes::Import>().names)
            if (atom_view(tree, a.name) == "typing")
                return true;
        return false;
    }
    if (node.kind == K::ImportFrom) {
        const auto& from = node.as<nodes::ImportFrom>();
        if (atom_view(tree, from.modname) != "typing")
            return false;
        // Here too the imported name counts, so `from typing import final as f` matches.
        for (const nodes::Alias& a : from.names)
            if (atom_view(tree, a.name) == "final")
                return true;
    }
    return false;
}

// The first definition node of the name looked up at the node.
std::optional<GNode> first_binding(ModuleGraph& graph, GNode at, SymId name) {
    LookupResultRef found = cached_name_lookup(graph, at.m, at.n, name);
    if (found->definitions.empty())
        return std::nullopt;
    // A definition can be a bare value with no node behind it. Such a name is treated as unbound,
    // and later definitions are not tried.
    const GNode* node = found->definitions.front().as_node();
    if (!node)
        return std::nullopt;
    return *node;
}

// The renderer's view of the engine's trees, parents through the overrides.
class EngineTrees final : public RenderTrees {
  public:
    // Keeps a reference, so the graph must outlive the adapter; graph_node_as_string builds one as
    // a temporary for a single rendering.
    explicit EngineTrees(const ModuleGraph& graph) : graph_(graph) {}
    const Tree& tree(ModId m) const override { return module_tree(graph_, m); }
    std::optional<GNode> node_parent(ModId m, NodeId n) const override {
        // The qualification is required: inside the class the plain name finds this member, which
        // takes different arguments.
        return vexorin::node_parent(graph_, GNode{m, n});
    }

  private:
    const ModuleGraph& graph_;
};

} // namespace

std::string graph_node_as_string(const ModuleGraph& graph, GNode node) {
    return node_as_string(EngineTrees(graph), node.m, node.n);
}

std::optional<ConstValue> value_const(const ModuleGraph& graph, const Value& v) {
    return value_constant(graph, v);
}

bool has_decorator_named(const ModuleGraph& graph, GNode function,
                         std::initializer_list<std::string_view> names) {
    if (!is_def(graph, function))
        return false;
    for (GNode d : decorator_nodes(graph, function)) {
        const Node& node = graph_node(graph, d);
        // A bare `@setter` is a Name and is passed over, while `@x.setter` is an Attribute whose
        // last part is compared.
        if (node.kind != K::Attribute)
            continue;
        const std::string_view attr =
            atom_view(module_tree(graph, d.m), node.as<nodes::Attribute>().attrname);
        if (std::find(names.begin(), names.end(), attr) != names.end())
            return true;
    }
    return false;
}

// Three tests run for each decorator: its form, the import that binds it, and at last its inferred
// value. A decorator that fails one is skipped, and the next is tried.
bool has_uninferable_final_decorator(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    for (GNode d : decorator_nodes(graph, node)) {
        const NodeKind kind = node_kind(graph, d);
        std::optional<GNode> binding;
        std::string attribute;
        if (kind == K::Attribute) {
            const auto& attr = graph_node(graph, d).as<nodes::Attribute>();
            attribute = atom_text(module_tree(graph, d.m), attr.attrname);
            const GNode owner{d.m, attr.value};
            std::optional<Value> v = infer_single_value_cached(graph, cache, owner);
            // The owner must evaluate to the typing module itself, so `other.final` is dropped
            // before its binding is looked up.
            if (!v || v->kind() != ValueKind::NodeRef || !node_is_module(graph, v->node()) ||
                module_by_id(graph, v->node().m)->name != "typing")
                continue;
            // The binding lookup needs a plain name, which rules out a longer path such as
            // `pkg.typing.final`.
            const std::optional<SymId> name = node_name_id(graph, owner);
            if (!name || node_kind(graph, owner) != K::Name)
                continue;
            binding = first_binding(graph, owner, *name);
        } else if (kind == K::Name) {
            const std::optional<SymId> name = node_name_id(graph, d);
            if (!name)
                continue;
            binding = first_binding(graph, d, *name);
        } else {
            continue;
        }
        // For a bare Name decorator `attribute` is still empty, which does no harm because the
        // flag passed beside it already rejects the plain-import case.
        if (!binding || !binds_typing_final(graph, *binding, kind == K::Attribute, attribute))
            continue;
        std::optional<Value> v = infer_single_value_cached(graph, cache, d);
        // No value and an uninferable value both count as unresolved. A decorator that does
        // resolve leaves the search running.
        if (!v || v->is_uninferable())
            return true;
    }
    return false;
}

// One matching definition is enough, so a name bound several times in the class counts as a
// property if a single binding is one.
bool member_is_property(ModuleGraph& graph, CheckerCache& cache, std::string_view name, GNode cls) {
    const SymId sym = intern_name(graph, name);
    AttributeLookup found = class_getattr(graph, cls, sym, ContextRef(), true);
    if (!found.found())
        return false;
    for (const Definition& def : found.definitions) {
        std::optional<Value> v;
        if (const GNode* node = def.as_node()) {
            // A node has to be evaluated first, and just its first value is judged; a node that
            // yields nothing is skipped.
            FirstValue first = first_value_fresh_context(graph, *node);
            if (!first.value)
                continue;
            v = std::move(first.value);
        } else {
            v = *def.as_value();
        }
        if (v->is_uninferable())
            continue;
        if (v->kind() == ValueKind::NodeRef && is_def(graph, v->node()) &&
            is_property_like(graph, cache, v->node()))
            return true;
        // Catches members that are property objects and not decorated functions, such as `x =
        // property(get_x)`.
        if (value_type_qname(graph, *v) == "builtins.property")
            return true;
    }
    return false;
}

bool is_name_reading(const ModuleGraph& graph, GNode g, std::string_view text) {
    return node_kind(graph, g) == NodeKind::Name &&
           atom_view(module_tree(graph, g.m), graph_node(graph, g).as<nodes::Name>().name) == text;
}

std::optional<GNode> method_class(const ModuleGraph& graph, GNode function) {
    std::optional<GNode> parent = node_parent(graph, function);
    if (!parent)
        return std::nullopt;
    // The climb starts above the def so that the function cannot answer as its own frame. A def
    // under an `if` in a class body still reaches the class, while a def nested in a method stops
    // at that method and gives none.
    GNode at = *parent;
    while (!node_is_frame(graph, at)) {
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            break;
        at = *up;
    }
    if (!is_classdef(graph, at))
        return std::nullopt;
    return at;
}

std::string node_name_or_empty(const ModuleGraph& graph, GNode node) {
    return node_name_string(graph, node).value_or(std::string());
}

bool is_private_member_name(std::string_view name) {
    // `__x` and `__x_` pass, `_x` and `__x__` do not, and `___` is rejected for holding nothing
    // but underscores.
    if (!name.starts_with("__") || name.find_first_not_of('_') == std::string_view::npos)
        return false;
    return !name.ends_with("__");
}

std::vector<GNode> method_resolution_ancestors(ModuleGraph& graph, GNode cls) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    if (const auto* order = std::get_if<std::vector<GNode>>(&mro)) {
        // The first entry is the class itself and is dropped below; without this test an empty
        // order would move the iterator past the end.
        if (order->empty())
            return {};
        return std::vector<GNode>(order->begin() + 1, order->end());
    }
    return collect_ancestors(graph, cls, true, new_inference_context(graph));
}

std::string parameter_name(const ModuleGraph& graph, GNode param) {
    // A parameter without a name gives the empty text, so a caller comparing names must not search
    // for an empty one.
    const std::optional<SymId> id = assign_name_id(graph, param);
    return id ? name_text(graph, *id) : std::string();
}

} // namespace vexorin
