/*
 * Finds adjacent string literals that Python joins into one constant, and u prefixes on str
 * constants. The tree no longer shows how a constant was written, so each check starts from a str
 * node and consults facts recorded elsewhere: the context's string-token map for concatenation,
 * the tree's set of u-prefixed constants for prefixes. The container hooks differ only in the
 * nodes they hand over and the word placed in the message; they share one loop.
 */
#include "pycheckers/strings/constants.h"

#include <algorithm>
#include <span>

#include "platform/small_vec.h"
#include "pyast/unicode.h"
#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/messages/msgtext.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// The str value of a constant as UTF-8; code points that are no Unicode scalar
// value (lone surrogates) are left out.
std::optional<std::string> const_str_text(const ConstValue& value) {
    if (const auto* s = std::get_if<ConstValue::Str>(&value.data))
        return s->utf8.str();
    const auto* cps = std::get_if<ConstValue::StrCodePoints>(&value.data);
    if (!cps)
        return std::nullopt;
    std::string out;
    for (std::uint32_t cp : cps->code_points)
        if (cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF))
            unicode::append_utf8(out, cp);
    return out;
}

// Accepts both stored forms of str, so text held as code points is checked like UTF-8 text, while
// bytes and numbers give null. The pointer leads into the node and is valid only as long as the
// node is.
const ConstValue* str_const_of(const Node& node) {
    if (node.kind != NodeKind::Const)
        return nullptr;
    const ConstValue& v = node.as<nodes::Const>().value;
    const ConstTag tag = v.tag();
    return tag == ConstTag::Str || tag == ConstTag::StrCodePoints ? &v : nullptr;
}

void implicit_concat_of_elements(CheckerCtx& ctx, ModId m, std::span<const NodeId> elements,
                                 std::string_view word) {
    SmallVec<GNode, 8> nodes; // inline for the usual few
    for (NodeId e : elements)
        nodes.push_back({m, e});
    add_implicit_concat_message(ctx, nodes, word);
}

} // namespace

void add_implicit_concat_message(CheckerCtx& ctx, std::span<const GNode> elements,
                                 std::string_view word) {
    for (GNode e : elements) {
        const Node& node = graph_node(ctx.graph, e);
        const ConstValue* value = str_const_of(node);
        if (!value)
            continue;
        // A negative column would become a huge unsigned number in the cast of the lookup below,
        // so such a node is passed over first.
        const NodePosition at = graph_position(ctx.graph, e);
        if (at.col_offset < 0)
            continue;
        const StringTokenFacts* facts =
            ctx.string_tokens.find(at.lineno, static_cast<std::uint32_t>(at.col_offset));
        // For `"ab" "cd"` the token at the node's position holds "ab" while the constant holds
        // "abcd", so it is reported. For `"ab" ""` both are "ab" and it is not. A second literal
        // on a later line is accepted.
        if (!facts || !facts->next_is_string || facts->next_string_line != at.lineno ||
            facts->value == const_str_text(*value))
            continue;
        report(ctx, msg::implicit_str_concat, at.lineno, 0, {word});
    }
}

void check_call_implicit_concat(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const nodes::Call& call = graph_node(ctx.graph, {m, n}).as<nodes::Call>();
    // Only `args` is handed over, so a literal given as a keyword argument's value is not looked
    // at here.
    implicit_concat_of_elements(ctx, m, call.args, "call");
}

void check_list_implicit_concat(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "list");
}

void check_tuple_implicit_concat(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "tuple");
}

void check_set_implicit_concat(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "set");
}

void check_assign_implicit_concat(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const NodeId value = graph_node(ctx.graph, {m, n}).as<nodes::Assign>().value;
    // The span covers a local variable, which is fine because the call is done with it before this
    // function returns.
    if (str_const_of(graph_node(ctx.graph, {m, value})))
        implicit_concat_of_elements(ctx, m, std::span<const NodeId>(&value, 1), "assignment");
}

void check_redundant_u_prefix(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    if (!str_const_of(node) || !tree.u_prefixed_consts().contains(n))
        return;
    // The literal pieces of an f-string are constants below a JoinedStr and are not reported on
    // their own.
    if (std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
        parent && graph_node(ctx.graph, *parent).kind == NodeKind::JoinedStr)
        return;
    const NodePosition at = tree.position(n);
    report_as_file_item(ctx, msg::redundant_u_string_prefix, at.lineno, at.col_offset);
}

} // namespace vexorin
