// Assignments of what a call gives where the callee gives nothing (no return at
// all, only `None`, an in-place method of a builtin container), and non-string
// values assigned to `__name__`.
#include <array>
#include <string>
#include <string_view>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/typecheck/call.h"
#include "pycheckers/typecheck/checker.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

// The views refer to the constant arrays below, which live as long as the program, so nothing is
// copied or owned.
struct InPlaceMethods {
    std::string_view type;
    std::span<const std::string_view> names;
};

constexpr std::array<std::string_view, 8> SET_IN_PLACE = {"add",
                                                          "clear",
                                                          "difference_update",
                                                          "discard",
                                                          "intersection_update",
                                                          "remove",
                                                          "symmetric_difference_update",
                                                          "update"};
// Methods that do give a value, such as `pop` and `setdefault`, must stay out of these tables,
// because a listed name is reported without looking at any return statement.
constexpr std::array<std::string_view, 2> DICT_IN_PLACE = {"clear", "update"};
constexpr std::array<std::string_view, 7> LIST_IN_PLACE = {"append", "clear",   "extend", "insert",
                                                           "remove", "reverse", "sort"};
constexpr std::array<InPlaceMethods, 3> IN_PLACE_METHODS = {{
    {"builtins.set", SET_IN_PLACE},
    {"builtins.dict", DICT_IN_PLACE},
    {"builtins.list", LIST_IN_PLACE},
}};

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// The function a callee value runs, for the kinds whose result can be judged.
std::optional<GNode> called_function(const ModuleGraph& graph, const Value& v) {
    // A reference to a class yields nothing here, since calling a class gives an instance and the
    // return statements say nothing about it.
    switch (v.kind()) {
    case ValueKind::NodeRef:
        if (is_def(graph, v.node()))
            return v.node();
        return std::nullopt;
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return v.node();
    default:
        return std::nullopt;
    }
}

// The raise must be the only statement of the body. Such a function is typically a placeholder for
// an override that does return something.
bool body_is_single_raise(const ModuleGraph& graph, GNode function) {
    const Node& node = graph_node(graph, function);
    const auto* def = node.try_as<nodes::FunctionDef>();
    return def && def->body.size() == 1 &&
           node_kind(graph, {function.m, def->body[0]}) == NodeKind::Raise;
}

// True means that the lack of a return proves nothing, so the assignment is left alone. An async
// function gives a coroutine and a generator function gives a generator whatever they return, and
// an abstract or raise-only body is expected to be overridden.
bool never_gives_a_value(ModuleGraph& graph, GNode function) {
    return node_kind(graph, function) == NodeKind::AsyncFunctionDef ||
           body_is_single_raise(graph, function) || function_is_generator(graph, function) ||
           function_is_abstract(graph, function, false, false);
}

bool is_in_place_method_call(CheckerCtx& ctx, GNode callee) {
    ModuleGraph& graph = ctx.graph;
    if (node_kind(graph, callee) != NodeKind::Attribute)
        return false;
    const auto& attr = graph_node(graph, callee).as<nodes::Attribute>();
    const std::string method = atom_text(module_tree(graph, callee.m), attr.attrname);
    std::optional<Value> owner =
        infer_single_value_cached(graph, ctx.cache, {callee.m, attr.value});
    if (!owner || owner->is_uninferable() || !value_is_instance(graph, *owner))
        return false;
    std::optional<std::string> type = value_type_qname(graph, *owner);
    if (!type)
        return false;
    // The type name must match exactly, so a subclass of list under its own name is not judged
    // here. The first matching row decides: `pop` on a list gives false without trying further
    // rows.
    for (const InPlaceMethods& t : IN_PLACE_METHODS)
        if (t.type == *type)
            return std::find(t.names.begin(), t.names.end(), method) != t.names.end();
    return false;
}

bool module_is_source_file(const ModuleGraph& graph, ModId m) {
    const std::string& path = module_by_id(graph, m)->path;
    return path.size() >= 3 && path.ends_with(".py");
}

