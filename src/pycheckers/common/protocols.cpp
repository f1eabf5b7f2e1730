/*
 * Decides whether a value can be used as a container of a given kind, by sorting it by what it is
 * and then looking up the special methods the protocol needs. A class is judged through its
 * metaclass, an instance through its own members. Before a missing method may count against a
 * value, the class's bases must be known and, for an instance, no dynamic attribute hook may be
 * present. The member lookup also discards a method that was overwritten with a constant.
 */
#include "pycheckers/common/protocols.h"

#include <algorithm>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/bases_known.h"

namespace vexorin {
namespace {

using K = NodeKind;

NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return graph_node(graph, g).kind;
}

// The value kind is tested first because an instance also carries a node, that of its class;
// without the test an instance would pass for the class itself.
bool is_node_ref_to(const ModuleGraph& graph, const Value& v, std::initializer_list<K> kinds) {
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const K k = kind_of(graph, v.node());
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

bool has_member(ModuleGraph& graph, const Value& v, std::string_view name) {
    return has_protocol_member(graph, v, intern_name(graph, name));
}

// The statement that assigns the value of an AssignName.
std::optional<GNode> assigning_statement(const ModuleGraph& graph, GNode name) {
    // The climb passes through target displays: in `a, b = pair` the name `a` reaches the Assign
    // by way of the Tuple. If it runs out of parents, has_protocol_member counts the member as
    // present.
    for (std::optional<GNode> up = node_parent(graph, name); up; up = node_parent(graph, *up)) {
        K k = kind_of(graph, *up);
        if (k == K::Assign || k == K::NamedExpr)
            return up;
    }
    return std::nullopt;
}

// A constant, or a list, tuple or set display of constants only.
bool is_constant_expression(const ModuleGraph& graph, GNode expr) {
    const Node& node = graph_node(graph, expr);
    if (node.kind == K::Const)
        return true;
    if (node.kind != K::List && node.kind != K::Tuple && node.kind != K::Set)
        return false;
    // An empty display passes, as all_of holds over no elements, while a nested one such as
    // `((1,),)` fails because its element is a Tuple and not a Const.
    const IdList& elts = node.as<nodes::Elts>().elts;
    return std::all_of(elts.begin(), elts.end(), [&](NodeId e) {
        return kind_of(graph, {expr.m, e}) == K::Const;
    });
}

GNode assigned_value(const ModuleGraph& graph, GNode statement) {
    const Node& node = graph_node(graph, statement);
    if (node.kind == K::Assign)
        return {statement.m, node.as<nodes::Assign>().value};
    return {statement.m, node.as<nodes::NamedExpr>().value};
}

// The second hook is asked about only when the first answer is 2, and only a final 1 counts as a
// hook. Each question gets a new inference context.
bool has_dynamic_attribute_hook(ModuleGraph& graph, GNode cls) {
    int answer =
        class_attribute_user_defined(graph, cls, new_inference_context(graph), "__getattr__");
    if (answer == 2)
        answer = class_attribute_user_defined(graph, cls, new_inference_context(graph),
                                              "__getattribute__");
    return answer == 1;
}

} // namespace

bool has_protocol_member(ModuleGraph& graph, const Value& v, SymId name) {
    std::optional<Definitions> found = lookup_value_member(graph, v, name);
    if (!found || found->empty())
        return false;
    // Only the first definition is judged. One that is not a node, or is a node other than an
    // AssignName, such as a method definition, counts as present.
    const GNode* def = found->front().as_node();
    if (!def || kind_of(graph, *def) != K::AssignName)
        return true;
    std::optional<GNode> statement = assigning_statement(graph, *def);
    if (!statement)
        return true;
    // `__iter__ = None` in a class body thus reads as not iterable, Python's way of switching a
    // method off, while `__iter__ = other` still counts.
    return !is_constant_expression(graph, assigned_value(graph, *statement));
}

bool protocol_methods_present(ModuleGraph& graph, const Value& v, ProtocolKind kind) {
    switch (kind) {
    case ProtocolKind::Iteration:
        // Python iterates through `__getitem__` with rising integer indexes when a type has no
        // `__iter__`, so either method is enough.
        return has_member(graph, v, "__iter__") || has_member(graph, v, "__getitem__");
    case ProtocolKind::AsyncIteration:
        return has_member(graph, v, "__aiter__");
    case ProtocolKind::Mapping:
        return has_member(graph, v, "__getitem__") && has_member(graph, v, "keys");
    case ProtocolKind::Membership:
        return has_member(graph, v, "__contains__");
    case ProtocolKind::Subscript:
        return has_member(graph, v, "__getitem__");
    case ProtocolKind::ItemAssignment:
        return has_member(graph, v, "__setitem__");
    case ProtocolKind::ItemDeletion:
        return has_member(graph, v, "__delitem__");
    }
    return false;
}

bool value_supports_protocol(ModuleGraph& graph, CheckerCache& cache, const Value& v,
                             ProtocolKind kind) {
    // Dict views are answered by the members of an empty dict made for the question, so they skip
    // the class and base tests below.
    if (v.kind() == ValueKind::DictItems || v.kind() == ValueKind::DictKeys ||
        v.kind() == ValueKind::DictValues)
        return protocol_methods_present(graph, Value::dict(Rc<DictEntries>::make()), kind);
    if (is_node_ref_to(graph, v, {K::ClassDef})) {
        // An unknown base could bring in a metaclass that has the methods, so this must come
        // before a missing metaclass is read as no support.
        if (!all_bases_known(graph, cache, v.node()))
            return true;
        ClassVisitedSet visited;
        // Python looks up special methods on the type of an object, and the type of a class is its
        // metaclass: `for x in Cls` needs `__iter__` there, not in `Cls`.
        std::optional<Value> meta = find_metaclass(graph, v.node(), visited, ContextRef());
        return meta && protocol_methods_present(graph, *meta, kind);
    }
    if (is_node_ref_to(graph, v, {K::ListComp, K::SetComp, K::DictComp, K::GeneratorExp}))
        return true;
    if (!value_is_instance(graph, v, InstanceTest::ProtocolSubject))
        return false;
    // This and the hook test must precede the lookup below: a method could come from the unknown
    // base or be supplied at run time, and its absence would then prove nothing.
    if (!value_bases_known(graph, cache, v))
        return true;
    if (std::optional<GNode> cls = class_of_value(graph, v);
        cls && has_dynamic_attribute_hook(graph, *cls))
        return true;
    return protocol_methods_present(graph, v, kind);
}

bool value_bases_known(ModuleGraph& graph, CheckerCache& cache, const Value& v) {
    // For these two kinds the value's node is already the class, so no class lookup is needed.
    if (v.kind() == ValueKind::Instance || v.kind() == ValueKind::ExceptionInstance)
        return all_bases_known(graph, cache, v.node());
    if (is_node_ref_to(graph, v, {K::ClassDef}))
        return all_bases_known(graph, cache, v.node());
    std::optional<GNode> cls = class_of_value(graph, v);
    return !cls || all_bases_known(graph, cache, *cls);
}

bool all_bases_known(ModuleGraph& graph, CheckerCache& cache, GNode cls) {
    // The engine walks the bases and calls back here to infer each base expression, which lets it
    // share the checker's cache.
    auto single_value = [&](GNode base) { return infer_single_value_cached(graph, cache, base); };
    return class_bases_known_acyclic(graph, cls, single_value);
}

} // namespace vexorin
