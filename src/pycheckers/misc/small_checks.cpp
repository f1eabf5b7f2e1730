/*
 * Holds independent checks on single nodes: nested min/max calls, direct dunder calls, chained
 * comparisons that mix operator groups, lambdas called or bound on the spot, and locks created in
 * a with statement. Each check takes the context and a node id, looks at the syntax, infers a
 * callee or receiver where syntax is not enough, and reports through the context. The min/max
 * check has several stages: it flattens nested calls into an argument list, looks for arguments to
 * splat, then prints a suggested call. Nothing is kept between checks except the graph and
 * inference cache that the context carries.
 */
#include "pycheckers/misc/small_checks.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

const Tree& tree_of(const CheckerCtx& ctx, ModId m) {
    return module_tree(ctx.graph, m);
}

// ---- Nested min/max ------------------------------------------------------------------

struct MinMaxArgument {
    // True for an entry to be printed with a leading `*`. Such entries are made only after
    // flattening has ended, and the flattening helpers skip them.
    bool splat = false;
    GNode node;
};
using ArgumentList = std::vector<MinMaxArgument>;

// The node must be a Call; callers establish that before asking.
GNode callee_of(const ModuleGraph& graph, GNode call) {
    return {call.m, graph_node(graph, call).as<nodes::Call>().func};
}

// Returns the definition node of the builtin, not just a yes. Comparing two results then tells
// `min` from `max`, and a user function that happens to be called `min` fails the qualified name
// test.
std::optional<GNode> min_max_function(ModuleGraph& graph, CheckerCache& cache, GNode callee) {
    std::optional<Value> v = infer_single_value_cached(graph, cache, callee);
    if (!v || v->kind() != ValueKind::NodeRef)
        return std::nullopt;
    const NodeKind k = node_kind(graph, v->node());
    if (k != NodeKind::FunctionDef && k != NodeKind::AsyncFunctionDef)
        return std::nullopt;
    if (!node_qualified_name_in(graph, v->node(), {"builtins.min", "builtins.max"}))
        return std::nullopt;
    return v->node();
}

// Keywords are left out, so sizes taken from this list count positional arguments only.
std::vector<GNode> positional_args(const ModuleGraph& graph, GNode call) {
    std::vector<GNode> out;
    for (NodeId a : graph_node(graph, call).as<nodes::Call>().args)
        out.push_back({call.m, a});
    return out;
}

// Lists the arguments that are calls to the same function as the outer call. In `min(1, max(2,
// 3))` the inner callee is another node, so nothing is listed.
std::vector<GNode> redundant_min_max_calls(ModuleGraph& graph, CheckerCache& cache,
                                           const ArgumentList& args, GNode function) {
    std::vector<GNode> out;
    for (const MinMaxArgument& a : args) {
        if (a.splat || !is_call(graph, a.node))
            continue;
        // An empty optional compares unequal to a node, so a callee that is not min or max, or
        // cannot be inferred, is skipped here as well.
        if (min_max_function(graph, cache, callee_of(graph, a.node)) != function)
            continue;
        // The parent is the call that holds the argument in the source, not the flattened list. In
        // `min(1, min(min(x)))` the middle call is listed, but once it is replaced `min(x)` stays,
        // because its own parent has a single positional argument. That one argument is an
        // iterable, not a value to compare.
        std::optional<GNode> parent = node_parent(graph, a.node);
        if (parent && is_call(graph, *parent) && positional_args(graph, *parent).size() >= 2)
            out.push_back(a.node);
    }
    return out;
}

// Judges by node kind alone. It serves both for an expression that could not be inferred and for
// the node an inferred value refers to. A generator expression is not among the kinds.
bool is_splattable_node_kind(const ModuleGraph& graph, GNode g) {
    switch (node_kind(graph, g)) {
    case NodeKind::Dict:
    case NodeKind::Set:
    case NodeKind::ListComp:
    case NodeKind::DictComp:
    case NodeKind::List:
    case NodeKind::Tuple:
        return true;
    default:
        return false;
    }
}

