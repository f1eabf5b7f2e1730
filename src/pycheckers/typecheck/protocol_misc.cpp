// Context managers of `with`, `await` outside asynchronous functions, operands of
// unary operators, metaclasses, and positional defaults before `*args`.
#include <algorithm>
#include <cctype>

#include "pyast/pyrepr.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/typecheck/call.h"
#include "pycheckers/typecheck/checker.h"
#include "pycheckers/typecheck/protocol.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

bool is_function_node(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

bool is_function_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && is_function_node(graph, v.node());
}

bool decorated_contextmanager(ModuleGraph& graph, GNode fn) {
    return is_decorated_with(graph, fn, {"contextlib.contextmanager"});
}

std::string lowered(std::string s) {
    // std::tolower is defined for unsigned char values and EOF, so the parameter type converts
    // bytes above 127 first; a negative char passed on directly would be undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Whether the inference of the item passed through a context-manager function: a
// call of one, or a node inside one.
bool passed_through_contextmanager(CheckerCtx& ctx, const InferenceContext& ictx) {
    ModuleGraph& graph = ctx.graph;
    // The keys are copied in one statement and the read handle goes with it, so the loop may infer
    // without holding the set.
    std::vector<PathSet::Key> keys = ictx.visited.read()->keys();
    for (const PathSet::Key& key : keys) {
        const GNode node{key.m, key.n};
        std::optional<GNode> candidate;
        // A visited call is judged by the function it calls, and its enclosing scope is not
        // considered. Other nodes are judged by the scope they stand in, which counts when it is a
        // function.
        if (node_kind(graph, node) == NodeKind::Call) {
            const GNode func{node.m, graph_node(graph, node).as<nodes::Call>().func};
            std::optional<Value> callee = infer_single_value_cached(graph, ctx.cache, func);
            if (callee && is_function_ref(graph, *callee))
                candidate = callee->node();
        } else {
            const GNode scope = node_scope(graph, node);
            if (is_function_node(graph, scope))
                candidate = scope;
        }
        if (candidate && decorated_contextmanager(graph, *candidate))
            return true;
    }
    return false;
}

void check_with_item(CheckerCtx& ctx, GNode with, GNode expr) {
    ModuleGraph& graph = ctx.graph;
    // The context is made here and kept, because passed_through_contextmanager later reads which
    // nodes this inference visited. The cached inference used elsewhere takes no context, so it
    // could not serve here.
    ContextRef ictx = new_inference_context(graph);
    std::optional<Value> v = infer_single_value(graph, ictx, expr);
    if (!v || v->is_uninferable())
        return;
    auto emit = [&](std::string name) {
        report(ctx, msg::not_context_manager, with, Where::Stored, {name});
    };
    // For a generator value node() is the function that made it, so the decorators are read from
    // there. This branch ends in a return on every path, and the member lookup below is never
    // tried for generators.
    if (v->kind() == ValueKind::Generator) {
        const GNode fn = v->node();
        if (decorated_contextmanager(graph, fn))
            return;
        // Gets a message of its own, naming the function: the object is a context manager, but one
        // for `async with`.
        if (v->is_async() && is_decorated_with(graph, fn, {"contextlib.asynccontextmanager"})) {
            report(ctx, msg::async_context_manager_with_regular_with, with, Where::Stored,
                   {node_name_string(graph, fn).value_or(std::string())});
            return;
        }
        // Comes last because it goes over all visited nodes and may infer again, while the
        // decorator tests above look at one function.
        if (passed_through_contextmanager(ctx, *ictx))
            return;
        emit(v->is_async() ? "async_generator" : "generator");
        return;
    }
    // Both methods are required. A value with just one of them goes on to the excuses below.
    if (lookup_value_member(graph, *v, intern_name(graph, "__enter__")) &&
        lookup_value_member(graph, *v, intern_name(graph, "__exit__")))
        return;
    // Instances get two excuses: a base that is not known could supply the methods, and a class
    // whose name ends in "mixin", in any letter case, expects them from its partner. "LockMixIn"
    // is excused, "MixinLock" is not. Other values are reported without these tests.
    if (value_is_instance(graph, *v)) {
        if (!value_bases_known(graph, ctx.cache, *v))
            return;
        if (lowered(value_name(graph, *v).value_or(std::string())).ends_with("mixin"))
            return;
    }
    emit(value_name(graph, *v).value_or(std::string()));
}

// ---- Unary operands -----------------------------------------------------------------

enum class Verdict : std::uint8_t { Fine, Error, Suppress };

Verdict constant_verdict(const ConstValue& c, UnaryOpKind op) {
    // `not` works on any constant, so it is settled before the type of the constant matters.
    if (op == UnaryOpKind::Not)
        return Verdict::Fine;
    switch (c.tag()) {
    case ConstTag::Bool:
    case ConstTag::Int:
        return Verdict::Fine;
    case ConstTag::Float:
    case ConstTag::Complex:
        // Floats and complex numbers accept + and - but not ~: `-1.5` is fine and `~1.5` is an
        // error.
        return op == UnaryOpKind::Invert ? Verdict::Error : Verdict::Fine;
    // The remaining constants, such as strings, have none of the three arithmetic operators.
    default:
        return Verdict::Error;
    }
}

// Calls the operand's dunder method bound to the operand: what it gives decides.
// Never asked for `not`, which has no method.
Verdict dunder_verdict(CheckerCtx& ctx, GNode unary, const Value& operand, UnaryOpKind op) {
    ModuleGraph& graph = ctx.graph;
    std::optional<GNode> def =
        type_member_lookup(graph, operand, intern_name(graph, dunder_name(op)));
    // No definition on the type means Python would raise the type error, so this is the one path
    // here that gives Error.
    if (!def)
        return Verdict::Error;
    ContextRef ictx = new_inference_context(graph);
    FirstValue method = infer_first_value(graph, *def, ictx);
    // Suppress is stronger than Fine: the caller drops the errors of the other values as well. It
    // is used where the method exists but could not be worked out.
    if (method.error || !method.value)
        return Verdict::Suppress;
    if (method.value->is_uninferable() || !value_is_callable(graph, *method.value))
        return Verdict::Fine;
    // Binding the operand supplies self, and the argument lists stay empty because a unary method
    // takes nothing else.
    ContextRef call = context_with_bound_value(ictx, operand);
    *call->call_context.write() = new_call_context(graph, {}, {}, std::nullopt);
    std::optional<Value> first;
    const InferOutcome outcome =
        infer_call_depth_guarded(graph, *method.value, unary, call, KeepFirstValue{first});
    // Without a value, a call that failed suppresses the whole report, while one that simply ended
    // counts as a working operator.
    if (!first)
        return is_raised(outcome) ? Verdict::Suppress : Verdict::Fine;
    return first->is_uninferable() ? Verdict::Suppress : Verdict::Fine;
}

// The cases run from certain to costly: unknown values, constants, containers, truth tests for
// `not`, and last a call of the dunder method. `not` must be handled before that last step, as
// dunder_verdict has no method to look up for it.
Verdict operand_verdict(CheckerCtx& ctx, GNode unary, const Value& v, UnaryOpKind op) {
    ModuleGraph& graph = ctx.graph;
    if (v.is_uninferable())
        return Verdict::Suppress;
    if (v.kind() == ValueKind::Const || v.kind() == ValueKind::NodeRef) {
        // A node reference may also be a constant written in the source. When it is not, c is null
        // and the tests below go on with the same value.
        if (const ConstValue* c = value_constant_ptr(graph, v))
            return constant_verdict(*c, op);
    }
    // Containers come either as built values or as literal nodes. The node kind is asked for
    // references alone, through the && before the lambda. `not []` is fine, `-[1]` is an error.
    const bool container = v.kind() == ValueKind::SequenceValue || v.kind() == ValueKind::Dict ||
                           (v.kind() == ValueKind::NodeRef && [&] {
                               const NodeKind k = node_kind(graph, v.node());
                               return k == NodeKind::Dict || k == NodeKind::Set ||
                                      k == NodeKind::List || k == NodeKind::Tuple;
                           }());
    if (container)
        return op == UnaryOpKind::Not ? Verdict::Fine : Verdict::Error;
    // The truth value itself does not matter, just whether it could be determined.
    if (op == UnaryOpKind::Not)
        return truth_value_of(graph, v, new_inference_context(graph)) == TruthValue::Unknown
                   ? Verdict::Suppress
                   : Verdict::Fine;
    // These kinds have their method looked up on the type. Whatever is left, a function for
    // example, is an error without a lookup.
    const bool has_type = v.kind() == ValueKind::Slice || v.kind() == ValueKind::FrozenSet ||
                          v.kind() == ValueKind::Instance ||
                          v.kind() == ValueKind::ExceptionInstance ||
                          (v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node()));
    return has_type ? dunder_verdict(ctx, unary, v, op) : Verdict::Error;
}

