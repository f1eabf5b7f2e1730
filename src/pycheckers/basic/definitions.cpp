// Warnings about function definitions and lambdas: mutable default values, lambdas
// that only forward their parameters, and with statements around a yield whose
// context manager's generator does not clean up on close.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "pycheckers/basic/errors.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The mutable classes a default must not be, with the text for a default that is
// the container display itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMutableDefaults{{
    {"builtins.set", "set()"},
    {"builtins.dict", "{}"},
    {"builtins.list", "[]"},
    {"collections.deque", "collections.deque()"},
    {"collections.ChainMap", "collections.ChainMap()"},
    {"collections.Counter", "collections.Counter()"},
    {"collections.OrderedDict", "collections.OrderedDict()"},
    {"collections.defaultdict", "collections.defaultdict()"},
    {"collections.UserDict", "collections.UserDict()"},
    {"collections.UserList", "collections.UserList()"},
}};

// The row of the class the qualified name names; none for other names.
const std::pair<std::string_view, std::string_view>*
mutable_default_row(const ModuleGraph& graph, const QualifiedNameRef& qname) {
    // Matches the full qualified name exactly, so a subclass of list under its own name finds no
    // row. The returned pointer is into the constant table and stays valid; null means the name is
    // not listed.
    const QualifiedNameText text = qname.read(graph);
    for (const auto& row : kMutableDefaults)
        if (text == row.first)
            return &row;
    return nullptr;
}

// The message argument for one default, or none when it is harmless.
std::optional<std::string> dangerous_default_text(ModuleGraph& graph, GNode dflt) {
    std::optional<Value> v;
    // Only the first inferred value is kept. A default that may be either None or a list is
    // therefore judged by whichever inference yields first, and one that yields nothing is treated
    // as harmless.
    infer_node(graph, dflt.m, dflt.n, new_inference_context(graph), KeepFirstValue{v});
    if (!v)
        return std::nullopt;
    const std::optional<QualifiedNameRef> ref = value_qualified_name_ref(graph, *v);
    const auto* row = ref ? mutable_default_row(graph, *ref) : nullptr;
    if (!row)
        return std::nullopt;
    const std::string_view qname = row->first; // the value's qualified name
    const std::string_view display = row->second;
    bool is_own_value = false;
    switch (v->kind()) {
    case ValueKind::NodeRef: {
        K k = node_lookup::graph_node(graph, v->node()).kind;
        // A default that names a class or function, such as x=list, refers to a definition and not
        // to a container, so it is turned away here.
        if (k != K::Dict && k != K::Set && k != K::Const && k != K::List && k != K::Tuple)
            return std::nullopt;
        // True when the default expression is itself the container, as in x=[]. With x=SHARED the
        // value's node is the list assigned to SHARED elsewhere, so the message must name both the
        // expression and its class.
        is_own_value = v->node() == dflt;
        break;
    }
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        break;
    default:
        return std::nullopt;
    }
    if (is_own_value)
        return std::string(display);
    // From here on, the value is not the default's own node. The wording follows how the default
    // is written: a display gives just the class name, a call gives the short and full class
    // names, and other expressions give their source text.
    const K kind = node_lookup::graph_node(graph, dflt).kind;
    if (kind == K::Dict || kind == K::Set || kind == K::List)
        return value_type_qname(graph, *v).value_or("");
    // Keeps the part after the last dot: a call that returns a collections.deque gives "deque()
    // (collections.deque)". The name comes from the result, so a helper function returning a list
    // reads "list() (builtins.list)".
    if (kind == K::Call)
        return std::string(qname.substr(qname.rfind('.') + 1)) + "() (" + std::string(qname) + ")";
    // With SHARED bound to a list, the default x=SHARED gives "SHARED (builtins.list)".
    return node_text(graph, dflt) + " (" + std::string(qname) + ")";
}

bool is_plain_name(const ModuleGraph& graph, GNode node, std::string_view name) {
    const Node& n = node_lookup::graph_node(graph, node);
    return n.kind == K::Name &&
           atom_view(module_tree(graph, node.m), n.as<nodes::Name>().name) == name;
}

// Whether the callee expression uses one of the lambda's own parameters.
bool callee_uses_lambda_parameter(ModuleGraph& graph, GNode lambda, GNode callee) {
    for (GNode name : collect_subtree_names(graph, callee.m, callee.n)) {
        const SymId sym = intern_name(graph, name_node_text(graph, name.m, name.n).value_or(""));
        // Compares the scope the name resolves to, not its spelling, so a name that happens to
        // match a parameter but is bound in another scope does not count.
        if (cached_name_lookup(graph, name.m, name.n, sym)->scope == lambda)
            return true;
    }
    return false;
}