bool is_splattable_expression(CheckerCtx& ctx, GNode root) {
    // A + or | of splattable operands is splattable: checked without recursion,
    // every operand in turn.
    std::vector<GNode> work{root};
    while (!work.empty()) {
        GNode g = work.back();
        work.pop_back();
        const Node& node = graph_node(ctx.graph, g);
        if (node.kind == NodeKind::BinOp) {
            const auto& op = node.as<nodes::BinOp>();
            // The operands replace the expression on the stack, right one first so that the left
            // one is tested first. Other operators, as in `a - b`, fall through and the whole
            // expression is inferred.
            if (op.op == BinOpKind::Add || op.op == BinOpKind::BitOr) {
                work.push_back({g.m, op.right});
                work.push_back({g.m, op.left});
                continue;
            }
        }
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, g);
        bool ok = false;
        // Without a known value the syntax of the expression decides: a list display still passes,
        // a plain name does not.
        if (!v || v->is_uninferable()) {
            ok = is_splattable_node_kind(ctx.graph, g);
        } else if (std::optional<std::string> t = value_type_qname(ctx.graph, *v);
                   t && (*t == "builtins.list" || *t == "builtins.tuple")) {
            ok = true;
        } else {
            // Values whose type is not list or tuple are judged by their kind; a reference is
            // judged by the node it points to.
            switch (v->kind()) {
            case ValueKind::SequenceValue:
            case ValueKind::Dict:
            case ValueKind::DictItems:
            case ValueKind::DictKeys:
            case ValueKind::DictValues:
                ok = true;
                break;
            case ValueKind::NodeRef:
                ok = is_splattable_node_kind(ctx.graph, v->node());
                break;
            default:
                break;
            }
        }
        // One operand that fails settles the answer for the whole expression.
        if (!ok)
            return false;
    }
    return true;
}

bool has_generator_argument(const ModuleGraph& graph, GNode call) {
    for (GNode a : positional_args(graph, call))
        if (node_kind(graph, a) == NodeKind::GeneratorExp)
            return true;
    return false;
}

// Replaces the first listed call by its arguments; false when a generator
// expression argument ends the whole check.
bool flatten_once(const ModuleGraph& graph, ArgumentList& args,
                  const std::vector<GNode>& redundant) {
    // Handles one call per round and returns, since replacing it shifts the indexes of the entries
    // behind it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].splat || !is_call(graph, args[i].node))
            continue;
        // This test comes before the lookup in `redundant`, so it also applies to calls that would
        // be kept. `min(f(x for x in y), min(1, 2))` ends the check at the first argument.
        // Unpacking `min(x for x in y)` would leave the generator itself among the values to
        // compare.
        if (has_generator_argument(graph, args[i].node))
            return false;
        if (std::find(redundant.begin(), redundant.end(), args[i].node) == redundant.end())
            continue;
        // The node is copied because the erase below removes the entry it comes from.
        const GNode call = args[i].node;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        std::vector<GNode> inner = positional_args(graph, call);
        ArgumentList replaced;
        for (GNode g : inner)
            replaced.push_back({false, g});
        // Inserting at the index just freed keeps the argument order. For `min(1, min(2, 3), 4)`
        // with i = 1, the list goes from 1, 4 to 1, 2, 3, 4.
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(i), replaced.begin(),
                    replaced.end());
        return true;
    }
    return true;
}

// Gives the short name for the message: `builtins.min` yields `min`. A callee of another shape,
// such as `fns[0]`, yields none, and check_nested_min_max then reports nothing.
std::optional<std::string> callee_name(const ModuleGraph& graph, GNode callee) {
    const Node& node = graph_node(graph, callee);
    const Tree& tree = module_tree(graph, callee.m);
    if (node.kind == NodeKind::Attribute)
        return atom_text(tree, node.as<nodes::Attribute>().attrname);
    if (node.kind == NodeKind::Name)
        return atom_text(tree, node.as<nodes::Name>().name);
    return std::nullopt;
}

// ---- Unnecessary dunder calls ---------------------------------------------------------

struct DunderRow {
    // The name is matched whole, and the suggestion goes into the message as it stands. Both views
    // point at string literals, which live as long as the program.
    std::string_view name, suggestion;
};

