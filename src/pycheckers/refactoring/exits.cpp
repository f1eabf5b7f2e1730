/*
 * Decides whether a statement keeps control from reaching what follows it, through a return, a
 * raise, a call that does not come back, an endless loop or a failing assert.
 * statement_always_exits picks a helper by node kind, and most helpers call it again for nested
 * statements, so the answer is built from the inside out. Kinds without a helper exit as soon as
 * one of their children does. A raise under a try also depends on the handlers of that try, which
 * are matched by exception name.
 */
#include "pycheckers/refactoring/exits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"

namespace vexorin {
namespace {

using tree_terms::is_function_kind;
using tree_terms::is_loop_kind;

constexpr std::array<std::string_view, 2> kNeverReturningFunctions = {"sys.exit",
                                                                      "argparse.parse_error"};

NodeKind kind_at(const ModuleGraph& graph, GNode g) {
    return graph_node(graph, g).kind;
}

// One exiting statement is enough, since what follows it is not reached. With skip_defs set, a
// nested function is passed over: its `return` leaves that function and not the block being
// judged, yet the descent into children would find it.
bool any_exits(CheckerCtx& ctx, ModId m, std::span<const NodeId> stmts, bool skip_defs) {
    for (NodeId s : stmts) {
        if (skip_defs && is_function_kind(kind_at(ctx.graph, {m, s})))
            continue;
        if (statement_always_exits(ctx, m, s))
            return true;
    }
    return false;
}

bool raise_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& raise = graph_node(ctx.graph, {m, n}).as<nodes::Raise>();
    if (!raise.exc)
        return true;
    const NodeId exc = *raise.exc;
    // The nearest try or handler above decides. With neither above, or with a handler met first,
    // the raise counts as an exit; only when a try is met first are its handlers looked at.
    std::optional<GNode> wrapper;
    for (std::optional<GNode> a = node_parent(ctx.graph, {m, n}); a;
         a = node_parent(ctx.graph, *a)) {
        const NodeKind k = kind_at(ctx.graph, *a);
        if (k == NodeKind::Try || k == NodeKind::ExceptHandler) {
            wrapper = a;
            break;
        }
    }
    if (!wrapper || kind_at(ctx.graph, *wrapper) == NodeKind::ExceptHandler)
        return true;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, exc});
    if (!v || v->is_uninferable())
        return false;
    std::optional<std::string> qname = value_type_name(ctx.graph, *v);
    if (!qname)
        return false;
    // Handlers are matched by written name, so `builtins.ValueError` is cut to `ValueError`; a
    // name without a dot is used whole.
    const std::size_t dot = qname->rfind('.');
    const std::string name = dot == std::string::npos ? *qname : qname->substr(dot + 1);
    const std::vector<GNode> handlers = exception_handlers_for(ctx.graph, {m, n}, name);
    if (handlers.empty())
        return true;
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](GNode h) { return statement_always_exits(ctx, h.m, h.n); });
}

bool annotation_never_returns(const ModuleGraph& graph, GNode function) {
    const auto& f = graph_node(graph, function).as<nodes::FunctionDef>();
    if (!f.returns)
        return false;
    const Tree& tree = module_tree(graph, function.m);
    const Node& ann = tree.node(*f.returns);
    // `-> NoReturn` and `-> typing.NoReturn` both match, as only the last part of an attribute is
    // compared. Any other form, a quoted annotation included, leaves the name empty and gives
    // false.
    std::string_view name;
    if (ann.kind == NodeKind::Name)
        name = atom_view(tree, ann.as<nodes::Name>().name);
    else if (ann.kind == NodeKind::Attribute)
        name = atom_view(tree, ann.as<nodes::Attribute>().attrname);
    return name == "NoReturn" || name == "Never";
}

bool call_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    if (is_never_returning_call(ctx.graph, ctx.cache, {m, n}))
        return true;
    const NodeId func = graph_node(ctx.graph, {m, n}).as<nodes::Call>().func;
    const AllValues all = infer_all_values_cached(ctx.graph, ctx.cache, {m, func});
    const ValueList none;
    // A callee can infer to several values, and one that never returns is enough. Without a value
    // list the loop runs over an empty one and the call counts as returning.
    for (const Value& v : all.values ? *all.values : none) {
        const bool ref =
            v.kind() == ValueKind::NodeRef && is_function_kind(kind_at(ctx.graph, v.node()));
        if (!ref && v.kind() != ValueKind::BoundMethod)
            continue;
        if (node_qualified_name_among(ctx.graph, v.node(), kNeverReturningFunctions))
            return true;
        if (is_function_kind(kind_at(ctx.graph, v.node())) &&
            annotation_never_returns(ctx.graph, v.node()))
            return true;
    }
    return false;
}