bool is_yield_kind(K k) {
    return k == K::Yield || k == K::YieldFrom;
}

// Collects both yield and yield from below the root. It does not filter by scope itself; which
// nodes are visited is up to for_each_descendant.
std::vector<GNode> yields_in(const ModuleGraph& graph, GNode root) {
    std::vector<GNode> out;
    for_each_descendant(graph, root, [&](GNode d) {
        if (is_yield_kind(node_lookup::graph_node(graph, d).kind))
            out.push_back(d);
    });
    return out;
}

// The function whose generator the context manager value comes from.
std::optional<GNode> generator_function_of(const ModuleGraph& graph, const Value& v) {
    std::optional<GNode> g;
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
        // For these kinds the function is taken from the parent of the value's node, one level up
        // only. A node sitting directly in a module or class body is rejected by the function
        // check at the end.
        g = node_lookup::node_parent(graph, v.node());
        break;
    case ValueKind::Generator:
        // A generator value already refers to its function, so no step up is needed.
        g = v.node();
        break;
    case ValueKind::PartialFunction:
        // The partial data may be absent, in which case no function is returned.
        if (v.partial())
            g = v.partial()->call_parent;
        break;
    default:
        break;
    }
    if (g && !is_functiondef(graph, *g))
        return std::nullopt;
    return g;
}

// A generator whose only yield is its last statement has nothing to skip on close.
bool only_yield_ends_function(const ModuleGraph& graph, GNode fn, GNode yield) {
    // Starts at the yield's parent, normally the statement holding it, and climbs towards the
    // function. A following sibling at any level means code would run after the yield: a yield
    // closing a with block passes if that block ends the function, but not if a cleanup() call
    // follows the block.
    GNode at = node_lookup::node_parent(graph, yield).value_or(yield);
    for (;;) {
        if (at == fn)
            return true;
        if (next_sibling_statement(graph, at))
            return false;
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        // Reaching the root without finding a later statement gives the same answer as reaching
        // the function.
        if (!up)
            return true;
        at = *up;
    }
}

bool handler_handles_close(CheckerCtx& ctx, GNode handler) {
    const OptNodeId type =
        node_lookup::graph_node(ctx.graph, handler).as<nodes::ExceptHandler>().type;
    // A bare except catches everything, including the GeneratorExit that Python raises at the
    // paused yield when a generator is closed.
    if (!type)
        return true;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {handler.m, *type});
    // A handler whose type cannot be inferred counts as not handling the close, so it cannot
    // suppress a report on its own.
    if (!v)
        return false;
    std::optional<std::string> q = value_qualified_name(ctx.graph, *v);
    return q == "builtins.GeneratorExit" || q == "builtins.Exception";
}

// Whether closing the generator of `fn` early runs its cleanup.
bool generator_cleans_up(CheckerCtx& ctx, GNode fn) {
    const ModuleGraph& graph = ctx.graph;
    // The yields are counted over the whole function. With two or more, the last-statement
    // shortcut does not apply, because a close at the first one could skip the code after it.
    std::vector<GNode> own_yields = yields_in(graph, fn);
    if (own_yields.size() == 1 && only_yield_ends_function(graph, fn, own_yields[0]))
        return true;
    // Only try statements containing a yield matter, since closing raises at the yield and a try
    // elsewhere in the function is never entered by it.
    std::vector<GNode> tries;
    for (GNode d : node_descendants(graph, fn))
        if (node_lookup::graph_node(graph, d).kind == K::Try && !yields_in(graph, d).empty())
            tries.push_back(d);
    // This must precede the all_of calls, which return true for an empty range and would make a
    // generator without any such try look as if it cleaned up.
    if (tries.empty())
        return false;
    // A finally on every collected try is enough. Failing that, every one must have a suitable
    // handler, so one try with only a finally and another with only a handler do not pass
    // together.
    if (std::all_of(tries.begin(), tries.end(), [&](GNode t) {
            return !node_lookup::graph_node(graph, t).as<nodes::Try>().finalbody.empty();
        }))
        return true;
    return std::all_of(tries.begin(), tries.end(), [&](GNode t) {
        const NodeList handlers = node_lookup::graph_node(ctx.graph, t).as<nodes::Try>().handlers;
        return std::any_of(handlers.begin(), handlers.end(), [&](NodeId h) {
            return handler_handles_close(ctx, {t.m, h});
        });
    });
}

} // namespace