// A dunder call is reported only if its method has a row here; `__exit__` and `__new__`, for
// example, have none. The names must be unique, as the search stops at the first match.
constexpr DunderRow DUNDER_SUGGESTIONS[] = {
    {"__init__", "Instantiate class directly"},
    {"__del__", "Use del keyword"},
    {"__repr__", "Use repr built-in function"},
    {"__str__", "Use str built-in function"},
    {"__bytes__", "Use bytes built-in function"},
    {"__format__", "Use format built-in function, format string method, or f-string"},
    {"__lt__", "Use < operator"},
    {"__le__", "Use <= operator"},
    {"__eq__", "Use == operator"},
    {"__ne__", "Use != operator"},
    {"__gt__", "Use > operator"},
    {"__ge__", "Use >= operator"},
    {"__hash__", "Use hash built-in function"},
    {"__bool__", "Use bool built-in function"},
    {"__getattr__", "Access attribute directly or use getattr built-in function"},
    {"__getattribute__", "Access attribute directly or use getattr built-in function"},
    {"__setattr__", "Set attribute directly or use setattr built-in function"},
    {"__delattr__", "Use del keyword"},
    {"__dir__", "Use dir built-in function"},
    {"__get__", "Use get method"},
    {"__set__", "Use set method"},
    {"__delete__", "Use del keyword"},
    {"__instancecheck__", "Use isinstance built-in function"},
    {"__subclasscheck__", "Use issubclass built-in function"},
    {"__call__", "Invoke instance directly"},
    {"__len__", "Use len built-in function"},
    {"__length_hint__", "Use length_hint method"},
    {"__getitem__", "Access item via subscript"},
    {"__setitem__", "Set item via subscript"},
    {"__delitem__", "Use del keyword"},
    {"__iter__", "Use iter built-in function"},
    {"__next__", "Use next built-in function"},
    {"__reversed__", "Use reversed built-in function"},
    {"__contains__", "Use in keyword"},
    {"__add__", "Use + operator"},
    {"__sub__", "Use - operator"},
    {"__mul__", "Use * operator"},
    {"__matmul__", "Use @ operator"},
    {"__truediv__", "Use / operator"},
    {"__floordiv__", "Use // operator"},
    {"__mod__", "Use % operator"},
    {"__divmod__", "Use divmod built-in function"},
    {"__pow__", "Use ** operator or pow built-in function"},
    {"__lshift__", "Use << operator"},
    {"__rshift__", "Use >> operator"},
    {"__and__", "Use & operator"},
    {"__xor__", "Use ^ operator"},
    {"__or__", "Use | operator"},
    {"__radd__", "Use + operator"},
    {"__rsub__", "Use - operator"},
    {"__rmul__", "Use * operator"},
    {"__rmatmul__", "Use @ operator"},
    {"__rtruediv__", "Use / operator"},
    {"__rfloordiv__", "Use // operator"},
    {"__rmod__", "Use % operator"},
    {"__rdivmod__", "Use divmod built-in function"},
    {"__rpow__", "Use ** operator or pow built-in function"},
    {"__rlshift__", "Use << operator"},
    {"__rrshift__", "Use >> operator"},
    {"__rand__", "Use & operator"},
    {"__rxor__", "Use ^ operator"},
    {"__ror__", "Use | operator"},
    {"__iadd__", "Use += operator"},
    {"__isub__", "Use -= operator"},
    {"__imul__", "Use *= operator"},
    {"__imatmul__", "Use @= operator"},
    {"__itruediv__", "Use /= operator"},
    {"__ifloordiv__", "Use //= operator"},
    {"__imod__", "Use %= operator"},
    {"__ipow__", "Use **= operator"},
    {"__ilshift__", "Use <<= operator"},
    {"__irshift__", "Use >>= operator"},
    {"__iand__", "Use &= operator"},
    {"__ixor__", "Use ^= operator"},
    {"__ior__", "Use |= operator"},
    {"__neg__", "Multiply by -1 instead"},
    {"__pos__", "Multiply by +1 instead"},
    {"__abs__", "Use abs built-in function"},
    {"__invert__", "Use ~ operator"},
    {"__complex__", "Use complex built-in function"},
    {"__int__", "Use int built-in function"},
    {"__float__", "Use float built-in function"},
    {"__round__", "Use round built-in function"},
    {"__trunc__", "Use math.trunc function"},
    {"__floor__", "Use math.floor function"},
    {"__ceil__", "Use math.ceil function"},
    {"__enter__", "Invoke context manager directly"},
    {"__aenter__", "Invoke context manager directly"},
    {"__copy__", "Use copy.copy function"},
    {"__deepcopy__", "Use copy.deepcopy function"},
    {"__fspath__", "Use os.fspath function instead"},
    {"__aiter__", "Use aiter built-in function"},
    {"__anext__", "Use anext built-in function"},
};
// Breaks the build when a row is added or dropped without updating the count.
static_assert(std::size(DUNDER_SUGGESTIONS) == 93);