// The truth of a loop test read from the node alone; 2 when unknown.
int test_node_truth(const ModuleGraph& graph, GNode test) {
    // `while 1` gives 1, `while []` gives 0 and `while x` gives 2. while_exits acts only on 1, so
    // an unknown test is never taken for an endless loop.
    const Node& node = graph_node(graph, test);
    switch (node.kind) {
    case NodeKind::Const: {
        const ConstValue& c = node.as<nodes::Const>().value;
        return std::visit(
            [](const auto& x) -> int {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, ConstValue::NoneT>)
                    return 0;
                else if constexpr (std::is_same_v<T, bool>)
                    return x ? 1 : 0;
                else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>)
                    return x != 0 ? 1 : 0;
                else if constexpr (std::is_same_v<T, ConstValue::Complex>)
                    return x.real != 0 || x.imag != 0 ? 1 : 0;
                else if constexpr (std::is_same_v<T, ConstValue::BigInt>)
                    return 1;
                else if constexpr (std::is_same_v<T, ConstValue::Str>)
                    return x.utf8.empty() ? 0 : 1;
                else if constexpr (std::is_same_v<T, ConstValue::StrCodePoints>)
                    return x.code_points.empty() ? 0 : 1;
                else if constexpr (std::is_same_v<T, ConstValue::Bytes>)
                    return x.bytes.empty() ? 0 : 1;
                else
                    return 1; // NotImplemented, Ellipsis
            },
            c.data);
    }
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Set:
        return node.as<nodes::Elts>().elts.empty() ? 0 : 1;
    case NodeKind::Dict:
        return node.as<nodes::Dict>().items.empty() ? 0 : 1;
    case NodeKind::Lambda:
    case NodeKind::GeneratorExp:
        return 1;
    default:
        return 2;
    }
}

// The nodes below the loop of the given kinds, not entering nested definitions.
std::vector<GNode> loop_nodes_of(const ModuleGraph& graph, GNode loop, bool breaks) {
    std::vector<GNode> found;
    const Tree& tree = module_tree(graph, loop.m);
    walk_subtree(tree, loop.n, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        // The loop itself is entered but not recorded. loop_exits_early needs this, because it
        // treats a break as harmless when its owner is in the list of inner loops.
        if (at != loop.n) {
            if (is_function_kind(k) || k == NodeKind::ClassDef)
                return WalkStep::Skip;
            if (breaks ? k == NodeKind::Break : is_loop_kind(k))
                found.push_back({loop.m, at});
        }
        return WalkStep::Descend;
    });
    return found;
}

const IdList* loop_orelse(const Node& node) {
    if (node.kind == NodeKind::While)
        return &node.as<nodes::Branch>().orelse;
    if (node.kind == NodeKind::For || node.kind == NodeKind::AsyncFor)
        return &node.as<nodes::For>().orelse;
    return nullptr;
}

// A break in a loop's else block belongs to a loop further out. `from` trails one step behind the
// climb, so at each loop it is the direct child that the break lies in or is, and finding it in
// orelse means the climb goes on.
std::optional<GNode> loop_of_break(const ModuleGraph& graph, GNode brk) {
    GNode from = brk;
    for (std::optional<GNode> a = node_parent(graph, brk); a; a = node_parent(graph, *a)) {
        const Node& node = graph_node(graph, *a);
        if (const IdList* orelse = loop_orelse(node)) {
            if (std::find(orelse->begin(), orelse->end(), from.n) == orelse->end())
                return a;
        }
        from = *a;
    }
    return std::nullopt;
}

bool loop_exits_early(const ModuleGraph& graph, GNode loop) {
    const std::vector<GNode> inner = loop_nodes_of(graph, loop, false);
    for (GNode brk : loop_nodes_of(graph, loop, true)) {
        std::optional<GNode> owner = loop_of_break(graph, brk);
        if (!owner || std::find(inner.begin(), inner.end(), *owner) == inner.end())
            return true;
    }
    return false;
}

// Two ways lead to true: a test known to be true with no break out of the loop, or an else block
// that exits. An exit in the body alone proves nothing, as the body may run zero times.
bool while_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& w = graph_node(ctx.graph, {m, n}).as<nodes::Branch>();
    if (test_node_truth(ctx.graph, {m, w.test}) == 1 && !loop_exits_early(ctx.graph, {m, n}))
        return true;
    const NodeList orelse = w.orelse;
    return any_exits(ctx, m, orelse, false);
}

