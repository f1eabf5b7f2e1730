// Control-flow warnings: tests with a constant value (and callables tested without
// being called), code after return, break, continue and raise, and return or break
// in a finally clause.
#include <algorithm>

#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using K = NodeKind;

// A test of one of these kinds is constant whatever it holds, so `if []:` and `if (x,):` are both
// reported by kind alone.
constexpr KindSet kSyntacticConstants =
    kinds({K::Module, K::FunctionDef, K::AsyncFunctionDef, K::ClassDef, K::Lambda, K::Dict, K::Set,
           K::GeneratorExp, K::Const, K::List, K::Tuple});
// Tests of these kinds are not inferred. Of them, only a Call is looked at further, for a function
// that returns generator expressions; `if a + b:` is passed over in silence.
constexpr KindSet kComputedTests = kinds({K::BoolOp, K::BinOp, K::UnaryOp, K::Call, K::Subscript});

// The default state means no finding. `emit` and `call` are not set together: the first reports
// the name at once, the second asks the caller to examine the call.
struct NameVerdict {
    bool emit = false;
    std::optional<GNode> call;
};

// A name that does not infer: constant when every assignment that binds it in its
// frame assigns a generator expression; its one binding's call otherwise.
NameVerdict judge_uninferred_name(ModuleGraph& graph, GNode test) {
    // The test must be a Name node; check_constant_test makes sure of that before it calls.
    const SymId name = intern_name(graph, name_node_text(graph, test.m, test.n).value_or(""));
    const GNode frame = node_frame(graph, test);
    LookupResultRef found = cached_name_lookup(graph, frame.m, frame.n, name);
    std::size_t records = 0, generators = 0;
    for (const Definition& d : found->definitions) {
        const GNode* def = d.as_node();
        if (!def)
            continue;
        // Only a definition directly under an Assign is counted. A name bound in a tuple target
        // has the Tuple as its parent, so it neither supports nor prevents the verdict.
        std::optional<GNode> parent = node_parent(graph, *def);
        if (!parent || graph_node(graph, *parent).kind != K::Assign)
            continue;
        ++records;
        const NodeId value = graph_node(graph, *parent).as<nodes::Assign>().value;
        // The comparison adds 0 or 1. With `x = (i for i in a)` and `x = 1`, records ends at 2 and
        // generators at 1, so the name is not constant.
        generators += graph_node(graph, {parent->m, value}).kind == K::GeneratorExp;
    }
    NameVerdict verdict;
    // Without this exit, zero generators would equal zero records below and a name with no plain
    // assignment would be reported.
    if (records == 0)
        return verdict;
    if (generators == records) {
        verdict.emit = true;
        return verdict;
    }
    // The lookup must have found a single definition of whatever sort; with two, it is unclear
    // which call supplies the value, so no call is handed back.
    if (found->definitions.size() != 1 || !found->definitions[0].as_node())
        return verdict;
    std::optional<GNode> parent = node_parent(graph, *found->definitions[0].as_node());
    if (!parent || graph_node(graph, *parent).kind != K::Assign)
        return verdict;
    const GNode value{parent->m, graph_node(graph, *parent).as<nodes::Assign>().value};
    if (graph_node(graph, value).kind == K::Call)
        verdict.call = value;
    return verdict;
}

// The called function returns generator expressions only.
bool call_returns_generator_expressions(CheckerCtx& ctx, GNode call) {
    // The callee must infer to a function definition itself; a bound method or a class ends the
    // check with false.
    const GNode func{call.m, graph_node(ctx.graph, call).as<nodes::Call>().func};
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, func);
    if (!v || v->kind() != ValueKind::NodeRef || !is_functiondef(ctx.graph, v->node()))
        return false;
    std::vector<GNode> returns = collect_return_statements(ctx.graph, v->node());
    // A function without return statements would otherwise pass through the loop below untouched
    // and count as returning generators.
    if (returns.empty())
        return false;
    for (GNode r : returns) {
        // A bare `return` has no value, and it makes the answer false just as a value of another
        // kind does.
        const OptNodeId value = graph_node(ctx.graph, r).as<nodes::OptValue>().value;
        if (!value || graph_node(ctx.graph, {r.m, *value}).kind != K::GeneratorExp)
            return false;
    }
    return true;
}