// Methods that are not reported inside a lambda. Most of them stand for `del`, item assignment or
// an in-place operator, which are statements in Python and cannot appear in a lambda body.
constexpr std::string_view LAMBDA_EXEMPT_DUNDERS[] = {
    "__init__",    "__del__",      "__delattr__",   "__set__",  "__delete__",
    "__setitem__", "__delitem__",  "__iadd__",      "__isub__", "__imul__",
    "__imatmul__", "__itruediv__", "__ifloordiv__", "__imod__", "__ipow__",
    "__ilshift__", "__irshift__",  "__iand__",      "__ixor__", "__ior__",
};
static_assert(std::size(LAMBDA_EXEMPT_DUNDERS) == 20);

// The prefix and suffix may overlap, so `__` and `___` count as dunder names too.
bool is_dunder_name(std::string_view name) {
    return name.size() >= 2 && name.starts_with("__") && name.ends_with("__");
}

// Climbs through every ancestor until a match or the root. Code inside a dunder method may call
// dunders directly, and the method need not be the nearest function: a helper nested in `__eq__`
// is exempt as well.
bool exempt_by_enclosing(const ModuleGraph& graph, GNode call, std::string_view method) {
    const bool lambda_exempt =
        std::find(std::begin(LAMBDA_EXEMPT_DUNDERS), std::end(LAMBDA_EXEMPT_DUNDERS), method) !=
        std::end(LAMBDA_EXEMPT_DUNDERS);
    for (std::optional<GNode> up = node_parent(graph, call); up; up = node_parent(graph, *up)) {
        const NodeKind k = node_kind(graph, *up);
        if ((k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef) &&
            is_dunder_name(node_name_string(graph, *up).value_or("")))
            return true;
        if (k == NodeKind::Lambda && lambda_exempt)
            return true;
    }
    return false;
}

// Tests the spelling only, without inference. `super().__init__()` is the normal way to reach a
// parent's method and has no operator or builtin to replace it.
bool is_super_call(const ModuleGraph& graph, GNode g) {
    if (!is_call(graph, g))
        return false;
    const GNode callee = callee_of(graph, g);
    return node_kind(graph, callee) == NodeKind::Name && callee_name(graph, callee) == "super";
}

