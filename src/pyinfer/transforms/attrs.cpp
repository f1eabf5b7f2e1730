/*
 * Recognises classes decorated in the attrs style and binds a placeholder node for each field they
 * declare. attrs_class compares the decorators by spelling and then by inference, and walks the
 * class body; declaration_of brings plain and annotated assignments into one shape, and
 * declaration_qualifies decides which are fields. Results go into the shared graph, both in the
 * class's scope locals and in its instance attributes. A class without a matching decorator is
 * left untouched.
 */
#include "pyinfer/transforms/attrs.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/transforms/class_chain.h"
#include "pyinfer/transforms/class_queries.h"

namespace vexorin {
namespace {

constexpr std::string_view kAttrsDecoratorNames[] = {
    "attrs",         "attr.s",         "attrs.s",        "attr.attrs",   "attr.define",
    "attr.frozen",   "attrs.attrs",    "attr.mutable",   "attrs.define", "attrs.frozen",
    "attrs.mutable", "attr.dataclass", "attr.attributes"};
// A decorator matching this list lets declarations without a field call count as fields; see
// declaration_qualifies.
constexpr std::string_view kNewAttrsDecoratorNames[] = {"attrs.define", "attrs.frozen",
                                                        "attrs.mutable"};
constexpr std::string_view kAttribCallNames[] = {
    "field", "attrib", "attr.ib", "attr.field", "attr.attrib", "attrs.field", "attr.Factory"};

bool dotted_in(const ModuleGraph& graph, GNode g, std::span<const std::string_view> names) {
    // The comparison is exact, so an import alias does not match here. A node with no dotted name
    // matches nothing.
    const std::optional<std::string> dotted = dotted_name_of_node(graph, g.m, g.n);
    return dotted && std::find(names.begin(), names.end(), *dotted) != names.end();
}

GNode decorator_target(const ModuleGraph& graph, GNode d) {
    // For @attr.s(slots=True) this is the node of attr.s; a decorator that is not a call is its
    // own target.
    return call_func_node(graph, d.m, d.n).value_or(d);
}

// A function of `attr._next_gen`, whatever the decorator's spelling.
bool is_attrs_function(ModuleGraph& graph, GNode target) {
    // Requires a single inferred value, so a name that may stand for several things is not
    // accepted.
    const std::optional<Value> only = infer_only_value(graph, target, new_inference_context(graph));
    return only && only->kind() == ValueKind::NodeRef && node_is_functiondef(graph, only->node()) &&
           module_by_id(graph, only->node().m)->name == "attr._next_gen";
}

// The first decorator whose target is spelled as one of `names` or is an attrs
// function.
bool some_decorator_matches(ModuleGraph& graph, const std::vector<GNode>& decorators,
                            std::span<const std::string_view> names) {
    for (GNode d : decorators) {
        // The spelling is tried first because it needs no inference. An attr._next_gen function
        // matches whichever list is passed.
        const GNode target = decorator_target(graph, d);
        if (dotted_in(graph, target, names) || is_attrs_function(graph, target))
            return true;
    }
    return false;
}

// The name of the first value of an annotation: the node's own name, or its
// class's name for a computed value.
std::optional<std::string> annotation_value_name(ModuleGraph& graph, GNode annotation) {
    const NodeFirstValue first =
        first_value_of_node(graph, annotation.m, annotation.n, new_inference_context(graph));
    if (!first.value || first.value->is_uninferable())
        return std::nullopt;
    if (first.value->kind() == ValueKind::NodeRef)
        return node_name_string(graph, first.value->node());
    const std::optional<GNode> cls = class_of_value(graph, *first.value);
    return cls ? node_name_string(graph, *cls) : std::nullopt;
}

struct Declaration {
    std::vector<NodeId> targets;
    std::optional<NodeId> value;
    std::optional<NodeId> annotation;
};

// Gives nothing for other statements. An assignment can have several targets, as in a = b =
// attr.ib(), while an annotated one has a single target and possibly no value.
std::optional<Declaration> declaration_of(const Tree& tree, NodeId stmt) {
    const Node& node = tree.node(stmt);
    if (const auto* a = node.try_as<nodes::Assign>(); a && node.kind == NodeKind::Assign)
        return Declaration{a->targets, a->value, std::nullopt};
    if (const auto* a = node.try_as<nodes::AnnAssign>(); a && node.kind == NodeKind::AnnAssign)
        return Declaration{{a->target}, a->value, a->annotation};
    return std::nullopt;
}

bool declaration_qualifies(ModuleGraph& graph, ModId m, const Declaration& d, bool bare) {
    const Tree& tree = transform_tree(graph, m);
    // A call must be one of the field calls, even when bare is true: x: int = 3 passes with bare,
    // but x: list = list() does not.
    if (d.value && tree.node(*d.value).kind == NodeKind::Call) {
        // The Call test above is what makes this dereference valid.
        const GNode callee = *call_func_node(graph, m, *d.value);
        if (!dotted_in(graph, callee, kAttribCallNames))
            return false;
    } else if (!bare) {
        return false;
    }
    // An annotation that cannot be inferred gives an empty name, which differs from "ClassVar", so
    // the declaration still counts.
    return !d.annotation || annotation_value_name(graph, GNode{m, *d.annotation}) != "ClassVar";
}

void bind_placeholder(ModuleGraph& graph, GNode cls, SymId name, GNode placeholder) {
    {
        const Rc<GraphModule> mod = module_by_id(graph, cls.m);
        // Replaces earlier bindings of the name, so a field declared twice ends with the
        // placeholder of its last declaration.
        mod->scope_locals.write()->edit(cls.n).insert_or_assign(name,
                                                                std::vector<GNode>{placeholder});
    }
    (*graph.objects.instance_attributes.write())[cls].insert_or_assign(
        name, std::vector<GNode>{placeholder});
}

GNode new_parented_placeholder(ModuleGraph& graph, GNode parent) {
    const GNode p = new_placeholder_nodes(graph, 1).front();
    // The parent is recorded as an override in the graph, since the new node has no place in the
    // parsed tree.
    graph.overlays.parent_overrides.write()->insert_or_assign(p, parent);
    return p;
}

} // namespace

ChainStep attrs_class(ModuleGraph& graph, GNode cls) {
    const std::vector<GNode> decorators = node_decorators(graph, cls.m, cls.n);
    if (!some_decorator_matches(graph, decorators, kAttrsDecoratorNames))
        return ChainStep::Go;
    // Set on recognition, before the fields are looked at, so a class without fields gets it too.
    set_scope_local(graph, cls.m, cls.n, "__attrs_attrs__", {new_parented_placeholder(graph, cls)});
    const bool bare = some_decorator_matches(graph, decorators, kNewAttrsDecoratorNames);
    // Taken by value, so the loop does not depend on a reference into the tree while its calls
    // change the graph.
    const NodeList body = graph_node(graph, cls).as<nodes::ClassDef>().body;
    for (NodeId stmt : body) {
        const std::optional<Declaration> d = declaration_of(transform_tree(graph, cls.m), stmt);
        if (!d || !declaration_qualifies(graph, cls.m, *d, bare))
            continue;
        for (NodeId target : d->targets) {
            const Tree& tree = transform_tree(graph, cls.m);
            const Node& t = tree.node(target);
            // Only simple names become fields; tuple and attribute targets are skipped.
            if (t.kind != NodeKind::AssignName)
                continue;
            const std::string name(atom_view(tree, t.as<nodes::Name>().name));
            // The parent is the whole statement. Each target gets its own placeholder, so a = b =
            // attr.ib() makes two with the same parent.
            const GNode p = new_parented_placeholder(graph, GNode{cls.m, stmt});
            bind_placeholder(graph, cls, graph.interner.write()->intern(name), p);
        }
    }
    return ChainStep::End;
}

} // namespace vexorin
