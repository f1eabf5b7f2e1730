/*
 * Takes call sites and their values apart for the checkers. The functions for call parts, keywords
 * and constants read the tree directly, while keyword_from_unpacked_dict also infers each `**`
 * argument through the cache and then searches the dict literal it finds. Absent or unsuitable
 * nodes give an empty result or false instead of an error.
 */
#include "pycheckers/common/call_values.h"

#include <variant>

#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

std::optional<CallNodeParts> call_node_parts(const ModuleGraph& graph, GNode call) {
    const Node& node = node_lookup::graph_node(graph, call);
    if (node.kind != NodeKind::Call)
        return std::nullopt;
    const auto& c = node.as<nodes::Call>();
    CallNodeParts parts;
    // The tree stores bare node ids, so each is paired with the call's module to be usable outside
    // it.
    parts.func = {call.m, c.func};
    for (NodeId a : c.args)
        parts.args.push_back({call.m, a});
    for (NodeId k : c.keywords)
        parts.keywords.push_back({call.m, k});
    return parts;
}

// Accepts any node, so positional and keyword arguments can be passed through the same way.
// `key=v` gives the name and v, `**d` gives no name and d.
KeywordParts keyword_parts(const ModuleGraph& graph, GNode node) {
    const Node& n = node_lookup::graph_node(graph, node);
    if (n.kind != NodeKind::Keyword)
        return {std::nullopt, node};
    const auto& k = n.as<nodes::Keyword>();
    KeywordParts out{std::nullopt, {node.m, k.value}};
    if (k.arg)
        out.name = atom_sym(graph, node.m, *k.arg);
    return out;
}

bool value_is_instance(const ModuleGraph& graph, const Value& v, InstanceTest test) {
    const bool object = test == InstanceTest::Object;
    switch (v.kind()) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::Slice:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    // The two tests part here: a dict view counts for Object alone, and a generator or union type
    // for ProtocolSubject alone.
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return object;
    case ValueKind::Generator:
    case ValueKind::UnionType:
        return !object;
    // A tree node counts when it is a literal display. References to classes, functions and
    // modules are not, and give false.
    case ValueKind::NodeRef:
        return is_literal_value_node(graph, v.node()) ||
               (!object && node_lookup::node_kind(graph, v.node()) == NodeKind::Slice);
    default:
        return false;
    }
}

// Tests how the node is written; a variable that holds None gives false.
bool node_is_none_constant(const ModuleGraph& graph, GNode node) {
    const Node& n = node_lookup::graph_node(graph, node);
    return n.kind == NodeKind::Const &&
           std::holds_alternative<ConstValue::NoneT>(n.as<nodes::Const>().value.data);
}

namespace {

// The value of the item keyed by `name` in a dict literal.
std::optional<GNode> dict_literal_item(const ModuleGraph& graph, GNode dict,
                                       std::string_view name) {
    for (const nodes::DictItem& item :
         node_lookup::graph_node(graph, dict).as<nodes::Dict>().items) {
        // Keys that are not string constants are passed over, so `{1: a, "k": b}` searched for "k"
        // yields b.
        const Node& key = node_lookup::graph_node(graph, {dict.m, item.key});
        if (key.kind != NodeKind::Const)
            continue;
        const auto* text = std::get_if<ConstValue::Str>(&key.as<nodes::Const>().value.data);
        if (text && text->utf8 == name)
            return GNode{dict.m, item.value};
    }
    return std::nullopt;
}

} // namespace

// Named keywords are skipped, so the caller must look for `name=` itself. For `f(**{"timeout":
// 3})` and "timeout" the result is the node of 3. That node belongs to the module holding the dict
// literal, which need not be the call's module.
std::optional<GNode> keyword_from_unpacked_dict(CheckerCtx& ctx, std::span<const GNode> keywords,
                                                std::string_view name) {
    for (GNode k : keywords) {
        const Node& node = node_lookup::graph_node(ctx.graph, k);
        if (node.kind != NodeKind::Keyword || node.as<nodes::Keyword>().arg)
            continue;
        const GNode value{k.m, node.as<nodes::Keyword>().value};
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, value);
        // An argument that cannot be inferred to a dict literal does not end the search; a later
        // `**` argument may still hold the key.
        if (!v || v->kind() != ValueKind::NodeRef ||
            node_lookup::graph_node(ctx.graph, v->node()).kind != NodeKind::Dict)
            continue;
        if (std::optional<GNode> found = dict_literal_item(ctx.graph, v->node(), name))
            return found;
    }
    return std::nullopt;
}

} // namespace vexorin