// Receivers that are instances, literals or unknown are reported. A reference to a class is not,
// so `Base.__init__(self)` stays silent; there the dunder is called through the class on purpose.
bool dunder_receiver_reported(const ModuleGraph& graph, const std::optional<Value>& v) {
    if (!v)
        return true;
    switch (v->kind()) {
    case ValueKind::Uninferable:
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    case ValueKind::NodeRef:
        switch (node_kind(graph, v->node())) {
        case NodeKind::Dict:
        case NodeKind::Set:
        case NodeKind::Const:
        case NodeKind::List:
        case NodeKind::Tuple:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// ---- Chained comparisons --------------------------------------------------------------

enum class OperatorGroup { Comparison, Identity, Membership };

// `is` and `is not` form one group, `in` and `not in` another, and the remaining operators count
// as comparisons.
OperatorGroup group_of(CmpOpKind op) {
    if (is_identity(op))
        return OperatorGroup::Identity;
    if (is_membership(op))
        return OperatorGroup::Membership;
    return OperatorGroup::Comparison;
}

// ---- Locks ----------------------------------------------------------------------------

constexpr std::string_view LOCK_FACTORIES[] = {
    "threading.Lock",
    "threading.RLock",
    "threading.Condition",
    "threading.Semaphore",
    "threading.BoundedSemaphore",
};

// Gives the assignment and walrus checks one message, placed at the lambda and not at the
// statement around it.
void report_lambda_at(CheckerCtx& ctx, GNode lambda) {
    report(ctx, msg::unnecessary_lambda_assignment, lambda, Where::Stored);
}

} // namespace

void check_nested_min_max(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    const GNode callee = callee_of(ctx.graph, call);
    // This node is the key for the whole check: inner calls are flattened only when their callee
    // infers to the same one.
    std::optional<GNode> function = min_max_function(ctx.graph, ctx.cache, callee);
    if (!function)
        return;
    ArgumentList args;
    for (GNode g : positional_args(ctx.graph, call))
        args.push_back({false, g});
    std::vector<GNode> redundant = redundant_min_max_calls(ctx.graph, ctx.cache, args, *function);
    if (redundant.empty())
        return;
    // Each round swaps one call for its own arguments, which lie deeper in the source, so the loop
    // must end. The list is computed afresh because the arguments moved up may be redundant calls
    // themselves. `min(1, min(2, min(3, 4)))` takes two rounds to reach 1, 2, 3, 4.
    while (!redundant.empty()) {
        if (!flatten_once(ctx.graph, args, redundant))
            return;
        redundant = redundant_min_max_calls(ctx.graph, ctx.cache, args, *function);
    }
    // The loop reads from a copy because it rewrites `args` as it goes.
    const ArgumentList snapshot = args;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const GNode g = snapshot[i].node;
        // Constants are dismissed by kind first, which spares an inference for each plain number.
        if (node_kind(ctx.graph, g) == NodeKind::Const || !is_splattable_expression(ctx, g))
            continue;
        args.resize(std::min(i, args.size()));
        args.push_back({true, g});
    }
    std::optional<std::string> name = callee_name(ctx.graph, callee);
    if (!name)
        return;
    std::string text;
    auto append = [&](const std::string& part) {
        if (!text.empty())
            text += ", ";
        text += part;
    };
    for (const MinMaxArgument& a : args)
        append((a.splat ? "*" : "") + node_source_text(ctx.graph, a.node));
    // Keywords of the outer call, such as `key=f`, follow the positional arguments as they do in
    // the source.
    for (NodeId k : graph_node(ctx.graph, call).as<nodes::Call>().keywords)
        append(node_source_text(ctx.graph, {m, k}));
    // The callee is printed as written, while the message's first value is the short name. For
    // `min(1, min(2, 3))` the suggestion reads `min(1, 2, 3)`.
    const std::string suggestion = node_source_text(ctx.graph, callee) + "(" + text + ")";
    report(ctx, msg::nested_min_max, call, Where::Stored, {*name, suggestion});
}

void check_unnecessary_dunder_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    const GNode callee = callee_of(ctx.graph, call);
    const Node& f = graph_node(ctx.graph, callee);
    if (f.kind != NodeKind::Attribute)
        return;
    const std::string method = atom_text(tree_of(ctx, m), f.as<nodes::Attribute>().attrname);
    const DunderRow* row = nullptr;
    for (const DunderRow& r : DUNDER_SUGGESTIONS)
        if (r.name == method) {
            // The row points into a constant table, so it stays valid while inference runs further
            // down.
            row = &r;
            break;
        }
    if (!row || exempt_by_enclosing(ctx.graph, call, method))
        return;
    // Taken from `f` before the receiver is inferred; `f` refers into the tree and is not used
    // after that.
    const GNode object{m, f.as<nodes::Attribute>().value};
    if (is_super_call(ctx.graph, object))
        return;
    // Inference comes last, once the table, the enclosing scopes and the super test have let the
    // call through.
    if (!dunder_receiver_reported(ctx.graph,
                                  infer_single_value_cached(ctx.graph, ctx.cache, object)))
        return;
    report(ctx, msg::unnecessary_dunder_call, call, Where::Stored, {method, row->suggestion});
}

void check_bad_chained_comparison(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const auto& cmp = graph_node(ctx.graph, {m, n}).as<nodes::Compare>();
    std::vector<CmpOpKind> ops;
    for (const auto& [op, right] : cmp.ops)
        ops.push_back(op);
    // Counted before duplicates are removed, because the message gives the length of the chain: `a
    // < b < c is d` has k = 3 but only two distinct operators.
    const std::size_t k = ops.size();
    // The message lists the operators in the order of their texts.
    std::sort(ops.begin(), ops.end(),
              [](CmpOpKind a, CmpOpKind b) { return op_text(a) < op_text(b); });
    // unique drops only neighbouring equals, so it relies on the sort above.
    ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
    // Guards the front() call below, which needs at least one operator.
    if (ops.empty())
        return;
    const OperatorGroup group = group_of(ops.front());
    // `a < b <= c` stays in one group and passes. `a < b is c` mixes Comparison and Identity and
    // is reported. A plain comparison has one operator and always passes.
    if (std::all_of(ops.begin(), ops.end(), [&](CmpOpKind o) { return group_of(o) == group; }))
        return;
    // At least two distinct operators remain here, since one alone cannot mix groups. For `a < b
    // == c in d` the text becomes `'<', '==' and 'in'`, with the last operator added after the
    // loop.
    std::string list;
    for (std::size_t i = 0; i + 1 < ops.size(); ++i)
        list.append(i ? ", '" : "'").append(op_text(ops[i])).append("'");
    list.append(" and '").append(op_text(ops.back())).append("'");
    report(ctx, msg::bad_chained_comparison, {m, n}, Where::Stored, {std::to_string(k), list});
}

