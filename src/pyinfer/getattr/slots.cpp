/*
 * Works out the slot names of a class from the `__slots__` of each class in its resolution order.
 * `class_slots` walks that order and infers each declaration, with `collect_slot_names` as the
 * callback that fills a `SlotCollector`. The names are joined into one sorted list. A single class
 * with open slots, `object` aside, leaves the whole result open. Results are kept per class in
 * `slots_memo`, including the open and failed ones.
 */
#include "pyinfer/getattr/slots.h"

#include <algorithm>
#include <cstdio>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

void trace_class(const ModuleGraph& g, std::string_view tag, GNode cls) {
    // Checked first, so that the qualified name is not built when tracing is off.
    if (!trace_infer_enabled())
        return;
    std::string line(tag);
    line += node_qualified_name(g, cls);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

ClassSlots remember(ModuleGraph& g, GNode cls, ClassSlots slots) {
    g.class_model.slots_memo.write()->insert_or_assign(cls, slots);
    return slots;
}

// Whether the class's own body binds `__slots__`.
bool declares_slots(ModuleGraph& g, GNode cls, SymId slots_sym) {
    // The scope table is keyed by node id, so the class's own id finds its body. An inherited
    // `__slots__` is not seen here, which is why `class_slots` asks each ancestor in turn.
    Rc<GraphModule> mod = module_by_id(g, cls.m);
    auto scopes = mod->scope_locals.read();
    auto body = scopes->find(cls.n);
    return body && body->contains(slots_sym);
}

// The slots one class declares: none when they are left open.
std::optional<std::vector<std::string>> own_slots(ModuleGraph& g, GNode cls, SymId slots_sym) {
    if (!declares_slots(g, cls, slots_sym))
        return std::nullopt;
    SlotCollector collector;
    infer_class_attribute(g, cls.m, cls.n, slots_sym, ContextRef(), true,
                          [&](Value v) { return collect_slot_names(g, collector, v); });
    // An empty container outweighs names found earlier: if `__slots__` may be `("a",)` and then
    // `()`, the result is the empty list, not ["a"].
    if (collector.empty)
        return std::vector<std::string>{};
    if (collector.found)
        return std::move(collector.names);
    // `__slots__` is bound but gave no usable name, which counts as open, just like a class
    // without the declaration.
    return std::nullopt;
}

// A non-empty UTF-8 str counts as a slot name; everything else is skipped.
void take_slot_name(ModuleGraph& g, SlotCollector& into, const Value& v) {
    auto c = value_constant(g, v);
    if (!c)
        return;
    if (const auto* s = std::get_if<ConstValue::Str>(&c->data); s && !s->utf8.empty()) {
        into.found = true;
        into.names.push_back(s->utf8.str());
    }
}

using SlotElement = std::variant<GNode, Value>;

// The elements of a `__slots__` container; none when the value is no container.
std::optional<std::vector<SlotElement>> slot_elements(const ModuleGraph& g, const Value& v) {
    // Literal nodes yield element nodes that still have to be inferred, while inferred containers
    // yield finished values. For a dict the keys are the names, so `{"a": 1}` gives "a".
    std::vector<SlotElement> out;
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const Node& node = graph_node(g, v.node());
        if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple ||
            node.kind == NodeKind::Set) {
            for (NodeId e : node.as<nodes::Elts>().elts)
                out.emplace_back(GNode{v.node().m, e});
            return out;
        }
        if (node.kind == NodeKind::Dict) {
            for (GNode k : dict_key_items(node.as<nodes::Dict>().items, v.node().m))
                out.emplace_back(k);
            return out;
        }
        return std::nullopt;
    }
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        for (const Value& e : *v.elements())
            out.emplace_back(e);
        return out;
    case ValueKind::Dict:
        for (const auto& [key, value] : *v.entries())
            out.emplace_back(key);
        return out;
    default:
        return std::nullopt;
    }
}

