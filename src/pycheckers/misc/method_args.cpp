/*
 * Runs two checks on a Python call: one reports calls to the listed request functions that pass no
 * timeout, the other reports positional-only parameters passed by keyword. check_method_args
 * splits the call into its parts and hands them to the two checks in a fixed order, timeout first.
 * Both infer the callee through the cache in the context and stay silent when it has no single
 * value. The list helpers outside the anonymous namespace only read names from the tree and infer
 * nothing.
 */
#include "pycheckers/misc/method_args.h"

#include <algorithm>

#include "pycheckers/common/call_values.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"

namespace vexorin {
namespace {

constexpr std::string_view kTimeoutKeyword = "timeout";

bool is_timeout_function(const ModuleGraph& graph, const std::optional<QualifiedNameRef>& qname) {
    return qname && qname->among(graph, TIMEOUT_FUNCTIONS);
}

// A function or class reference, or an unbound method: the callees whose calls a
// missing timeout can hang.
bool may_need_timeout(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::UnboundMethod)
        return true;
    return v.kind() == ValueKind::NodeRef &&
           (is_functiondef(graph, v.node()) || is_classdef(graph, v.node()));
}

void check_missing_timeout(CheckerCtx& ctx, GNode call, const CallNodeParts& parts) {
    std::optional<Value> callee = infer_single_value_cached(ctx.graph, ctx.cache, parts.func);
    if (!callee)
        return;
    // Every call with one callee value takes its call id here, whatever the callee:
    // later call sites are numbered after it.
    Rc<CallContext> site = call_context_of_node(ctx.graph, call, *callee);
    CallArguments arguments =
        build_call_arguments_fresh(ctx.graph, *site, new_inference_context(ctx.graph));
    const std::optional<QualifiedNameRef> qname = value_type_name_ref(ctx.graph, *callee);
    // The check gives up when a keyword argument cannot be inferred, since a call like `get(url,
    // **opts)` with unknown `opts` may already carry the timeout.
    if (has_uninferable_keyword_argument(arguments) || !may_need_timeout(ctx.graph, *callee) ||
        !is_timeout_function(ctx.graph, qname))
        return;
    // Names come from two sources, the keywords written at the call and those of the built
    // arguments. A name may be listed twice, which does no harm because only the presence of
    // `timeout` is tested.
    std::vector<std::string> names = call_keyword_names(ctx.graph, parts.keywords);
    for (const auto& [name, value] : inferable_keyword_arguments(arguments))
        names.push_back(name_text(ctx.graph, name));
    if (std::find(names.begin(), names.end(), kTimeoutKeyword) != names.end())
        return;
    report(ctx, msg::missing_timeout, call, Where::Stored,
           {node_source_text(ctx.graph, parts.func)});
}

// The function a callee calls: methods stand for their function.
std::optional<GNode> called_function(const ModuleGraph& graph, const Value& v) {
    // Only these kinds go on to read node(). A class reference passes the switch as a NodeRef but
    // fails the function test below, so calling a class yields none.
    switch (v.kind()) {
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::NodeRef:
        break;
    default:
        return std::nullopt;
    }
    if (!is_functiondef(graph, v.node()))
        return std::nullopt;
    return v.node();
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty())
            out += ", ";
        out += "'" + n + "'";
    }
    return out;
}

void check_positional_only_keywords(CheckerCtx& ctx, GNode call, const CallNodeParts& parts) {
    std::optional<Value> callee = infer_single_value_cached(ctx.graph, ctx.cache, parts.func);
    if (!callee)
        return;
    std::optional<GNode> function = called_function(ctx.graph, *callee);
    if (!function)
        return;
    // The arguments node lives in the module of the callee, which may not be the calling module,
    // so its id must be paired with function->m.
    const GNode arguments{function->m,
                          graph_node(ctx.graph, *function).as<nodes::FunctionDef>().args};
    const Node& args_node = graph_node(ctx.graph, arguments);
    // With `def f(a, /, **kw)`, the call `f(1, a=2)` is valid Python: `a` lands in `kw`. Functions
    // with a `**` parameter are therefore left alone.
    if (args_node.kind != NodeKind::Arguments || args_node.as<nodes::Arguments>().kwarg_node)
        return;
    std::vector<std::string> posonly = posonly_argument_names(ctx.graph, arguments);
    if (posonly.empty())
        return;
    std::vector<std::string> passed =
        positional_only_keyword_names(ctx.graph, parts.keywords, posonly);
    if (passed.empty())
        return;
    report(ctx, msg::positional_only_arguments_expected, call, Where::Stored,
           {node_source_text(ctx.graph, parts.func), quoted_list(passed)});
}

} // namespace

std::vector<std::string> call_keyword_names(const ModuleGraph& graph,
                                            std::span<const GNode> keywords) {
    std::vector<std::string> out;
    for (GNode k : keywords) {
        const Node& node = graph_node(graph, k);
        if (node.kind != NodeKind::Keyword)
            continue;
        // `arg` is empty for a `**` argument, so `f(a=1, **d, b=2)` gives a, b.
        if (OptAtom arg = node.as<nodes::Keyword>().arg)
            out.push_back(atom_text(module_tree(graph, k.m), *arg));
    }
    return out;
}

std::vector<std::string> posonly_argument_names(const ModuleGraph& graph, GNode arguments) {
    const Tree& tree = module_tree(graph, arguments.m);
    std::vector<std::string> out;
    for (NodeId p : tree.node(arguments.n).as<nodes::Arguments>().posonlyargs) {
        const Node& node = tree.node(p);
        if (node.kind == NodeKind::AssignName)
            out.push_back(atom_text(tree, node.as<nodes::Name>().name));
    }
    return out;
}

std::vector<std::string> positional_only_keyword_names(const ModuleGraph& graph,
                                                       std::span<const GNode> keywords,
                                                       std::span<const std::string> names) {
    std::vector<std::string> out;
    // The vector returned here is a temporary that the loop keeps alive and nobody else sees, so
    // its strings can be moved out rather than copied.
    for (std::string& name : call_keyword_names(graph, keywords))
        if (std::find(names.begin(), names.end(), name) != names.end())
            out.push_back(std::move(name));
    return out;
}

void check_method_args(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    std::optional<CallNodeParts> parts = call_node_parts(ctx.graph, call);
    if (!parts)
        return;
    check_missing_timeout(ctx, call, *parts);
    // The first test may have inferred and built modules: take the parts afresh.
    if (const std::optional<CallNodeParts> again = call_node_parts(ctx.graph, call))
        check_positional_only_keywords(ctx, call, *again);
}

} // namespace vexorin