void check_dangerous_default(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode fn{m, n};
    if (!is_functiondef(ctx.graph, fn))
        return;
    const GNode args{m, node_lookup::graph_node(ctx.graph, fn).as<nodes::FunctionDef>().args};
    if (node_lookup::graph_node(ctx.graph, args).kind != K::Arguments)
        return;
    // Positional and keyword-only defaults are gathered into one list of ids before inference
    // starts, so the loop that infers them no longer reads the arguments node.
    const auto& a = node_lookup::graph_node(ctx.graph, args).as<nodes::Arguments>();
    std::vector<NodeId> defaults(a.defaults.begin(), a.defaults.end());
    // A keyword-only parameter without a default leaves an empty slot: def f(*, a, b=[]) has two
    // entries, of which only the second is taken.
    for (const OptNodeId& d : a.kw_defaults)
        if (d)
            defaults.push_back(*d);
    // Each harmful default gets its own report, placed on the function and told apart by the text:
    // def f(a=[], b={}) gives one with "[]" and one with "{}".
    for (NodeId d : defaults)
        if (std::optional<std::string> text = dangerous_default_text(ctx.graph, {m, d}))
            report_in_node_module(ctx, msg::dangerous_default_value, {m, n}, {*text});
}

// Tells whether the call fails to pass the variadic parameter straight on. An empty list counts as
// differing, because lambda *args: f() drops its arguments and is not the same as f; otherwise one
// value that is not the plain name is enough.
bool variadic_arguments_differ(const ModuleGraph& graph, ModId m, std::span<const NodeId> values,
                               std::string_view name) {
    return values.empty() || std::any_of(values.begin(), values.end(), [&](NodeId v) {
               return !is_plain_name(graph, {m, v}, name);
           });
}

// Returns the expressions under the stars, not the Starred nodes, so they can be compared with the
// parameter name: f(x, *args) gives just args.
std::vector<NodeId> starred_argument_values(const ModuleGraph& graph, ModId m,
                                            std::span<const NodeId> args) {
    std::vector<NodeId> out;
    for (NodeId a : args) {
        const Node& node = node_lookup::graph_node(graph, {m, a});
        if (node.kind == K::Starred)
            out.push_back(node.as<nodes::Starred>().value);
    }
    return out;
}

// Drops the forwarded variadic argument, and starred expressions that are not plain names, keeping
// the rest in order. With vararg args, f(x, *args) leaves x, which can then be matched against the
// ordinary parameters.
std::vector<NodeId> filter_vararg_arguments(const ModuleGraph& graph, ModId m,
                                            std::span<const NodeId> args,
                                            std::optional<std::string_view> vararg) {
    std::vector<NodeId> out;
    for (NodeId a : args) {
        const Node& node = node_lookup::graph_node(graph, {m, a});
        if (node.kind == K::Starred) {
            const GNode value{m, node.as<nodes::Starred>().value};
            if (node_lookup::graph_node(graph, value).kind != K::Name ||
                (vararg && is_plain_name(graph, value, *vararg)))
                continue;
        }
        out.push_back(a);
    }
    return out;
}

