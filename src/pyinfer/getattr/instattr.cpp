/*
 * Answers attribute questions about a class, an instance or a scope, mostly from tables already
 * recorded on the graph. Instance lookups gather the recorded assignments of the class and then of
 * its ancestors, nearest first as `ancestor_list` gives them. The user-code test takes a class
 * lookup's first definition and climbs from its node to the root module. Implicit attribute nodes
 * are made on demand and memoised per class; their parent override points at the class, so such a
 * climb leads from the synthetic module into the class's own.
 */
#include "pyinfer/getattr/instattr.h"

#include "pyinfer/base/intern.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/slots.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

namespace {

// Adds to `out` without clearing it, so calls for several classes stack up in call order. An
// unknown class or name adds nothing.
void append_recorded(const AttributeTable& table, GNode cls, SymId name, std::vector<GNode>& out) {
    auto it = table.find(cls);
    if (it == table.end())
        return;
    if (auto d = it->second.find(name); d != it->second.end())
        out.insert(out.end(), d->second.begin(), d->second.end());
}

// The node of the first definition of a lookup, for the user-code test.
std::optional<GNode> definition_node(const Definition& d) {
    if (const GNode* g = d.as_node())
        return *g;
    const Value& v = *d.as_value();
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Generator:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return v.node();
    default:
        return std::nullopt;
    }
}

// The module of a class's implicit attribute nodes, all three at once: a class
// scope asks for them together, and their texts are fixed by then. They stand in
// the order of `ImplicitAttributeKind`, so that the kind's node is node kind + 1.
ModId new_implicit_attribute_module(ModuleGraph& graph, GNode cls) {
    std::vector<std::pair<NodeKind, Payload>> made;
    made.emplace_back(NodeKind::Const,
                      nodes::Const{ConstValue::str(module_by_id(graph, cls.m)->name)});
    made.emplace_back(NodeKind::Const,
                      nodes::Const{ConstValue::str(node_qualified_name(graph, cls))});
    made.emplace_back(NodeKind::Unknown, nodes::Empty{});
    return new_synthetic_nodes(graph, std::move(made));
}

} // namespace

// Recorded order is kept and repeats are not removed. `instance_id` matters for synthetic callable
// classes alone: there the one instance's assignments come first, then those recorded on `object`.
std::variant<std::vector<GNode>, InferenceErrorKind>
instance_attribute_definitions(ModuleGraph& graph, GNode cls,
                               std::optional<std::uint64_t> instance_id, SymId name,
                               const ContextRef& ctx) {
    std::vector<GNode> out;
    if (is_synthetic_callable_type(graph, cls)) {
        if (instance_id) {
            auto table = graph.objects.instance_id_attributes.read();
            if (auto it = table->find({cls, *instance_id}); it != table->end())
                if (auto d = it->second.find(name); d != it->second.end())
                    out.insert(out.end(), d->second.begin(), d->second.end());
        }
        const GNode object = (*well_known_builtins(graph))[WellKnown::Object];
        append_recorded(*graph.objects.instance_attributes.read(), object, name, out);
    } else {
        append_recorded(*graph.objects.instance_attributes.read(), cls, name, out);
        // The table is read anew for each class, so no read handle is held while `ancestor_list`,
        // which takes the graph as mutable, runs.
        for (GNode ancestor : ancestor_list(graph, cls, true, ctx))
            append_recorded(*graph.objects.instance_attributes.read(), ancestor, name, out);
    }
    // Deletions go before the empty test: one assignment and one deletion leave one node, while a
    // name that is only deleted gives the `Attribute` error.
    std::erase_if(out, [&](GNode g) { return node_kind(graph, g) == NodeKind::DelAttr; });
    if (out.empty())
        return InferenceErrorKind::Attribute;
    return out;
}

AttributeNames class_instance_attributes(const ModuleGraph& graph, GNode cls) {
    auto table = graph.objects.instance_attributes.read();
    auto it = table->find(cls);
    return it == table->end() ? AttributeNames() : it->second;
}

std::vector<GNode> local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name) {
    return scope_definitions(graph, scope, name);
}

bool has_local_name_definitions(const ModuleGraph& graph, GNode scope, SymId name) {
    bool any = false;
    read_scope_definitions(graph, scope, name,
                           [&](std::span<const GNode> defs) { any = !defs.empty(); });
    return any;
}

std::uint8_t class_attribute_user_defined(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                          std::string_view name) {
    const SymId sym = intern_name(graph, name);
    AttributeLookup found = class_getattr(graph, cls, sym, ctx, true);
    if (!found.found())
        return 2;
    // The first definition alone decides; later ones are not looked at, whatever module they come
    // from.
    const std::optional<GNode> node = definition_node(found.definitions.front());
    if (!node)
        return 0;
    Rc<GraphModule> module = module_by_id(graph, root_module_of_node(graph, *node));
    return module->pure_python && module->name != "builtins" ? 1 : 0;
}

ModId root_module_of_node(const ModuleGraph& graph, GNode node) {
    ParentClimb climb(graph, node);
    GNode at = node;
    // A node without a parent is its own root. The module is taken from the last node reached,
    // because an override can lead into another module.
    while (std::optional<GNode> up = climb.parent(at))
        at = *up;
    return at.m;
}

GNode implicit_class_attribute_node(ModuleGraph& graph, GNode cls, ImplicitAttributeKind kind) {
    ImplicitAttributeNodes held;
    {
        auto memo = graph.class_model.implicit_attribute_memo.read();
        if (auto it = memo->find(cls); it != memo->end())
            held = it->second;
    }
    // An entry is saved only after a bit is set, so a zero mask means that the class has no module
    // yet.
    if (held.handed_out == 0)
        held.module = new_implicit_attribute_module(graph, cls);
    const GNode node{held.module, static_cast<NodeId>(kind) + 1};
    // One bit per kind. A first ask for Qualname (1) gives node 2 and mask 2; a later ask for
    // Annotations (2) reuses the module, gives node 3 and makes the mask 6.
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
    if (held.handed_out & bit)
        return node;
    // Only a node handed out is tied to its class, so the tables hold what they
    // would were each node made on its own ask.
    held.handed_out |= bit;
    graph.objects.synthetic_scopes.write()->insert_or_assign(node, cls);
    graph.overlays.parent_overrides.write()->insert_or_assign(node, cls);
    graph.class_model.implicit_attribute_memo.write()->insert_or_assign(cls, held);
    return node;
}

} // namespace vexorin