// ---- Metaclasses --------------------------------------------------------------------

bool mro_holds_builtin_type(ModuleGraph& graph, GNode cls) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    auto* order = std::get_if<std::vector<GNode>>(&mro);
    // A class whose order cannot be computed counts as not deriving from type, so metaclass_text
    // will name it as a bad metaclass.
    if (!order)
        return false;
    for (GNode c : *order)
        if (module_by_id(graph, c.m)->name == "builtins" && node_name_view(graph, c) == "type")
            return true;
    return false;
}

// The text a bad metaclass is named by; none when it is a good one.
std::optional<std::string> metaclass_text(ModuleGraph& graph, const Value& meta) {
    if (meta.kind() == ValueKind::NodeRef) {
        const GNode node = meta.node();
        if (is_classdef(graph, node)) {
            // Deriving from the builtin type is the one way to get nullopt, the good result. The
            // other paths return the text for the message.
            if (mro_holds_builtin_type(graph, node))
                return std::nullopt;
            return node_name_string(graph, node).value_or(std::string());
        }
        if (is_function_node(graph, node))
            return node_name_string(graph, node).value_or(std::string());
        // A reference to neither a class nor a function has no name to show, so its source text is
        // quoted.
        return expression_text(graph, node);
    }
    // A constant is shown by its repr, so `metaclass=3` is named "3".
    if (meta.kind() == ValueKind::Const && meta.constant())
        return const_repr(*meta.constant());
    if (meta.kind() == ValueKind::Instance)
        return "Instance of " + owning_module_name(graph, meta.node()) + "." +
               node_name_string(graph, meta.node()).value_or(std::string());
    return value_name(graph, meta).value_or(std::string());
}

} // namespace

