/*
 * Completes a registered module by entering its from-imports in scope tables and recording which
 * owners its attribute assignments write to. One walk gathers the nodes, then imports are bound
 * before owners are inferred, because an owner may be reached through an imported name.
 * Definitions added through add_scope_definition are kept in line order, while
 * record_assigned_attribute appends and drops duplicates. The results land in the owning module's
 * scope tables or in engine-wide tables keyed by class, function or single instance. Resolving a
 * star import may load further modules while this one is still unfinished.
 */
#include "pyinfer/loading/finish.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>

#include "platform/small_vec.h"
#include "pyast/children.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/subtree_walk.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/slots.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {
namespace {

using SymSet = std::unordered_set<SymId, FxHash>;

// Lambdas are left out, so callers that want them as well test for them separately.
bool is_def(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// The names of every `global` statement of the nearest enclosing function: class
// bodies inside it count, nested functions and lambdas do not.
SymSet enclosing_global_names(const ModuleGraph& g, GNode from) {
    // The climb starts at the parent. An import outside any function finds none and gives an empty
    // set.
    std::optional<GNode> fn = node_parent(g, from);
    while (fn && !is_def(node_kind(g, *fn)))
        fn = node_parent(g, *fn);
    SymSet out;
    if (!fn)
        return out;
    // Holds the module while `tree` refers into it.
    Rc<GraphModule> mod = module_by_id(g, fn->m);
    const Tree& tree = mod->tree;
    // Visited last child first, as each node's children are pushed in order.
    SmallVec<NodeId, 64> stack;
    const auto push_children = [&](NodeId n) {
        for_each_child(tree, n, [&](NodeId child) { stack.push_back(child); });
    };
    // The function's children are pushed rather than the function itself, which the loop would
    // skip as a definition.
    push_children(fn->n);
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        const Node& node = tree.node(n);
        // A nested function or lambda is a scope of its own, and a `global` inside it says nothing
        // about names bound out here.
        if (is_def(node.kind) || node.kind == NodeKind::Lambda)
            continue;
        if (node.kind == NodeKind::Global)
            for (Atom a : node.as<nodes::Names>().names)
                out.insert(mod->atom_syms.at(a));
        push_children(n);
    }
    return out;
}

// The definition entered is the import statement itself, under each name it binds. The nodes of
// the imported module are not looked at here.
void bind_import_from(ModuleGraph& g, ModId id, NodeId f) {
    const GNode from{id, f};
    Rc<GraphModule> mod = module_by_id(g, id);
    // A copy: resolving a star import builds modules, and nothing of the engine is
    // held across that.
    const std::vector<nodes::Alias> names = mod->tree.node(f).as<nodes::ImportFrom>().names;
    std::optional<GNode> parent = node_parent(g, from);
    const GNode target = node_scope(g, parent ? *parent : from);
    // Node 0 is the root of the module's tree.
    const GNode module_scope{id, 0};
    const SymSet globals = enclosing_global_names(g, from);
    auto scope_for = [&](SymId name) { return globals.contains(name) ? module_scope : target; };
    for (const auto& alias : names) {
        // When "m" publishes a and b, "from m import *" puts this one statement under both names.
        // A target that does not load binds nothing.
        if (atom_view(mod->tree, alias.name) == "*") {
            LoadOutcome r = resolve_import_target(g, id, f, std::nullopt);
            if (const auto* loaded = std::get_if<Loaded>(&r))
                for (SymId name : module_public_names(g, loaded->id))
                    add_scope_definition(g, scope_for(name), name, from);
            continue;
        }
        // "from m import a as b" binds b alone.
        const SymId bound = mod->atom_syms.at(alias.asname ? *alias.asname : alias.name);
        add_scope_definition(g, scope_for(bound), bound, from);
    }
}

// Appends `node` to the name's list of one owner's table unless it is there.
void add_unique(AttributeNames& names, SymId name, GNode node) {
    // The first use of a name creates its list. The search is needed because inference may give
    // several values with one owner, such as two instances of a class.
    std::vector<GNode>& list = names[name];
    if (std::find(list.begin(), list.end(), node) == list.end())
        list.push_back(node);
}

// The nodes the post-build steps act on, each kind in pre-order, gathered before any
// of them is acted on.
struct PostBuildNodes {
    std::vector<NodeId> import_froms;
    std::vector<NodeId> attribute_assignments;
};

PostBuildNodes post_build_nodes(const Tree& tree) {
    PostBuildNodes out;
    // The walk starts at node 0, which an empty tree does not have.
    if (tree.nodes.empty())
        return out;
    walk_subtree(tree, 0, [&](NodeId n) {
        const NodeKind kind = tree.node(n).kind;
        if (kind == NodeKind::ImportFrom)
            out.import_froms.push_back(n);
        else if (kind == NodeKind::AssignAttr)
            out.attribute_assignments.push_back(n);
        // Descending everywhere also gathers imports and assignments inside functions and classes.
        return WalkStep::Descend;
    });
    return out;
}

} // namespace

