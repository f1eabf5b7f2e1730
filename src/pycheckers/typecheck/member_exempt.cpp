// The owners and places where a missing member is not reported: members that may
// appear at run time, owners that cannot be judged, code a constant keeps from
// running.
#include <array>
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/typecheck/member.h"
#include "pycheckers/typecheck/member_report.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

constexpr std::array<std::string_view, 4> kNamespaceClasses = {
    "optparse.Values", "thread._local", "_thread._local", "argparse.Namespace"};

// The kind is tested before the constant is asked for, and a null pointer simply means that the
// owner has no constant value.
bool owner_is_none(const ModuleGraph& graph, const Value& owner) {
    if (owner.kind() != ValueKind::Const && owner.kind() != ValueKind::NodeRef)
        return false;
    const ConstValue* c = value_constant_ptr(graph, owner);
    return c && c->tag() == ConstTag::None;
}

bool has_enum_metaclass(ModuleGraph& graph, GNode cls) {
    ClassVisitedSet visited;
    std::optional<Value> meta = find_metaclass(graph, cls, visited, ContextRef());
    if (!meta)
        return false;
    // The metaclass may come as a value that has a class or as a reference to the class definition
    // itself; the second form is tried only when the first gives nothing.
    std::optional<GNode> meta_cls = class_of_value(graph, *meta);
    if (!meta_cls && meta->kind() == ValueKind::NodeRef && is_classdef(graph, meta->node()))
        meta_cls = meta->node();
    if (!meta_cls)
        return false;
    // Both names are needed: the enum metaclass is called `EnumType` in newer Python releases and
    // `EnumMeta` in older ones.
    return node_qualified_name_in(graph, *meta_cls, {"enum.EnumMeta", "enum.EnumType"});
}

// An answer of 1 excuses the owner, and 2 passes the question on to `__getattribute__`. Another
// answer to the first lookup ends in false without a second one.
bool defines_dynamic_getattr(ModuleGraph& graph, GNode cls) {
    std::uint8_t answer =
        class_attribute_user_defined(graph, cls, new_inference_context(graph), "__getattr__");
    if (answer == 2)
        answer = class_attribute_user_defined(graph, cls, new_inference_context(graph),
                                              "__getattribute__");
    return answer == 1;
}

bool has_special_attribute(ModuleGraph& graph, const Value& owner, std::string_view name) {
    const SymId sym = intern_name(graph, name);
    AttributeLookup found = special_attribute(graph, owner, sym, ContextRef(), true);
    return found.found() && !found.definitions.empty();
}

std::optional<GNode> first_local_definition(const ModuleGraph& graph, GNode scope, SymId name) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto tables = mod->scope_locals.read();
    auto names = tables->find(scope.n);
    if (!names)
        return std::nullopt;
    // The table stays held for reading until the definition has been copied into the result.
    return names->first(name);
}

// Looks at the class's own body first and then goes depth first through its bases. Only the first
// definition of the name counts: `x: int` has an annotated assignment as its parent and matches,
// whereas a plain `x = 1` in first place does not.
bool declares_annotated(ModuleGraph& graph, CheckerCache& cache, GNode cls, SymId name,
                        std::unordered_set<GNode, FxHash>& visited) {
    // A chain of bases may come back to a class met before: it answers nothing new.
    if (!visited.insert(cls).second)
        return false;
    if (std::optional<GNode> def = first_local_definition(graph, cls, name)) {
        if (node_kind(graph, *def) == NodeKind::AssignName) {
            std::optional<GNode> parent = node_parent(graph, *def);
            if (parent && node_kind(graph, *parent) == NodeKind::AnnAssign)
                return true;
        }
    }
    for (GNode base : class_bases(graph, cls)) {
        std::optional<Value> v = infer_single_value_cached(graph, cache, base);
        // A base that does not infer to a class definition, or that leads back to this very class,
        // is passed over and the remaining bases are still searched.
        if (!v || v->kind() != ValueKind::NodeRef || !is_classdef(graph, v->node()) ||
            v->node() == cls)
            continue;
        if (declares_annotated(graph, cache, v->node(), name, visited))
            return true;
    }
    return false;
}

} // namespace

bool is_argparse_namespace(const ModuleGraph& graph, GNode cls) {
    return node_qualified_name_among(graph, cls, kNamespaceClasses).has_value();
}

bool class_declares_annotated_name(ModuleGraph& graph, CheckerCache& cache, GNode cls,
                                   std::string_view name) {
    std::unordered_set<GNode, FxHash> visited;
    return declares_annotated(graph, cache, cls, intern_name(graph, name), visited);
}

// Climbs from the node towards its scope and tests each guard on the way. It stops at the scope,
// so a false `if` around the whole function does not count for code inside it.
bool in_statically_false_branch(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    const GNode scope = node_scope(graph, node);
    ParentClimb climb(graph, node);
    GNode child = node;
    while (std::optional<GNode> parent = climb.parent(child)) {
        if (*parent == scope)
            return false;
        const NodeKind kind = node_kind(graph, *parent);
        // Only the guarded part can be kept from running, so only there is the
        // test worth inferring.
        if ((kind == NodeKind::If || kind == NodeKind::IfExp) && parent->m == child.m &&
            child_field_name(graph, *parent, child.n) == "body") {
            const NodeId test = kind == NodeKind::If
                                    ? graph_node(graph, *parent).as<nodes::Branch>().test
                                    : graph_node(graph, *parent).as<nodes::IfExp>().test;
            std::optional<Value> v = infer_single_value_cached(graph, cache, {parent->m, test});
            // Being false is not enough; the test must also have a constant value.
            if (v && value_constant(graph, *v) &&
                truth_value_of(graph, *v, new_inference_context(graph)) == TruthValue::False)
                return true;
        }
        child = *parent;
    }
    return false;
}

// Called once the ordinary lookup has failed. The first excuse that holds decides, and an owner
// that passes them all is reported as lacking the member.
bool owner_allows_missing_member(ModuleGraph& graph, CheckerCache& cache, GNode attribute,
                                 const Value& owner, GNode cls, std::string_view owner_name,
                                 std::string_view attr_name) {
    if (is_exception_handled(graph, cache, attribute, "AttributeError"))
        return true;
    if (owner_is_none(graph, owner))
        return true;
    if (node_qualified_name_is(graph, cls, "builtins.super"))
        return true;
    if (class_type_text(graph, cls) == "metaclass")
        return true;
    // This goes by the class's name alone; a mixin may rely on members of the classes it is
    // combined with.
    if (mentions_mixin(owner_name))
        return true;
    if (has_enum_metaclass(graph, cls))
        return true;
    if (defines_dynamic_getattr(graph, cls))
        return true;
    // A base that is not known could supply the member.
    if (!all_bases_known(graph, cache, cls))
        return true;
    if (class_declares_annotated_name(graph, cache, cls, attr_name))
        return true;
    // A mangled private name is judged by the name it was mangled from alone.
    if (!owner_name.empty() && attr_name.starts_with("_") &&
        attr_name.substr(1).starts_with(owner_name))
        return has_special_attribute(graph, owner, attr_name.substr(1 + owner_name.size()));
    return in_statically_false_branch(graph, cache, attribute);
}

} // namespace vexorin