void report_invalid_metaclass(ModId m, NodeId cls, CheckerCtx& ctx, std::string text) {
    report(ctx, msg::invalid_metaclass, {m, cls}, Where::Stored, {std::move(text)});
}

void check_with_items(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The expressions are copied out first, because checking one item infers and may move the node
    // tables under a reference to the statement.
    std::vector<NodeId> exprs;
    {
        const Node& node = graph_node(ctx.graph, {m, n});
        if (node.kind != NodeKind::With)
            return;
        for (const nodes::WithItem& item : node.as<nodes::With>().items)
            exprs.push_back(item.context_expr);
    }
    // Items are checked one by one, and a bad one does not stop the rest. The messages are placed
    // on the statement, not on the item.
    for (NodeId expr : exprs)
        check_with_item(ctx, {m, n}, {m, expr});
}

void check_await_outside_async(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    if (node_kind(graph, {m, n}) != NodeKind::Await)
        return;
    GNode scope = node_scope(graph, {m, n});
    // Class bodies and comprehensions take the await from the scope around them.
    for (;;) {
        const NodeKind k = node_kind(graph, scope);
        if (k == NodeKind::AsyncFunctionDef)
            return;
        // A plain function or a lambda ends the search even inside an asynchronous function, since
        // its body does not run as part of the outer coroutine.
        if (k == NodeKind::Module || k == NodeKind::FunctionDef || k == NodeKind::Lambda)
            break;
        std::optional<GNode> parent = node_parent(graph, scope);
        if (!parent)
            break;
        // Steps outwards: the scope node's parent is taken first, then the scope that parent
        // stands in. For an await in a class body inside `async def f`, this goes from the class
        // to f, and the next round returns.
        const GNode next = node_scope(graph, *parent);
        // A step that leads back to the same scope would repeat for ever, so it ends the search
        // and the await is reported.
        if (next == scope)
            break;
        scope = next;
    }
    report(ctx, msg::await_outside_async, {m, n}, Where::Stored);
}

