// The async checks, the dataclass field() check and the unnecessary-ellipsis check.
#include "pycheckers/misc/checks.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/transforms/dataclass.h"

namespace vexorin {

namespace {

// ---- async with ---------------------------------------------------------------------

constexpr std::array<std::string_view, 1> kAsyncContextManagerDecorators = {
    "contextlib.asynccontextmanager"};

// Decides in steps, from the surest evidence to the weakest. Async functions and async generators
// depend on the decorator alone; other values pass if they have both protocol methods. What
// remains is reported unless it is an instance with an unknown base or a mixin-like name.
bool lacks_async_protocol(CheckerCtx& ctx, const Value& v) {
    if (v.kind() == ValueKind::NodeRef &&
        node_kind(ctx.graph, v.node()) == NodeKind::AsyncFunctionDef)
        return !is_decorated_with(ctx.graph, v.node(), kAsyncContextManagerDecorators);
    if (v.kind() == ValueKind::Generator && v.is_async())
        return !is_decorated_with(ctx.graph, v.node(), kAsyncContextManagerDecorators);
    // Both methods are needed: a value with only `__aenter__` goes on to the tests below.
    if (lookup_value_member(ctx.graph, v, intern_name(ctx.graph, "__aenter__")) &&
        lookup_value_member(ctx.graph, v, intern_name(ctx.graph, "__aexit__")))
        return false;
    if (!value_is_instance(ctx.graph, v))
        return true;
    // An unknown base might supply the missing methods, so nothing is claimed about such an
    // instance.
    if (!value_bases_known(ctx.graph, ctx.cache, v))
        return false;
    const std::string name = value_name(ctx.graph, v).value_or("");
    // Mixins get the protocol from the classes they are mixed into.
    return name.find("Mixin") == std::string::npos && name.find("mixin") == std::string::npos;
}

// ---- field() ------------------------------------------------------------------------

constexpr std::string_view DATACLASS_MODULES[] = {"dataclasses", "pydantic.dataclasses",
                                                  "marshmallow_dataclass"};

// Tests only where the function is defined, not what it is called, so callers compare the name
// themselves. A user's own function named field fails here because its module is not in the list.
bool infers_to_dataclass_function(CheckerCtx& ctx, GNode callee) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, callee);
    if (!v || v->kind() != ValueKind::NodeRef || !is_functiondef(ctx.graph, v->node()))
        return false;
    const std::string module = owning_module_name(ctx.graph, v->node());
    for (std::string_view name : DATACLASS_MODULES)
        if (module == name)
            return true;
    return false;
}

// Looks at the last name only: `field(...)` and `dataclasses.field(...)` both pass, while a call
// through an alias such as `f(...)` does not. The inference that follows settles whether it is the
// real one.
bool named_field_callee(const ModuleGraph& graph, GNode callee) {
    const Node& node = graph_node(graph, callee);
    if (node.kind == NodeKind::Name)
        return node_name_view(graph, callee) == "field";
    if (node.kind == NodeKind::Attribute)
        return atom_view(module_tree(graph, callee.m), node.as<nodes::Attribute>().attrname) ==
               "field";
    return false;
}

// The nearest enclosing class or call of the node.
std::optional<GNode> field_scope(const ModuleGraph& graph, GNode call) {
    // The climb starts at the parent, so the field() call is never its own scope. The nearest
    // match wins: in `x: int = wrap(field())` it is the wrap() call, not the class around it.
    // Functions do not stop the climb.
    ParentClimb climb(graph, call);
    for (std::optional<GNode> up = climb.parent(call); up; up = climb.parent(*up)) {
        const NodeKind k = node_kind(graph, *up);
        if (k == NodeKind::ClassDef || k == NodeKind::Call)
            return up;
    }
    return std::nullopt;
}

// The name alone is not enough: a local function called make_dataclass does not infer to one of
// the dataclass modules and is refused.
bool is_make_dataclass_call(CheckerCtx& ctx, GNode call) {
    const GNode callee{call.m, graph_node(ctx.graph, call).as<nodes::Call>().func};
    const NodeKind k = node_kind(ctx.graph, callee);
    if (k != NodeKind::Name && k != NodeKind::AssignName)
        return false;
    return node_name_view(ctx.graph, callee) == "make_dataclass" &&
           infers_to_dataclass_function(ctx, callee);
}

// The call must be the whole right-hand side. `x: int = field()` passes; `x = field()` has an
// Assign as parent, and in `x: int = field() or 1` the parent is the `or` expression. Comparing
// with the value also refuses a call that stands in the annotation.
bool is_annotated_value(const ModuleGraph& graph, GNode call) {
    std::optional<GNode> parent = node_parent(graph, call);
    if (!parent || node_kind(graph, *parent) != NodeKind::AnnAssign)
        return false;
    const OptNodeId value = graph_node(graph, *parent).as<nodes::AnnAssign>().value;
    return value && GNode{parent->m, *value} == call;
}

