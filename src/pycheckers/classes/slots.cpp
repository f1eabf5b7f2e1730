/*
 * Reads what a class assigns to __slots__ and turns it into slot names or into a verdict on
 * whether the slots are usable. class_slots_values infers each definition in the class body,
 * slots_entries splits one such value into its elements, and value_slot_names keeps the elements
 * that are strings. class_slot_names runs these three in turn and skips values without entries,
 * while class_has_valid_slots uses the first two and gives up at the first value that fails. An
 * absent result means nothing could be read, which callers must tell apart from an empty list of
 * entries.
 */
#include "pycheckers/classes/slots.h"

#include <variant>

#include "pycheckers/classes/helpers.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

// None means the element is not written as a constant; value_slot_names then infers it, provided
// the entry carries a node.
std::optional<ConstValue> slot_entry_constant(const ModuleGraph& graph, const SlotEntry& entry) {
    std::optional<GNode> node = entry.node;
    if (!node && entry.value && entry.value->kind() == ValueKind::NodeRef)
        node = entry.value->node();
    if (node) {
        const Node& at = graph_node(graph, *node);
        if (at.kind == K::Const)
            return at.as<nodes::Const>().value;
        return std::nullopt;
    }
    if (entry.value && entry.value->kind() == ValueKind::Const)
        return *entry.value->constant();
    return std::nullopt;
}

// The pointer leads into c, so the caller must keep that optional alive while reading the text. An
// empty optional, a number or a string held as code points gives null.
const ConstText* utf8_str(const std::optional<ConstValue>& c) {
    if (!c)
        return nullptr;
    const auto* s = std::get_if<ConstValue::Str>(&c->data);
    return s ? &s->utf8 : nullptr;
}

bool is_comprehension_ref(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, v.node());
    return k == K::ListComp || k == K::SetComp || k == K::DictComp || k == K::GeneratorExp;
}

} // namespace

bool class_defines_slots(ModuleGraph& graph, GNode cls) {
    return has_local_name_definitions(graph, cls, intern_name(graph, "__slots__"));
}

std::optional<ValueList> class_slots_values(ModuleGraph& graph, GNode cls) {
    const std::vector<GNode> defs =
        local_name_definitions(graph, cls, intern_name(graph, "__slots__"));
    if (defs.empty())
        return std::nullopt;
    ValueList out;
    // Each definition is inferred with a context of its own and the values are joined in
    // definition order, so a class that assigns __slots__ twice yields the values of both.
    for (GNode d : defs) {
        InferredValues values = infer_all_values(graph, d, new_inference_context(graph));
        for (Value& v : values.values)
            out.push_back(std::move(v));
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::vector<SlotEntry>> slots_entries(const ModuleGraph& graph, const Value& v) {
    std::vector<SlotEntry> out;
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const Node& node = graph_node(graph, v.node());
        if (node.kind == K::List || node.kind == K::Tuple || node.kind == K::Set) {
            for (NodeId e : node.as<nodes::Elts>().elts)
                out.push_back({GNode{v.node().m, e}, std::nullopt});
            return out;
        }
        if (node.kind == K::Dict) {
            // Iterating a dict in Python gives its keys, so {"a": "doc"} declares the slot a and
            // the item values are left out.
            for (const nodes::DictItem& item : node.as<nodes::Dict>().items)
                out.push_back({GNode{v.node().m, item.key}, std::nullopt});
            return out;
        }
        return std::nullopt;
    }
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        for (const Value& e : *v.elements())
            out.push_back({std::nullopt, e});
        return out;
    case ValueKind::Dict:
        for (const auto& [key, value] : *v.entries())
            out.push_back({std::nullopt, key});
        return out;
    default:
        return std::nullopt;
    }
}

std::vector<std::string> value_slot_names(ModuleGraph& graph, CheckerCache& cache,
                                          const std::vector<SlotEntry>& entries) {
    std::vector<std::string> out;
    for (const SlotEntry& entry : entries) {
        const std::optional<ConstValue> c = slot_entry_constant(graph, entry);
        if (const ConstText* s = utf8_str(c)) {
            out.push_back(s->str());
        } else if (!c && entry.node) {
            // Reached for an element that is no literal, such as a name bound to a string. A
            // literal of another type, say 3, was already read as a constant and is dropped
            // without inference.
            std::optional<Value> v = infer_single_value_cached(graph, cache, *entry.node);
            // The constant is held here: the text read from it must outlive the test.
            const std::optional<ConstValue> inferred = v ? value_const(graph, *v) : std::nullopt;
            if (const ConstText* s2 = utf8_str(inferred))
                out.push_back(s2->str());
        }
    }
    return out;
}

std::vector<std::string> class_slot_names(ModuleGraph& graph, CheckerCache& cache, GNode cls) {
    std::vector<std::string> out;
    const std::optional<ValueList> values = class_slots_values(graph, cls);
    if (!values)
        return out;
    for (const Value& v : *values) {
        const std::optional<std::vector<SlotEntry>> entries = slots_entries(graph, v);
        if (!entries)
            continue;
        std::vector<std::string> names = value_slot_names(graph, cache, *entries);
        out.insert(out.end(), names.begin(), names.end());
    }
    return out;
}

bool class_has_valid_slots(ModuleGraph& graph, CheckerCache& cache, GNode cls) {
    if (!class_defines_slots(graph, cls))
        return false;
    const std::optional<ValueList> values = class_slots_values(graph, cls);
    if (!values)
        return false;
    for (const Value& v : *values) {
        if (v.is_uninferable())
            return false;
        if (!is_comprehension_ref(graph, v) &&
            !value_supports_protocol(graph, cache, v, ProtocolKind::Iteration))
            return false;
        // A constant such as "ab" can be iterated in Python but is turned down here, as is a value
        // whose elements cannot be listed. An empty tuple passes, because slots_entries gives it
        // an empty list and not none.
        if (value_const(graph, v) || !slots_entries(graph, v))
            return false;
    }
    return true;
}

} // namespace vexorin
