/*
 * Turns a container value into the list of its elements by switching on its kind. Literal nodes
 * give their child nodes, still to be inferred, and dict literals under a key or value view do the
 * same; the other forms give values already in hand. The item view is the one path that writes to
 * the graph: its pair tuples go into a memo there, so asking twice does not build two sets of
 * tuples.
 */
#include "pyinfer/protocols/iterable.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

std::vector<ValueOrNode> cloned(const ValueList& values) {
    std::vector<ValueOrNode> out;
    out.reserve(values.size());
    for (const Value& v : values)
        out.push_back(Definition::value(v));
    return out;
}

std::vector<ValueOrNode> literal_elements(const ModuleGraph& graph, GNode g) {
    std::vector<ValueOrNode> out;
    switch (node_kind(graph, g)) {
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Set: {
        const IdList& elts = graph_node(graph, g).as<nodes::Elts>().elts;
        out.reserve(elts.size());
        for (NodeId e : elts)
            out.push_back(Definition::node({g.m, e}));
        return out;
    }
    default:
        return out;
    }
}

// The keys (or values) of a view: a dict literal's nodes, or the pairs' values.
std::vector<ValueOrNode> view_side(const ModuleGraph& graph, const DictSource& source, bool keys) {
    std::vector<ValueOrNode> out;
    // Tag 0 marks a source that is still a tree node, and a node that is no dict literal gives an
    // empty list. Other tags are read through `entries`.
    if (source.tag == 0) {
        if (node_kind(graph, source.node) != NodeKind::Dict)
            return out;
        for (const nodes::DictItem& item : graph_node(graph, source.node).as<nodes::Dict>().items)
            out.push_back(Definition::node({source.node.m, keys ? item.key : item.value}));
        return out;
    }
    for (const auto& [k, v] : *source.entries)
        out.push_back(Definition::value(keys ? k : v));
    return out;
}

std::vector<ValueOrNode> item_tuples(ModuleGraph& graph, const Value& view) {
    const std::uint64_t identity = view.dict_source().serial();
    {
        // The block ends the read access before the same memo is opened for writing below.
        auto memo = graph.protocols.dict_items_memo.read();
        if (auto it = memo->find(identity); it != memo->end())
            return cloned(*it->second);
    }
    // The memo stores only the serial of the source, so a copy of the view is kept on the graph
    // beside it.
    graph.infer.retained_values.write()->push_back(view);
    auto tuples = make_rc<ValueList>();
    for (auto& [k, v] : dict_entry_pairs(graph, *view.dict_source())) {
        auto pair = make_rc<ValueList>();
        pair->push_back(std::move(k));
        pair->push_back(std::move(v));
        tuples->push_back(Value::sequence(SequenceKind::Tuple, std::move(pair)));
    }
    (*graph.protocols.dict_items_memo.write())[identity] = tuples;
    return cloned(*tuples);
}

} // namespace

std::vector<ValueOrNode> iterable_elements(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return literal_elements(graph, v.node());
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        return cloned(*v.elements());
    case ValueKind::DictKeys:
        return view_side(graph, *v.dict_source(), true);
    case ValueKind::DictValues:
        return view_side(graph, *v.dict_source(), false);
    case ValueKind::DictItems:
        return item_tuples(graph, v);
    default:
        return {};
    }
}

} // namespace vexorin