void check_direct_lambda_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    // Matches `(lambda x: x)(1)` by syntax. A lambda called through a variable has a Name as
    // callee and is not matched.
    if (node_kind(ctx.graph, callee_of(ctx.graph, call)) == NodeKind::Lambda)
        report(ctx, msg::unnecessary_direct_lambda_call, call, Where::Stored);
}

void check_lambda_assignment(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = tree_of(ctx, m);
    const auto& assign = tree.node(n).as<nodes::Assign>();
    if (assign.targets.empty())
        return;
    const Node& target = tree.node(assign.targets.front());
    const Node& value = tree.node(assign.value);
    // Covers `f = lambda: 0`. A target such as `self.f` is not an AssignName and is left alone, as
    // storing a lambda in an attribute has no direct `def` form.
    if (target.kind == NodeKind::AssignName && value.kind == NodeKind::Lambda) {
        report_lambda_at(ctx, {m, assign.value});
        return;
    }
    if (target.kind != NodeKind::Tuple ||
        (value.kind != NodeKind::Tuple && value.kind != NodeKind::List))
        return;
    const NodeList targets = target.as<nodes::Elts>().elts;
    const NodeList values = value.as<nodes::Elts>().elts;
    // Pairs targets and values by position and stops at the shorter list, so uneven lengths cannot
    // index past the end. In `f, g = lambda: 0, 1` the pair at 0 is reported and the pair at 1 is
    // not.
    for (std::size_t i = 0; i < std::min(targets.size(), values.size()); ++i)
        if (tree.node(targets[i]).kind == NodeKind::AssignName &&
            tree.node(values[i]).kind == NodeKind::Lambda)
            report_lambda_at(ctx, {m, values[i]});
}

// The walrus form, `(f := lambda: 0)`, binds a name just as an assignment does.
void check_lambda_namedexpr(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = tree_of(ctx, m);
    const auto& x = tree.node(n).as<nodes::NamedExpr>();
    if (tree.node(x.target).kind == NodeKind::AssignName &&
        tree.node(x.value).kind == NodeKind::Lambda)
        report_lambda_at(ctx, {m, x.value});
}

void check_useless_with_lock(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The context expressions are copied out first, as the loop below infers values and must not
    // hold a reference into the tree meanwhile.
    std::vector<NodeId> contexts;
    for (const nodes::WithItem& item : graph_node(ctx.graph, {m, n}).as<nodes::With>().items)
        contexts.push_back(item.context_expr);
    for (NodeId e : contexts) {
        const GNode expr{m, e};
        // `with threading.Lock():` makes a new lock that no other thread shares, so it guards
        // nothing. `with lock:` uses an existing object, is no call, and is skipped.
        if (!is_call(ctx.graph, expr))
            continue;
        std::optional<Value> v =
            infer_single_value_cached(ctx.graph, ctx.cache, callee_of(ctx.graph, expr));
        if (!v)
            continue;
        // The name comes from the inferred callee and not from its spelling, so a lock class
        // imported under another name can still match.
        std::optional<std::string> q = value_qualified_name(ctx.graph, *v);
        if (!q || std::find(std::begin(LOCK_FACTORIES), std::end(LOCK_FACTORIES), *q) ==
                      std::end(LOCK_FACTORIES))
            continue;
        // Placed at the with statement and not at the item, so a statement that creates two locks
        // gets two messages at the same node, told apart by the factory name.
        report(ctx, msg::useless_with_lock, {m, n}, Where::Stored, {*q});
    }
}

} // namespace vexorin