void sort_nodes_by_position(const ModuleGraph& g, std::vector<GNode>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](GNode a, GNode b) { return node_lineno(g, a) < node_lineno(g, b); });
}

void add_scope_definition(ModuleGraph& g, GNode scope, SymId name, GNode definition) {
    Rc<GraphModule> mod = module_by_id(g, scope.m);
    // The sort reads only the module table and trees, never a scope table.
    auto scopes = mod->scope_locals.write();
    std::vector<GNode>& defs = scopes->edit(scope.n)[name];
    defs.push_back(definition);
    if (defs.size() > 1)
        sort_nodes_by_position(g, defs);
}

// With the slot list "x", the name "x" goes on to the last test and "y" is refused. An unknown or
// empty list sets no limit here.
bool can_assign_attribute(ModuleGraph& g, GNode cls, SymId name) {
    ClassSlots slots = class_slots(g, cls);
    if (slots.names && !(*slots.names)->empty()) {
        const std::string_view text = name_view(g, name);
        const auto& list = **slots.names;
        if (std::find(list.begin(), list.end(), text) == list.end())
            return false;
    }
    return node_qualified_name(g, cls) != "builtins.object";
}

Flow record_assigned_attribute(ModuleGraph& g, GNode assign, SymId attribute, const Value& v) {
    switch (v.kind()) {
    case ValueKind::ExceptionInstance:
    case ValueKind::Instance: {
        const GNode cls = v.node();
        if (!can_assign_attribute(g, cls, attribute))
            break;
        // Such instances are keyed by class and instance id, so an attribute set on one is not
        // recorded for the others of its class.
        if (v.kind() == ValueKind::Instance && is_synthetic_callable_type(g, cls))
            add_unique((*g.objects.instance_id_attributes.write())[{cls, v.instance_id()}],
                       attribute, assign);
        else
            add_unique((*g.objects.instance_attributes.write())[cls], attribute, assign);
        break;
    }
    case ValueKind::NodeRef: {
        const GNode owner = v.node();
        const NodeKind kind = node_kind(g, owner);
        // For "f.x = 1" the function's own node is the key, in the same table that holds the
        // attributes of class instances.
        if (is_def(kind) || kind == NodeKind::Lambda) {
            add_unique((*g.objects.instance_attributes.write())[owner], attribute, assign);
        } else if (kind == NodeKind::Module || kind == NodeKind::ClassDef) {
            // The owner may belong to another module than the assignment, so the scope table is
            // taken from the owner's module. "C.x = 1" then sits beside the names bound in the
            // body of C.
            Rc<GraphModule> mod = module_by_id(g, owner.m);
            add_unique(mod->scope_locals.write()->edit(owner.n), attribute, assign);
        }
        break;
    }
    default:
        break;
    }
    // A refused or unsuitable owner does not end the inference, so later values still get their
    // turn.
    return Flow::Go;
}

namespace {

void post_build_scope_fixups(ModuleGraph& g, ModId id, std::span<const NodeId> import_froms) {
    for (NodeId n : import_froms)
        bind_import_from(g, id, n);
}

void collect_assigned_attributes(ModuleGraph& g, ModId id, std::span<const NodeId> assignments) {
    Rc<GraphModule> mod = module_by_id(g, id);
    const Tree& tree = mod->tree;
    for (NodeId n : assignments) {
        const Node& node = tree.node(n);
        if (tree.node(node.parent).kind == NodeKind::ExceptHandler)
            continue;
        const auto& attr = node.as<nodes::Attribute>();
        const GNode assign{id, n};
        const SymId name = mod->atom_syms.at(attr.attrname);
        // For "self.x = 1" the expression inferred is `self`, and each value it gives is recorded
        // as it arrives. Every assignment gets a new context, so no state is carried from one to
        // the next.
        infer_node(g, id, attr.value, new_inference_context(g),
                   [&](Value v) { return record_assigned_attribute(g, assign, name, v); });
    }
}

} // namespace

// In "from m import obj" followed by "obj.x = 1", inferring the owner depends on the binding of
// `obj`, hence imports first.
void run_post_build_steps(ModuleGraph& g, ModId id) {
    const PostBuildNodes nodes = post_build_nodes(registered_tree(g, id));
    post_build_scope_fixups(g, id, nodes.import_froms);
    collect_assigned_attributes(g, id, nodes.attribute_assignments);
}

void finish_module(ModuleGraph& g, ModId id) {
    run_post_build_steps(g, id);
    // Set after the steps, so whatever reaches the module during them, as in a circular import,
    // sees it unfinished. The transforms run on a finished one.
    module_by_id(g, id)->finished = true;
    run_module_transforms(g, id);
}

} // namespace vexorin
