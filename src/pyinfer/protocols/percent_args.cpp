/*
 * Evaluates a str template with % when its right operand can be reduced to constants.
 * argument_shape sorts the operand into a single constant, a tuple or a mapping, inferring the
 * children of literal nodes and reading values in hand directly; the formatter then works on that
 * shape alone. It is all or nothing: one part without a constant makes the whole result
 * Uninferable.
 */
#include "pyinfer/protocols/percent_args.h"

#include <optional>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/percent_format.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

// The constant of the node's one value under a fresh copy of the context.
std::optional<ConstValue> single_constant(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    // The copied context keeps the inference of one key, value or element from changing the
    // context used for the next.
    std::optional<Value> only = infer_only_value(graph, node, clone_inference_context(ctx));
    if (!only)
        return std::nullopt;
    return value_constant(graph, *only);
}

std::optional<PercentArgs> dict_node_args(ModuleGraph& graph, GNode g, const ContextRef& ctx) {
    PercentMapping mapping;
    // The items are copied, because inferring them in the loop must not depend on a reference into
    // the tree.
    const std::vector<nodes::DictItem> items = graph_node(graph, g).as<nodes::Dict>().items;
    for (const nodes::DictItem& item : items) {
        std::optional<ConstValue> k = single_constant(graph, {g.m, item.key}, ctx);
        if (!k)
            return std::nullopt;
        std::optional<ConstValue> v = single_constant(graph, {g.m, item.value}, ctx);
        if (!v)
            return std::nullopt;
        insert_mapping_entry(mapping, std::move(*k), std::move(*v));
    }
    return mapping;
}

std::optional<PercentArgs> tuple_node_args(ModuleGraph& graph, GNode g, const ContextRef& ctx) {
    const NodeList elts = graph_node(graph, g).as<nodes::Elts>().elts;
    std::vector<std::optional<Value>> results;
    results.reserve(elts.size());
    // All elements are inferred before any result is examined, so one without a constant does not
    // keep later ones from being inferred.
    for (NodeId e : elts)
        results.push_back(infer_only_value(graph, {g.m, e}, clone_inference_context(ctx)));
    PercentTuple tuple;
    for (const std::optional<Value>& r : results) {
        std::optional<ConstValue> c = r ? value_constant(graph, *r) : std::nullopt;
        if (!c)
            return std::nullopt;
        tuple.items.push_back(std::move(*c));
    }
    return tuple;
}

std::optional<PercentArgs> argument_shape(ModuleGraph& graph, const Value& args,
                                          const ContextRef& ctx) {
    switch (args.kind()) {
    case ValueKind::NodeRef:
        // A Dict node becomes a mapping, a Const node a single argument and a Tuple node one
        // argument per element: 3 gives one single, (1, 2) a tuple of two items. A list or another
        // expression is not evaluated.
        switch (node_kind(graph, args.node())) {
        case NodeKind::Dict:
            return dict_node_args(graph, args.node(), ctx);
        case NodeKind::Const:
            return PercentSingle{graph_node(graph, args.node()).as<nodes::Const>().value};
        case NodeKind::Tuple:
            return tuple_node_args(graph, args.node(), ctx);
        default:
            return std::nullopt;
        }
    case ValueKind::Const:
        return PercentSingle{*args.constant()};
    case ValueKind::SequenceValue: {
        // Only a tuple spreads over several arguments; list values are refused just as list nodes
        // are. An empty tuple still gives a shape, one with no items.
        if (args.sequence_kind() != SequenceKind::Tuple)
            return std::nullopt;
        PercentTuple tuple;
        for (const Value& e : *args.elements())
            if (e.is_uninferable())
                return std::nullopt;
        for (const Value& e : *args.elements()) {
            std::optional<ConstValue> c = value_constant(graph, e);
            if (!c)
                return std::nullopt;
            tuple.items.push_back(std::move(*c));
        }
        return tuple;
    }
    case ValueKind::Dict: {
        PercentMapping mapping;
        for (const auto& [k, v] : *args.entries()) {
            std::optional<ConstValue> kc = value_constant(graph, k);
            std::optional<ConstValue> vc = value_constant(graph, v);
            // A key or value without a constant rejects the mapping, even if the template would
            // not use that entry.
            if (!kc || !vc)
                return std::nullopt;
            insert_mapping_entry(mapping, std::move(*kc), std::move(*vc));
        }
        return mapping;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

ValueList percent_format_constant(ModuleGraph& graph, std::string_view tmpl, const Value& args,
                                  const ContextRef& ctx) {
    ValueList out;
    std::optional<PercentArgs> shape = argument_shape(graph, args, ctx);
    // The formatter can also decline, and then the result is Uninferable, the same as for an
    // operand without a shape.
    std::optional<std::string> text = shape ? percent_format_text(tmpl, *shape) : std::nullopt;
    if (text)
        out.push_back(Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(*text)))));
    else
        out.push_back(Value::uninferable());
    return out;
}

} // namespace vexorin
