/*
 * Reports strip calls with repeated characters and f-strings without a replacement field, and
 * passes str.format calls on to the format checks. A call must infer to a single bound method
 * whose receiver is named str, bytes or unicode; the method name then picks the check. The
 * f-string hook needs no inference and reads only the tree. Both hooks take the module from the
 * context, and a value that can't be resolved ends the check without a report.
 */
#include "pycheckers/strings/checker.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pycheckers/common/call_values.h"
#include "pycheckers/common/code_points.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/strings/format.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

// The text of a str constant held as UTF-8, given as a constant or as a reference to
// a literal; other values have none.
const ConstText* utf8_str_of_value(const ModuleGraph& graph, const Value& v) {
    const ConstValue* c = nullptr;
    if (v.kind() == ValueKind::Const) {
        c = v.constant().get();
    } else if (v.kind() == ValueKind::NodeRef) {
        const Node& node = graph_node(graph, v.node());
        if (node.kind == NodeKind::Const)
            c = &node.as<nodes::Const>().value;
    }
    if (!c)
        return nullptr;
    const auto* s = std::get_if<ConstValue::Str>(&c->data);
    return s ? &s->utf8 : nullptr;
}

// Compares code points, since two different characters can share a UTF-8 byte. Sorting puts equal
// ones side by side, so the unique part is shorter exactly when one repeats: "abca" sorts to
// "aabc" and leaves 3 of 4. Empty text gives false.
bool repeats_a_character(std::string_view utf8) {
    std::u32string points = code_points_of(utf8);
    const std::size_t count = points.size();
    std::ranges::sort(points);
    return static_cast<std::size_t>(std::ranges::unique(points).begin() - points.begin()) != count;
}

// strip, lstrip and rstrip take a set of characters: one given twice suggests the
// caller meant a prefix or suffix.
void check_strip_argument(CheckerCtx& ctx, ModId m, NodeId call, GNode argument,
                          const std::string& receiver_name, const std::string& method) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, argument);
    if (!v)
        return;
    const ConstText* text = utf8_str_of_value(ctx.graph, *v);
    if (!text || !repeats_a_character(*text))
        return;
    report(ctx, msg::bad_str_strip_call, {m, call}, Where::Stored, {receiver_name, method});
}

} // namespace

void strings_check_str_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::optional<CallNodeParts> parts = call_node_parts(ctx.graph, {m, n});
    if (!parts)
        return;
    std::optional<Value> callee = infer_single_value_cached(ctx.graph, ctx.cache, parts->func);
    if (!callee || callee->kind() != ValueKind::BoundMethod || !callee->receiver())
        return;
    const Value receiver = *callee->receiver();
    std::optional<std::string> receiver_name = value_name(ctx.graph, receiver);
    if (!receiver_name ||
        (*receiver_name != "str" && *receiver_name != "bytes" && *receiver_name != "unicode"))
        return;
    std::optional<std::string> method = node_name_string(ctx.graph, callee->node());
    if (!method)
        return;
    // Comes before the test for arguments below, so a format call that passes none is checked too.
    if (*method == "format") {
        check_str_format_call(ctx, m, n, receiver);
        return;
    }
    // The test for arguments guards front(): a bare `strip()` passes no character set to look at.
    if ((*method == "strip" || *method == "lstrip" || *method == "rstrip") && !parts->args.empty())
        check_strip_argument(ctx, m, n, parts->args.front(), *receiver_name, *method);
}

void check_fstring_without_interpolation(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The format spec in `f"{x:>10}"` is itself a JoinedStr below a FormattedValue. It often has
    // no replacement field of its own, so it would be reported without this exit.
    std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (parent && node_kind(ctx.graph, *parent) == NodeKind::FormattedValue)
        return;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::JoinedStr)
        return;
    for (NodeId value : node.as<nodes::JoinedStr>().values)
        if (node_kind(ctx.graph, {m, value}) == NodeKind::FormattedValue)
            return;
    report(ctx, msg::f_string_without_interpolation, {m, n}, Where::Stored);
}

} // namespace vexorin
