// Assignments to attributes: augmented assignments through the first parameter,
// attributes the class's slots do not allow, and `__class__` given no class.
#include <algorithm>
#include <variant>

#include "pycheckers/classes/checker.h"
#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/members.h"
#include "pycheckers/classes/slots.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/slots.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool class_has_member_named(ModuleGraph& graph, std::string_view name, GNode cls) {
    return class_getattr(graph, cls, intern_name(graph, name), ContextRef(), true).found();
}

// Looks for a value with both `__get__` and `__set__`, which Python calls a data descriptor:
// assigning to such an attribute calls `__set__` and needs no slot. One such value among all the
// definitions is enough.
bool member_is_descriptor(ModuleGraph& graph, GNode cls, SymId name) {
    AttributeLookup found = class_getattr(graph, cls, name, ContextRef(), true);
    if (!found.found())
        return false;
    const SymId get = intern_name(graph, "__get__");
    const SymId set = intern_name(graph, "__set__");
    for (const Definition& def : found.definitions) {
        const GNode* node = def.as_node();
        if (!node)
            continue;
        for (const Value& v : infer_all_values(graph, *node, new_inference_context(graph)).values) {
            // Python applies the descriptor protocol to objects stored on the class, so a value
            // that is itself a class does not count.
            if (!value_is_instance(graph, v))
                continue;
            std::optional<Definitions> g = lookup_value_member(graph, v, get);
            if (!g)
                continue;
            if (lookup_value_member(graph, v, set))
                return true;
        }
    }
    return false;
}

// Gives the text that the invalid-class message shows for the value. A reference to a tree node is
// described by the kind of that node, and both forms of a bound method share one name.
std::string value_kind_display_name(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "UninferableBase";
    case ValueKind::NodeRef:
        return std::string(tree_node_kind_name(module_tree(graph, v.node().m), v.node().n));
    case ValueKind::Const:
        return "Const";
    case ValueKind::SequenceValue:
        switch (v.sequence_kind()) {
        case SequenceKind::List:
            return "List";
        case SequenceKind::Tuple:
            return "Tuple";
        default:
            return "Set";
        }
    case ValueKind::Dict:
        return "Dict";
    case ValueKind::Slice:
        return "Slice";
    case ValueKind::FrozenSet:
        return "FrozenSet";
    case ValueKind::EvaluatedObject:
        return "EvaluatedObject";
    case ValueKind::Instance:
        return "Instance";
    case ValueKind::ExceptionInstance:
        return "ExceptionInstance";
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
        return "BoundMethod";
    case ValueKind::UnboundMethod:
        return "UnboundMethod";
    case ValueKind::Generator:
        return v.is_async() ? "AsyncGenerator" : "Generator";
    case ValueKind::Property:
        return "Property";
    case ValueKind::PartialFunction:
        return "PartialFunction";
    case ValueKind::Super:
        return "Super";
    case ValueKind::UnionType:
        return "UnionType";
    case ValueKind::DictItems:
        return "DictItems";
    case ValueKind::DictKeys:
        return "DictKeys";
    case ValueKind::DictValues:
        return "DictValues";
    }
    // The outer switch has no default, so a kind without a case of its own ends up here.
    return "UninferableBase";
}