// The checks of an assignment from a call (the messages E1111 and E1128).
void check_call_result_assigned(CheckerCtx& ctx, GNode assign, GNode call) {
    ModuleGraph& graph = ctx.graph;
    std::optional<CallNodeParts> parts = call_node_parts(graph, call);
    if (!parts)
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, parts->func);
    if (!v)
        return;
    std::optional<GNode> function = called_function(graph, *v);
    // A decorator can replace the result of the function, so its own return statements would prove
    // nothing.
    if (!function || !decorator_nodes(graph, *function).empty())
        return;
    bool getter = false;
    bool redirected = false;
    if (std::optional<std::pair<GNode, std::uint64_t>> entry =
            property_accessor_entry(graph, *function)) {
        // From here on the tests read the function the accessor was made from, not the accessor
        // itself.
        function = entry->first;
        getter = entry->second == 1;
        redirected = true;
    }
    if (!getter && never_gives_a_value(graph, *function))
        return;
    // This must come before the source-file test: the methods of builtin containers belong to the
    // interpreter's own module, not to a `.py` file, and would be dropped there.
    if (is_in_place_method_call(ctx, parts->func)) {
        report(ctx, msg::assignment_from_no_return, assign, Where::Stored);
        return;
    }
    // For a partial with a call_parent, the module holding that node decides whether the result is
    // judged, instead of the one defining the wrapped function.
    ModId home = function->m;
    if (!redirected && v->kind() == ValueKind::PartialFunction && v->partial() &&
        v->partial()->call_parent)
        home = v->partial()->call_parent->m;
    if (!module_is_source_file(graph, home))
        return;
    if (getter) {
        report(ctx, msg::assignment_from_no_return, assign, Where::Stored);
        return;
    }
    // `def f(): pass` has no return node and gives assignment_from_no_return. `def g(): return`
    // and `def g(): return None` give assignment_from_none. One return with another value is
    // enough to silence both.
    std::vector<GNode> returns = function_return_nodes(graph, *function);
    if (returns.empty())
        report(ctx, msg::assignment_from_no_return, assign, Where::Stored);
    else if (returns_only_none(graph, returns))
        report(ctx, msg::assignment_from_none, assign, Where::Stored);
}

bool is_str_constant(const ConstValue& c) {
    return std::holds_alternative<ConstValue::Str>(c.data) ||
           std::holds_alternative<ConstValue::StrCodePoints>(c.data);
}

void check_dunder_name_assignment(CheckerCtx& ctx, GNode assign) {
    ModuleGraph& graph = ctx.graph;
    const auto& a = graph_node(graph, assign).as<nodes::Assign>();
    if (a.targets.empty())
        return;
    // Only the first target counts: `f.__name__ = x = 3` is checked, while `x = f.__name__ = 3` is
    // not.
    const Node& target = graph_node(graph, {assign.m, a.targets.front()});
    if (target.kind != NodeKind::AssignAttr ||
        atom_text(module_tree(graph, assign.m), target.as<nodes::Attribute>().attrname) !=
            "__name__")
        return;
    const GNode value{assign.m, a.value};
    const Node& value_node = graph_node(graph, value);
    // A string literal is settled from the tree, which spares the inference below.
    if (value_node.kind == NodeKind::Const && is_str_constant(value_node.as<nodes::Const>().value))
        return;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, value);
    // Without a single known value there is no proof that the value is not a string.
    if (!v || v->is_uninferable())
        return;
    // Only these two kinds are read as constants. Any other known value, such as an instance or a
    // bound method, goes straight to the report.
    if (v->kind() == ValueKind::NodeRef || v->kind() == ValueKind::Const) {
        std::optional<ConstValue> c = value_constant(graph, *v);
        if (c && is_str_constant(*c))
            return;
    }
    report(ctx, msg::non_str_assignment_to_dunder_name, assign, Where::Reported);
}

} // namespace

void check_assign_from_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode assign{m, n};
    if (node_kind(ctx.graph, assign) != NodeKind::Assign)
        return;
    const GNode value{m, graph_node(ctx.graph, assign).as<nodes::Assign>().value};
    // The two checks are independent: `f.__name__ = g()` goes through both, and an assignment
    // without a call still gets the second.
    if (node_kind(ctx.graph, value) == NodeKind::Call)
        check_call_result_assigned(ctx, assign, value);
    check_dunder_name_assignment(ctx, assign);
}

} // namespace vexorin