// The reason field() is misused here, if it is.
std::optional<std::string_view> field_call_misuse(CheckerCtx& ctx, GNode call) {
    // An empty result means correct use. Both reasons are views of string literals, so they stay
    // valid after the return.
    constexpr std::string_view outside =
        "it should be used within a dataclass or the make_dataclass() function.";
    constexpr std::string_view not_a_value =
        "it should be the value of an assignment within a dataclass.";
    std::optional<GNode> scope = field_scope(ctx.graph, call);
    if (!scope)
        return outside;
    // Calls are settled here, so the scope is a class from this point on, as marked_dataclass is
    // asked about a class.
    if (node_kind(ctx.graph, *scope) == NodeKind::Call)
        return is_make_dataclass_call(ctx, *scope) ? std::nullopt
                                                   : std::optional<std::string_view>(outside);
    if (!marked_dataclass(ctx.graph, *scope))
        return outside;
    return is_annotated_value(ctx.graph, call) ? std::nullopt
                                               : std::optional<std::string_view>(not_a_value);
}

// ---- ellipsis -----------------------------------------------------------------------

// The statement list of a node's body (never its else, handlers or final block).
const IdList* node_body(const Node& node) {
    switch (node.kind) {
    case NodeKind::Module:
        return &node.as<nodes::Module>().body;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return &node.as<nodes::FunctionDef>().body;
    case NodeKind::ClassDef:
        return &node.as<nodes::ClassDef>().body;
    case NodeKind::For:
    case NodeKind::AsyncFor:
        return &node.as<nodes::For>().body;
    // `while` and `if` share one node type, as do the plain and async forms of functions, loops
    // and `with`.
    case NodeKind::While:
    case NodeKind::If:
        return &node.as<nodes::Branch>().body;
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return &node.as<nodes::With>().body;
    case NodeKind::Try:
    case NodeKind::TryStar:
        return &node.as<nodes::Try>().body;
    case NodeKind::MatchCase:
        return &node.as<nodes::MatchCase>().body;
    case NodeKind::ExceptHandler:
        return &node.as<nodes::ExceptHandler>().body;
    // A null body makes ellipsis_is_unnecessary answer no, so a node kind not listed above is
    // never reported.
    default:
        return nullptr;
    }
}

// A docstring already fills the body, so the `...` after it is reported whatever the statement
// count. Otherwise the body must hold more than one statement: `...` alone counts 1 and stays, `x
// = 1` followed by `...` counts 2 and is reported.
bool ellipsis_is_unnecessary(const Node& owner) {
    if (owner.kind == NodeKind::FunctionDef || owner.kind == NodeKind::AsyncFunctionDef)
        if (owner.as<nodes::FunctionDef>().doc_node)
            return true;
    if (owner.kind == NodeKind::ClassDef && owner.as<nodes::ClassDef>().doc_node)
        return true;
    const IdList* body = node_body(owner);
    return body && body->size() > 1;
}

} // namespace

void check_async_with_context_manager(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The expressions are copied out first, so the loop that infers and reports holds no reference
    // into the node's item list.
    std::vector<GNode> contexts;
    for (const nodes::WithItem& item : graph_node(ctx.graph, {m, n}).as<nodes::With>().items)
        contexts.push_back({m, item.context_expr});
    for (GNode e : contexts) {
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, e);
        // An item without a single known value is passed over. Each remaining item is judged by
        // itself, so one statement can get several reports, all placed on the `async with`.
        if (!v || v->is_uninferable() || !lacks_async_protocol(ctx, *v))
            continue;
        report(ctx, msg::not_async_context_manager, {m, n}, Where::Stored,
               {value_name(ctx.graph, *v).value_or("")});
    }
}

void check_yield_in_async_function(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode function{m, n};
    const Tree& tree = module_tree(ctx.graph, m);
    std::vector<NodeId> found;
    // The walk also goes into nested functions and lambdas, so what it collects may belong to
    // another scope; the loop below sorts that out.
    walk_subtree(tree, n, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        if (k == NodeKind::Yield || k == NodeKind::YieldFrom)
            found.push_back(at);
        return WalkStep::Descend;
    });
    // A plain `yield` is legal in an async def and is not reported. Comparing scopes leaves out a
    // `yield from` in a nested function, which belongs to that function.
    for (NodeId y : found)
        if (tree.node(y).kind == NodeKind::YieldFrom && node_scope(ctx.graph, {m, y}) == function)
            report(ctx, msg::yield_inside_async_function, {m, y}, Where::Stored);
}

void check_dataclass_field_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    const GNode callee{m, graph_node(ctx.graph, call).as<nodes::Call>().func};
    // The name test runs first, so calls to anything not named field are dropped without
    // inference.
    if (!named_field_callee(ctx.graph, callee) || !infers_to_dataclass_function(ctx, callee))
        return;
    if (std::optional<std::string_view> reason = field_call_misuse(ctx, call))
        report(ctx, msg::invalid_field_call, call, Where::Stored, {*reason});
}

void check_unnecessary_ellipsis(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode constant{m, n};
    const auto* c = graph_node(ctx.graph, constant).try_as<nodes::Const>();
    if (!c || c->value.tag() != ConstTag::Ellipsis)
        return;
    // The constant has to be a statement of its own: in `x = ...` or `f(...)` its parent is not an
    // Expr, and the ellipsis is a value in use.
    std::optional<GNode> stmt = node_parent(ctx.graph, constant);
    if (!stmt || node_kind(ctx.graph, *stmt) != NodeKind::Expr)
        return;
    // The statement's parent is the node whose body is measured, such as the function, class or
    // `if` around it.
    std::optional<GNode> owner = node_parent(ctx.graph, *stmt);
    if (owner && ellipsis_is_unnecessary(graph_node(ctx.graph, *owner)))
        report(ctx, msg::unnecessary_ellipsis, constant, Where::Stored);
}

} // namespace vexorin