// A with_metaclass(meta, *bases) helper that is no generator: testing it is an
// internal failure of the file.
bool is_with_metaclass_helper(const ModuleGraph& graph, GNode fn) {
    if (!is_functiondef(graph, fn) || function_is_generator(graph, fn) ||
        node_name_view(graph, fn) != "with_metaclass")
        return false;
    const Node& args =
        graph_node(graph, {fn.m, graph_node(graph, fn).as<nodes::FunctionDef>().args});
    if (args.kind != K::Arguments)
        return false;
    const auto& a = args.as<nodes::Arguments>();
    // The shape is exactly one entry in `args` plus a star parameter; a function of the same name
    // with two plain parameters does not match.
    return a.args.size() == 1 && a.vararg.has_value();
}

// A function or lambda tested without calling it.
void check_uncalled_function(CheckerCtx& ctx, GNode test, const Value& callee) {
    // `callee` must be a node reference, as judge_inferred_test guarantees. For the helper, the
    // abort flag takes the place of both messages.
    if (is_with_metaclass_helper(ctx.graph, callee.node())) {
        ctx.abort_flag = true;
        return;
    }
    InferredValues called = infer_call_guarded(ctx.graph, callee, std::nullopt, ContextRef());
    // The missing-parentheses message needs a call that yields a value and does not end in a
    // raise. The constant-test message follows in either case, so one test can receive both.
    if (!called.values.empty() && called.outcome == InferOutcome::Done)
        report_in_node_module(ctx, msg::missing_parentheses_for_call_in_test, test);
    report_in_node_module(ctx, msg::using_constant_test, test);
}

// Decides in two stages: first by the kind of value, then, for a reference to a node, by the kind
// of that node. A name inferred as a number reaches a default branch and is not reported, since
// its truth depends on the value.
void judge_inferred_test(CheckerCtx& ctx, GNode test, const Value& v) {
    switch (v.kind()) {
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Generator:
    case ValueKind::Property:
        report_in_node_module(ctx, msg::using_constant_test, test);
        return;
    case ValueKind::NodeRef:
        break;
    default:
        return;
    }
    switch (graph_node(ctx.graph, v.node()).kind) {
    case K::Module:
    case K::ClassDef:
    case K::GeneratorExp:
        report_in_node_module(ctx, msg::using_constant_test, test);
        return;
    case K::FunctionDef:
    case K::AsyncFunctionDef:
    case K::Lambda:
        check_uncalled_function(ctx, test, v);
        return;
    default:
        return;
    }
}

} // namespace

// Runs the call with a sink that gathers the results in `values`. Outcomes other than a raise are
// folded into Done, so a caller has one success value to compare with. A raise is kept and
// `values` is not cleared for it, so check the outcome as well as the list.
InferredValues infer_call_guarded(ModuleGraph& graph, const Value& callee,
                                  std::optional<GNode> caller, const ContextRef& context) {
    InferredValues result;
    result.outcome =
        infer_call_depth_guarded(graph, callee, caller, context, CollectValue{result.values});
    if (!is_raised(result.outcome))
        result.outcome = InferOutcome::Done;
    return result;
}