// With an else, both branches have to exit. Without one, a Return among the later siblings has to
// cover the case where the test fails: `if a: return 1` before `return 2` gives true, and the same
// if as the last statement gives false.
bool if_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    const auto& branch = graph_node(ctx.graph, {m, n}).as<nodes::Branch>();
    const NodeList body = branch.body, orelse = branch.orelse;
    const bool body_returns = any_exits(ctx, m, body, true);
    if (!orelse.empty())
        return body_returns && any_exits(ctx, m, orelse, true);
    for (std::optional<GNode> s = next_sibling_statement(ctx.graph, {m, n}); s;
         s = next_sibling_statement(ctx.graph, *s))
        if (kind_at(ctx.graph, *s) == NodeKind::Return)
            return body_returns;
    return false;
}

bool try_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    const nodes::Try t = graph_node(ctx.graph, {m, n}).as<nodes::Try>();
    // At least one of body, else and finally has to exit, and then each handler as well. A try
    // with only a finally block has no handlers, so the second test holds by itself.
    if (!any_exits(ctx, m, t.body, false) && !any_exits(ctx, m, t.orelse, false) &&
        !any_exits(ctx, m, t.finalbody, false))
        return false;
    return std::all_of(t.handlers.begin(), t.handlers.end(),
                       [&](NodeId h) { return statement_always_exits(ctx, m, h); });
}

bool assert_exits(const ModuleGraph& graph, GNode node) {
    const Node& test =
        graph_node(graph, {node.m, graph_node(graph, node).as<nodes::Assert>().test});
    if (test.kind != NodeKind::Const)
        return false;
    // `assert False` and `assert 0` give true. Only booleans and numbers are weighed, and a
    // constant of another type gives false.
    const ConstValue::Data& d = test.as<nodes::Const>().value.data;
    if (const bool* b = std::get_if<bool>(&d))
        return !*b;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&d))
        return *i == 0;
    if (const double* f = std::get_if<double>(&d))
        return *f == 0.0;
    if (const ConstValue::Complex* c = std::get_if<ConstValue::Complex>(&d))
        return c->real == 0.0 && c->imag == 0.0;
    return false;
}

} // namespace

std::vector<GNode> exception_handlers_for(const ModuleGraph& graph, GNode node,
                                          std::string_view exception_name) {
    std::vector<GNode> found;
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a)) {
        const NodeKind k = kind_at(graph, *a);
        // A handler does not catch what is raised inside it or its sibling handlers, so meeting
        // one first ends the search with nothing. The search also stops after the nearest try,
        // whether or not a handler matched.
        if (k == NodeKind::ExceptHandler)
            return found;
        if (k != NodeKind::Try)
            continue;
        const Tree& tree = module_tree(graph, a->m);
        for (NodeId h : graph_node(graph, *a).as<nodes::Try>().handlers) {
            const auto& handler = tree.node(h).as<nodes::ExceptHandler>();
            if (!handler.type)
                continue;
            // Descendants are searched so that `except (KeyError, ValueError):` matches either
            // name, and the break keeps a handler from being added twice.
            for (GNode d : node_descendants(graph, {a->m, *handler.type})) {
                const Node& dn = tree.node(d.n);
                if (dn.kind == NodeKind::Name &&
                    atom_view(tree, dn.as<nodes::Name>().name) == exception_name) {
                    found.push_back({a->m, h});
                    break;
                }
            }
        }
        return found;
    }
    return found;
}

bool statement_always_exits(CheckerCtx& ctx, ModId m, NodeId n) {
    switch (kind_at(ctx.graph, {m, n})) {
    case NodeKind::Return:
        return true;
    case NodeKind::Raise:
        return raise_exits(ctx, m, n);
    case NodeKind::Call:
        return call_exits(ctx, m, n);
    case NodeKind::While:
        return while_exits(ctx, m, n);
    case NodeKind::If:
        return if_exits(ctx, m, n);
    case NodeKind::Try:
        return try_exits(ctx, m, n);
    case NodeKind::Assert:
        return assert_exits(ctx.graph, {m, n});
    // For loops, handlers and function definitions are among the kinds judged by their children
    // below.
    default:
        break;
    }
    // Children are read into a copy: inference below may add nodes and modules.
    const ChildIds kids = node_child_ids(module_tree(ctx.graph, m), n);
    for (NodeId c : kids)
        if (statement_always_exits(ctx, m, c))
            return true;
    return false;
}

} // namespace vexorin
