/*
 * Folds a str.format call into its resulting text when the template and all arguments are known
 * constants. The receiver gives the template, each argument is reduced to one constant, and
 * eval_str_format does the formatting. Two kinds of failure are kept apart: nullopt means the node
 * is not a method-style call at all, while an unknown part of a real one answers Uninferable.
 */
#include "pyinfer/brains/str_format.h"

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/str_format.h"

namespace vexorin {

namespace {

// Accepts an absent constant, so callers can pass a lookup result straight in; other constant
// types, such as bytes or int, give nullopt.
std::optional<std::string> utf8_text_of(const std::optional<ConstValue>& c) {
    if (const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr)
        return s->utf8.str();
    return std::nullopt;
}

// The template of the receiver: a str literal, or a name with one str value.
std::optional<std::string> template_of(ModuleGraph& graph, GNode receiver) {
    const Node& node = graph_node(graph, receiver);
    if (node.kind == NodeKind::Const)
        return utf8_text_of(node.as<nodes::Const>().value);
    // Other receivers, such as a call or a concatenation, are not inferred and end up as
    // Uninferable in the caller.
    if (node.kind != NodeKind::Name)
        return std::nullopt;
    std::optional<Value> only = infer_only_value(graph, receiver, new_inference_context(graph));
    if (!only)
        return std::nullopt;
    return utf8_text_of(value_constant(graph, *only));
}

// An argument given as a node must infer to a single value, under its own clone of the context;
// one that already is a value is used directly. Either way it must reduce to a constant.
std::optional<ConstValue> argument_constant(ModuleGraph& graph, const Definition& e,
                                            const ContextRef& ctx) {
    std::optional<Value> v;
    if (const GNode* g = e.as_node())
        v = infer_only_value(graph, *g, clone_inference_context(ctx));
    else
        v = *e.as_value();
    if (!v)
        return std::nullopt;
    return value_constant(graph, *v);
}

} // namespace

std::optional<InferredValues> brain_str_format(ModuleGraph& graph, GNode call,
                                               const ContextRef& ctx) {
    const Node& node = graph_node(graph, call);
    if (node.kind != NodeKind::Call)
        return std::nullopt;
    const GNode func{call.m, node.as<nodes::Call>().func};
    if (node_kind(graph, func) != NodeKind::Attribute)
        return std::nullopt;
    std::optional<std::string> tmpl =
        template_of(graph, {call.m, graph_node(graph, func).as<nodes::Attribute>().value});
    if (!tmpl)
        return uninferable_result();
    CallArguments a = inferred_call_arguments(graph, call.m, call.n, ctx);
    std::vector<ConstValue> positional;
    // One unknown argument spoils the whole text, so the loop leaves at the first.
    for (const Definition& e : inferable_positional_arguments(a)) {
        std::optional<ConstValue> c = argument_constant(graph, e, ctx);
        if (!c)
            return uninferable_result();
        positional.push_back(std::move(*c));
    }
    std::vector<StrFormatKeyword> keywords;
    for (const auto& [name, e] : inferable_keyword_arguments(a)) {
        std::optional<ConstValue> c = argument_constant(graph, e, ctx);
        if (!c)
            return uninferable_result();
        keywords.push_back({name_text(graph, name), std::move(*c)});
    }
    // For "{} {x}".format(1, x=2) the inputs are the template, [1] and x=2, and the text is "1 2".
    // If the evaluator gives no text, the answer is Uninferable.
    std::optional<std::string> text = eval_str_format(*tmpl, positional, keywords);
    if (!text)
        return uninferable_result();
    return single_value_result(
        Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(*text)))));
}

} // namespace vexorin