// Gathers evidence first and reports afterwards, at most through one of three routes: a call
// returning generators, a constant by kind or by name, then the inferred value. The first is
// reported on `holder`, the statement or expression that owns the test, the others on the test
// itself.
void check_constant_test(CheckerCtx& ctx, GNode holder, GNode test) {
    const K kind = graph_node(ctx.graph, test).kind;
    bool constant = kSyntacticConstants.has(kind);
    std::optional<GNode> call;
    std::optional<Value> inferred;
    if (kComputedTests.has(kind)) {
        if (kind == K::Call)
            call = test;
    } else {
        inferred = infer_single_value_cached(ctx.graph, ctx.cache, test);
        // Only a Name with an uninferable value gets the second look at its assignments; when
        // inference gives no value at all, that look is skipped.
        if (inferred && inferred->is_uninferable() && kind == K::Name) {
            NameVerdict verdict = judge_uninferred_name(ctx.graph, test);
            constant = constant || verdict.emit;
            call = verdict.call;
        }
    }
    // The call may be the test itself or the one assignment behind a name: for `x = f()` and `if
    // x:`, f is examined and the If node gets the message.
    if (call && call_returns_generator_expressions(ctx, *call)) {
        report_in_node_module(ctx, msg::using_constant_test, holder);
        return;
    }
    if (constant) {
        report_in_node_module(ctx, msg::using_constant_test, test);
        return;
    }
    if (inferred)
        judge_inferred_test(ctx, test, *inferred);
}

void check_if_constant_test(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind == K::If)
        check_constant_test(ctx, {m, n}, {m, node.as<nodes::Branch>().test});
    else if (node.kind == K::IfExp)
        check_constant_test(ctx, {m, n}, {m, node.as<nodes::IfExp>().test});
}

void check_comprehension_constant_tests(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != K::Comprehension)
        return;
    const NodeList ifs = node.as<nodes::Comprehension>().ifs;
    // Conditions are judged separately, so `[x for x in y if a if b]` makes two checks that share
    // the comprehension as holder.
    for (NodeId test : ifs)
        check_constant_test(ctx, {m, n}, {m, test});
}

// Reports the statement right after `n` in its block, so a run of dead statements gives one
// message, on its first.
void check_unreachable(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::optional<GNode> next = next_sibling_statement(ctx.graph, {m, n});
    if (!next)
        return;
    // A yield after a return is a known way to make a function a generator, so one such statement
    // is stepped over. `return`, `yield` gives nothing; `return`, `yield`, `print()` reports the
    // print. After raise, break or continue the yield itself is reported.
    if (graph_node(ctx.graph, {m, n}).kind == K::Return) {
        const Node& stmt = graph_node(ctx.graph, *next);
        if (stmt.kind == K::Expr) {
            K value = graph_node(ctx.graph, {next->m, stmt.as<nodes::Value>().value}).kind;
            if (value == K::Yield || value == K::YieldFrom) {
                next = next_sibling_statement(ctx.graph, *next);
                if (!next)
                    return;
            }
        }
    }
    report_in_node_module(ctx, msg::unreachable, *next);
}

void check_lost_exception(TryStack& stack, CheckerCtx& ctx, NodeId n, std::string_view keyword,
                          bool is_break) {
    const ModId m = ctx.module_id;
    // An empty stack means the walk is inside no try statement, so the climb through the parents
    // can be spared.
    if (stack.empty())
        return;
    const ModuleGraph& graph = ctx.graph;
    GNode child{m, n};
    // `child` stays one step below `parent`, which shows through which part of a try statement the
    // climb arrives. For a break inside an `if` in a finally block, child is the If when the Try
    // is reached.
    for (std::optional<GNode> parent = node_parent(graph, child); parent;
         child = *parent, parent = node_parent(graph, *parent)) {
        const Node& p = graph_node(graph, *parent);
        // A break that meets its loop first leaves only that loop, so a finally block further out
        // is not affected. A return goes on past loops and stops at the function.
        if (is_break ? (p.kind == K::For || p.kind == K::AsyncFor || p.kind == K::While)
                     : (p.kind == K::FunctionDef || p.kind == K::AsyncFunctionDef))
            return;
        if ((p.kind == K::Try || p.kind == K::TryStar) && child.m == parent->m) {
            const IdList& finalbody = p.as<nodes::Try>().finalbody;
            // Arriving from the body or a handler is no match, and the climb goes on, since an
            // outer try may still hold this one in its finally block.
            if (std::find(finalbody.begin(), finalbody.end(), child.n) != finalbody.end()) {
                report_in_node_module(ctx, msg::lost_exception, {m, n}, {keyword});
                return;
            }
        }
    }
}

} // namespace vexorin