void check_unary_operand(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    UnaryOpKind op;
    GNode operand;
    {
        const Node& node = graph_node(graph, {m, n});
        if (node.kind != NodeKind::UnaryOp)
            return;
        op = node.as<nodes::UnaryOp>().op;
        operand = {m, node.as<nodes::UnaryOp>().operand};
    }
    InferredValues all = infer_all_values(graph, operand, new_inference_context(graph));
    // A failed inference drops the values found before it as well, since the full set of operands
    // is not known.
    if (is_raised(all.outcome) || all.values.empty())
        return;
    std::vector<std::string> errors;
    for (const Value& v : all.values) {
        // Texts are collected and reported after the loop, because a later Suppress must be able
        // to cancel earlier errors. With the values [1] and an unknown one, nothing is reported.
        const Verdict verdict = operand_verdict(ctx, {m, n}, v, op);
        if (verdict == Verdict::Suppress)
            return;
        // E1130 is defined with the bare template "%s", which the table keeps: the
        // message is the type error the operation would raise, so its one argument
        // is that error's whole text.
        if (verdict == Verdict::Error)
            errors.push_back("bad operand type for unary " + std::string(op_text(op)) + ": " +
                             value_name(graph, v).value_or(std::string()));
    }
    // One message for each bad value, in inference order, all on the same node. For `-x` with x a
    // list the text has the form "bad operand type for unary -: list".
    for (const std::string& text : errors)
        report(ctx, msg::invalid_unary_operand_type, {m, n}, Where::Stored, {text});
}

void check_metaclass(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode cls{m, n};
    if (node_kind(graph, cls) != NodeKind::ClassDef)
        return;
    // Asks for the metaclass written on this class, so an inherited one is not reported again on
    // each subclass.
    std::optional<Value> meta = metaclass_written_on_class(graph, cls, ContextRef());
    if (!meta)
        return;
    // Python accepts a function as metaclass and calls it to make the class, so the function's
    // result is judged in its place.
    if (is_function_ref(graph, *meta)) {
        const GNode fn = meta->node();
        // The function is inferred with an empty argument list, so results that depend on its
        // parameters may stay unknown.
        ContextRef call = new_inference_context(graph);
        *call->call_context.write() = new_call_context(graph, {}, {}, std::nullopt);
        ValueList results;
        infer_function_call(graph, fn, fn, call, [&](Value r) {
            results.push_back(std::move(r));
            return Flow::Go;
        });
        // All results are gathered but just the first is judged. A function that gives none, or an
        // unknown first one, brings no message.
        if (results.empty() || results.front().is_uninferable())
            return;
        // From here the result is treated like a metaclass written directly, so a returned class
        // must derive from type too.
        meta = results.front();
    }
    if (std::optional<std::string> text = metaclass_text(graph, *meta))
        report_invalid_metaclass(m, n, ctx, std::move(*text));
}

void check_keyword_before_vararg(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    std::string name;
    {
        const Node& node = graph_node(graph, {m, n});
        if (node.kind != NodeKind::FunctionDef && node.kind != NodeKind::AsyncFunctionDef)
            return;
        // Asynchronous functions share this layout, so one read serves both kinds.
        const auto& fn = node.as<nodes::FunctionDef>();
        const auto& args = graph_node(graph, {m, fn.args}).as<nodes::Arguments>();
        // When all positional parameters are positional-only, a default cannot be mistaken for a
        // keyword argument: `def f(a=1, /, *args)` is left alone, while `def f(a, b=1, *args)` is
        // reported.
        const bool only_positional = !args.posonlyargs.empty() && args.args.empty();
        if (!args.vararg || args.defaults.empty() || only_positional)
            return;
        // Stored as a string of its own, so the message does not depend on the references that end
        // with this block.
        name = atom_text(module_tree(graph, m), fn.name);
    }
    report(ctx, msg::keyword_arg_before_vararg, {m, n}, Where::Reported, {name});
}

} // namespace vexorin