// Reports a lambda that could be replaced by its callee, as in lambda x, y: f(x, y). Each early
// return covers a difference that would make the replacement change behaviour, and a report needs
// all of them to be ruled out.
void check_unnecessary_lambda(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const Tree& tree = module_tree(graph, m);
    if (tree.node(n).kind != K::Lambda)
        return;
    const auto& lambda = tree.node(n).as<nodes::Lambda>();
    const Node& args_node = tree.node(lambda.args);
    if (args_node.kind != K::Arguments)
        return;
    const auto& a = args_node.as<nodes::Arguments>();
    // A default makes the lambda more than a forwarder: lambda x, y=1: f(x, y) can be called with
    // one argument, which f itself may not allow.
    if (!a.defaults.empty())
        return;
    std::vector<std::string> params;
    for (NodeId p : a.args)
        params.push_back(name_node_text(graph, m, p).value_or(""));
    std::optional<std::string> vararg, kwarg;
    if (a.vararg)
        vararg = atom_text(tree, *a.vararg);
    if (a.kwarg)
        kwarg = atom_text(tree, *a.kwarg);
    const Node& body = tree.node(lambda.body);
    if (body.kind != K::Call)
        return;
    const auto& call = body.as<nodes::Call>();
    const Node& func = tree.node(call.func);
    // With lambda: get().run() the object is fetched anew on each call; passing get().run instead
    // would fetch it once, when the expression is evaluated.
    if (func.kind == K::Attribute && tree.node(func.as<nodes::Attribute>().value).kind == K::Call)
        return;
    std::vector<NodeId> keyword_values;
    for (NodeId k : call.keywords)
        keyword_values.push_back(tree.node(k).as<nodes::Keyword>().value);
    // With a **kwargs parameter, the keyword values must all be that name and there must be at
    // least one. Without it, a keyword such as k=1 is something the lambda adds to the call, so
    // the lambda is kept.
    if (kwarg ? variadic_arguments_differ(graph, m, keyword_values, *kwarg)
              : !call.keywords.empty())
        return;
    const std::vector<NodeId> positional(call.args.begin(), call.args.end());
    std::vector<NodeId> starred = starred_argument_values(graph, m, positional);
    // The same rule for *args. Past this point, any starred argument left in the call is the
    // lambda's own variadic parameter.
    if (vararg ? variadic_arguments_differ(graph, m, starred, *vararg) : !starred.empty())
        return;
    std::vector<NodeId> forwarded = filter_vararg_arguments(graph, m, positional, vararg);
    // The equal length is also what keeps the indexing in the loop below within bounds.
    if (forwarded.size() != params.size())
        return;
    // Arguments must match by position: lambda x, y: f(y, x) swaps them and is not reported.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!is_plain_name(graph, {m, forwarded[i]}, params[i]))
            return;
    // In lambda x: x.get(x) the arguments match, but the callee exists only inside the lambda, so
    // nothing outside could take its place.
    if (callee_uses_lambda_parameter(graph, {m, n}, {m, call.func}))
        return;
    report(ctx, msg::unnecessary_lambda, {m, n}, Where::Stored);
}

// Works in stages: it collects the with statements, then the yields inside them, and infers the
// context managers only when both exist. The generator being judged belongs to the context
// manager, not to the function passed in.
void check_contextmanager_cleanup(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode fn{m, n};
    std::vector<GNode> withs;
    for_each_descendant(ctx.graph, fn, [&](GNode d) {
        const K k = node_lookup::graph_node(ctx.graph, d).kind;
        if (k == K::With || k == K::AsyncWith)
            withs.push_back(d);
    });
    if (withs.empty())
        return;
    std::vector<GNode> yields;
    // A yield inside nested with statements can be collected once for each of them. The list is
    // only tested for emptiness and searched, so repeats change nothing.
    for (GNode w : withs)
        for (GNode y : yields_in(ctx.graph, w))
            yields.push_back(y);
    if (yields.empty())
        return;
    // Becomes true as soon as one collected yield is bare or yields a constant, and then no with
    // statement in this function is reported.
    const bool plain_yields_only = std::any_of(yields.begin(), yields.end(), [&](GNode y) {
        const Node& node = node_lookup::graph_node(ctx.graph, y);
        // This return must come first, because a bare yield has no value and the next step
        // dereferences the optional. A yield from always has an expression and is read through a
        // different node type.
        if (node.kind == K::Yield && !node.as<nodes::OptValue>().value)
            return true;
        const NodeId value = node.kind == K::Yield ? *node.as<nodes::OptValue>().value
                                                   : node.as<nodes::Value>().value;
        return node_lookup::graph_node(ctx.graph, {y.m, value}).kind == K::Const;
    });
    const std::string name = node_name_string(ctx.graph, fn).value_or("");
    for (GNode w : withs) {
        // The items are held in a local vector, so the loop does not depend on the node's storage
        // while inference runs.
        const std::vector<nodes::WithItem> items =
            node_lookup::graph_node(ctx.graph, w).as<nodes::With>().items;
        for (const nodes::WithItem& item : items) {
            // Only context managers bound with as are considered: with cm() as x is examined, with
            // cm() is skipped.
            if (!item.optional_vars)
                continue;
            std::optional<Value> v =
                infer_single_value_cached(ctx.graph, ctx.cache, {w.m, item.context_expr});
            if (!v)
                continue;
            std::optional<GNode> gen = generator_function_of(ctx.graph, *v);
            // The flag is tested before generator_cleans_up, which walks the generator's whole
            // function and may run inference.
            if (!gen || plain_yields_only || generator_cleans_up(ctx, *gen))
                continue;
            // The report sits on the with statement and carries the name of the enclosing
            // function. A statement with two offending items is reported twice.
            report_in_node_module(ctx, msg::contextmanager_generator_missing_cleanup, {w.m, w.n},
                                  {name});
        }
    }
}

} // namespace vexorin