// The value expression of an assignment statement that has one.
std::optional<GNode> assigned_value(const ModuleGraph& graph, GNode statement) {
    const Node& node = graph_node(graph, statement);
    switch (node.kind) {
    case K::Assign:
        return GNode{statement.m, node.as<nodes::Assign>().value};
    case K::AugAssign:
        return GNode{statement.m, node.as<nodes::AugAssign>().value};
    case K::AnnAssign:
        // An annotation such as `x: int` assigns nothing and gives no value.
        if (node.as<nodes::AnnAssign>().value)
            return GNode{statement.m, *node.as<nodes::AnnAssign>().value};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void record_augmented_assignment(ClassesState& state, ModuleGraph& graph, GNode node, GNode owner,
                                 SymId name) {
    std::optional<GNode> parent = node_parent(graph, node);
    // Climbs out of starred, list and tuple wrappers to reach the statement; for `self.count += 1`
    // the parent is the AugAssign at once.
    while (parent) {
        const NodeKind k = node_kind(graph, *parent);
        if (k != K::Starred && k != K::List && k != K::Tuple)
            break;
        parent = node_parent(graph, *parent);
    }
    if (!parent || node_kind(graph, *parent) != K::AugAssign)
        return;
    // An augmented assignment also reads the old value, so it is recorded as an access just as a
    // plain read of `self.count` would be.
    if (enclosing_method_first_param(state.first_param_stack, graph, owner))
        record_member_access(state, graph, node, name);
}

bool mro_defines_setattr(ModuleGraph& graph, const std::vector<GNode>& mro) {
    const SymId setattr = intern_name(graph, "__setattr__");
    for (GNode c : mro)
        if (!node_qualified_name_is(graph, c, "builtins.object") &&
            has_local_name_definitions(graph, c, setattr))
            return true;
    return false;
}

bool same_slots_class_assigned(ModuleGraph& graph, GNode node, const std::vector<std::string>& s) {
    const std::optional<GNode> parent = node_parent(graph, node);
    if (!parent)
        return false;
    // The direct parent must be the assignment; for a target inside a tuple there is no value here
    // and the result is false.
    const std::optional<GNode> value = assigned_value(graph, *parent);
    if (!value)
        return false;
    FirstValue first = first_value_fresh_context(graph, *value);
    if (!first.value || first.value->kind() != ValueKind::NodeRef ||
        !is_classdef(graph, first.value->node()))
        return false;
    const ClassSlots theirs = class_slots(graph, first.value->node());
    // Compares the lists in order, so slots ("a", "b") and ("b", "a") count as different. A class
    // without known slot names never matches.
    return theirs.names && **theirs.names == s;
}

// Reports an assignment to an attribute that the slots leave no room for. Each early return is a
// case where the assignment may work or too little is known, so the report comes only after all of
// them have been passed.
void check_assigning_non_slot(CheckerCtx& ctx, GNode node, GNode owner, SymId name) {
    ModuleGraph& graph = ctx.graph;
    const std::string_view text = name_view(graph, name);
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, owner);
    if (!v || (v->kind() != ValueKind::Instance && v->kind() != ValueKind::ExceptionInstance))
        return;
    const GNode c = v->node();
    // A base that cannot be resolved might allow further attributes, so the class is given up
    // before its slots are read.
    if (!all_bases_known(graph, ctx.cache, c) || !class_defines_slots(graph, c))
        return;
    MroResult mro = compute_mro(graph, c, ContextRef(), 0);
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    // A custom `__setattr__` may store the attribute in any way it likes, so the slot names decide
    // nothing then.
    if (!order || mro_defines_setattr(graph, *order))
        return;
    const ClassSlots slots = class_slots(graph, c);
    if (!slots.names)
        return;
    const std::vector<std::string> s = **slots.names;
    // An ancestor without `__slots__` gives its instances a `__dict__`, which accepts any
    // attribute. `object` and `Generic` are let through by name, as they add no such dictionary.
    for (GNode ancestor : ancestor_list(graph, c, true, new_inference_context(graph))) {
        if (class_defines_slots(graph, ancestor))
            continue;
        const std::optional<std::string> aname = node_name_string(graph, ancestor);
        if (!aname || (*aname != "object" && *aname != "Generic"))
            return;
    }
    auto in_slots = [&](std::string_view t) { return std::find(s.begin(), s.end(), t) != s.end(); };
    // Listing "__dict__" among the slots brings the dictionary back, and assigning to a property
    // runs its setter, so neither needs a slot of that name.
    if (in_slots(text) || in_slots("__dict__") || member_is_property(graph, ctx.cache, text, c))
        return;
    // Python objects all have `__class__`, so finding it on the class would say nothing; that name
    // goes on to the slot comparison further down.
    if (text != "__class__" && class_has_member_named(graph, text, c))
        return;
    const std::vector<GNode> own = local_name_definitions(graph, c, name);
    if (!own.empty()) {
        // One definition that is an annotation without a value, as in `size: int`, is enough to
        // keep the check silent.
        for (GNode d : own) {
            const std::optional<GNode> st = enclosing_statement(graph, d);
            if (st && node_kind(graph, *st) == K::AnnAssign &&
                !graph_node(graph, *st).as<nodes::AnnAssign>().value)
                return;
        }
        if (member_is_descriptor(graph, c, name))
            return;
    }
    // Python allows `obj.__class__ = Other` between classes with the same slot layout, so equal
    // slot names exempt the assignment.
    if (text == "__class__" && same_slots_class_assigned(graph, node, s))
        return;
    report(ctx, msg::assigning_non_slot, node, Where::Own, {text});
}

bool is_class_attribute_target(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    // Reading and assigning an attribute are two node kinds that share one record type, so the
    // same cast serves both.
    return (k == K::Attribute || k == K::AssignAttr) &&
           atom_view(module_tree(graph, g.m),
                     graph_node(graph, g).as<nodes::Attribute>().attrname) == "__class__";
}

void check_invalid_class_object(CheckerCtx& ctx, GNode node) {
    ModuleGraph& graph = ctx.graph;
    const std::optional<GNode> parent = node_parent(graph, node);
    if (!parent)
        return;
    std::optional<GNode> value;
    // For unpacking, the value is picked by position: in `a.x, b.__class__ = 1, B` the target is
    // at index 1, so items[1], here `B`, is the value examined.
    if (node_kind(graph, *parent) == K::Tuple) {
        const std::vector<NodeId> elts = graph_node(graph, *parent).as<nodes::Elts>().elts;
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < elts.size(); ++i)
            if (is_class_attribute_target(graph, {parent->m, elts[i]}))
                last = i;
        if (!last)
            return;
        const std::optional<GNode> assign = node_parent(graph, *parent);
        if (!assign || node_kind(graph, *assign) != K::Assign)
            return;
        const GNode display{assign->m, graph_node(graph, *assign).as<nodes::Assign>().value};
        const NodeKind dk = node_kind(graph, display);
        // The right-hand side must be written out as a list or tuple; the result of a call, for
        // example, has no elements to pick from in the tree.
        if (dk != K::List && dk != K::Tuple)
            return;
        const std::vector<NodeId> items = graph_node(graph, display).as<nodes::Elts>().elts;
        // Fewer values than targets would put the index past the end.
        if (items.size() <= *last)
            return;
        value = GNode{display.m, items[*last]};
    } else {
        value = assigned_value(graph, *parent);
        if (!value)
            return;
    }
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, *value);
    // Without one definite value there is nothing to judge, so the check stays silent.
    if (!v || v->is_uninferable())
        return;
    if (v->kind() == ValueKind::NodeRef && is_classdef(graph, v->node()))
        return;
    // `obj.__class__ = 1` infers to a constant and is reported with "Const".
    report(ctx, msg::invalid_class_object, node, Where::Own, {value_kind_display_name(graph, *v)});
}

} // namespace

void check_attribute_assignment(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode node{m, n};
    // Plain reads of attributes leave here; the code below deals with assignment targets alone.
    if (node_kind(graph, node) != K::AssignAttr)
        return;
    const auto& attr = graph_node(graph, node).as<nodes::Attribute>();
    const GNode owner{m, attr.value};
    const std::string text = atom_text(module_tree(graph, m), attr.attrname);
    const SymId name = intern_name(graph, text);
    // Recording goes first because it must happen whether or not one of the two checks below
    // reports the node.
    record_augmented_assignment(state, graph, node, owner, name);
    check_assigning_non_slot(ctx, node, owner, name);
    // The name is compared as text here, and this check does not depend on the outcome of the slot
    // check, so one assignment can lead to both messages.
    if (text == "__class__")
        check_invalid_class_object(ctx, node);
}

} // namespace vexorin