// Either method is enough, and both are looked up on the class too, so an inherited one counts.
bool iterable(ModuleGraph& g, const Value& v) {
    for (std::string_view name : {"__iter__", "__getitem__"})
        if (special_attribute(g, v, intern_name(g, name), ContextRef(), true).found())
            return true;
    return false;
}

} // namespace

std::vector<GNode> dict_key_items(const std::vector<nodes::DictItem>& items, ModId m) {
    std::vector<GNode> out;
    out.reserve(items.size());
    for (const auto& item : items)
        out.push_back(GNode{m, item.key});
    return out;
}

// Called once for each value `__slots__` may have. `Go` asks for the next value; only an empty
// container stops the inference. Values of an unsuitable kind are skipped without an error.
Flow collect_slot_names(ModuleGraph& g, SlotCollector& into, const Value& v) {
    if (!class_of_value(g, v) || !iterable(g, v))
        return Flow::Go;
    // A constant is taken whole before elements are considered: `__slots__ = "ab"` declares the
    // one slot "ab", not "a" and "b".
    if (value_constant(g, v)) {
        take_slot_name(g, into, v);
        return Flow::Go;
    }
    auto elements = slot_elements(g, v);
    if (!elements)
        return Flow::Go;
    if (elements->empty()) {
        into.empty = true;
        return Flow::Stop;
    }
    for (const SlotElement& e : *elements) {
        if (const auto* node = std::get_if<GNode>(&e)) {
            // An element can infer to several values, and each non-empty str among them becomes a
            // name. Each element starts with a fresh context.
            for (const Value& inferred :
                 infer_all_values(g, *node, new_inference_context(g)).values)
                take_slot_name(g, into, inferred);
        } else {
            take_slot_name(g, into, std::get<Value>(e));
        }
    }
    return Flow::Go;
}

// Compares addresses with the well-known builtins, so a subclass or a class of the same name does
// not match.
bool is_synthetic_callable_type(const ModuleGraph& g, GNode cls) {
    Rc<const WellKnownBuiltins> wk = well_known_builtins(g);
    for (WellKnown w : {WellKnown::Function, WellKnown::BuiltinFunctionOrMethod, WellKnown::Method,
                        WellKnown::Module})
        if ((*wk)[w] == cls)
            return true;
    return false;
}

ClassSlots class_slots(ModuleGraph& g, GNode cls) {
    {
        // The block ends the read access before the work below, which finishes by writing to the
        // same memo in `remember`.
        auto memo = g.class_model.slots_memo.read();
        if (auto it = memo->find(cls); it != memo->end())
            return it->second;
    }
    trace_class(g, "ALLSLOTS ", cls);
    const SharedMroResult mro = compute_shared_mro(g, cls, ContextRef(), 0);
    // The true flag marks a class without a resolution order, which sets it apart from a class
    // whose slots are merely open.
    if (!std::holds_alternative<Rc<const ClassOrder>>(mro))
        return remember(g, cls, ClassSlots{true, std::nullopt});
    const SymId slots_sym = intern_name(g, "__slots__");
    bool open = false;
    std::vector<std::string> total;
    for (GNode k : *std::get<Rc<const ClassOrder>>(mro)) {
        // `object` must not take part: counted as a class without `__slots__`, it would leave
        // every result open.
        if (node_qualified_name(g, k) == "builtins.object")
            continue;
        trace_class(g, "SLOTSOF ", k);
        auto slots = own_slots(g, k, slots_sym);
        if (!slots)
            open = true;
        else
            total.insert(total.end(), slots->begin(), slots->end());
    }
    if (open)
        return remember(g, cls, ClassSlots{false, std::nullopt});
    // `unique` drops only neighbouring repeats, so the sort has to come first: ["b", "a"] from one
    // class and ["a"] from its base become ["a", "b"].
    std::sort(total.begin(), total.end());
    total.erase(std::unique(total.begin(), total.end()), total.end());
    return remember(g, cls,
                    ClassSlots{false, make_rc<const std::vector<std::string>>(std::move(total))});
}

} // namespace vexorin
