/*
 * Works out what a target gets when a value is unpacked in an assignment or a `for` loop. Nested
 * targets are reached by a path of indexes, one per level, and the recursion takes the front index
 * and passes on the rest. `values_along_path` follows such a path through one item,
 * `loop_target_values` applies it to the elements of an iterable, and `starred_target_values`
 * builds the list a starred target collects. Results are Definitions, each either a node still to
 * be inferred or a finished value. `unpacking_elements` supplies the elements, while most single
 * positions are read through `subscript_protocol`.
 */
#include "pyinfer/protocols/unpack.h"

#include <algorithm>
#include <deque>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/subtree_walk.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/protocols/subscript.h"

namespace vexorin {

namespace {

Value const_index(std::uint32_t index) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(index)));
}

// What value[index] is: a value, a node to infer, or a failure.
using SubscriptAnswer = std::variant<Value, GNode, InferenceErrorKind>;

// value[index] through the subscript protocol.
SubscriptAnswer subscript_answer(ModuleGraph& graph, const Value& v, const Value& key,
                                 const ContextRef& ctx) {
    SubscriptResult r = subscript_protocol(graph, v, key, ctx);
    switch (r.form) {
    case SubscriptResult::Form::Value:
        return std::move(r.value);
    case SubscriptResult::Form::Node:
        return r.node;
    default:
        return r.error;
    }
}

// A reference to a node becomes a node definition, so that `values_along_path` infers it before
// indexing into it instead of treating it as a finished value.
Definition as_definition(Value v) {
    if (v.kind() == ValueKind::NodeRef)
        return Definition::node(v.node());
    return Definition::value(std::move(v));
}

// The answer must not be a failure: `std::get<Value>` throws on an InferenceErrorKind, so callers
// filter those out first.
Definition answer_definition(SubscriptAnswer answer) {
    if (const GNode* g = std::get_if<GNode>(&answer))
        return Definition::node(*g);
    return as_definition(std::move(std::get<Value>(answer)));
}

Value list_value(ValueList elements) {
    return Value::sequence(SequenceKind::List, make_rc<ValueList>(std::move(elements)));
}

// A successful answer whose value is unknown, as opposed to returning an InferenceErrorKind, which
// reports that the lookup failed.
AssignedValues one_uninferable() {
    return Definitions{Definition::value(Value::uninferable())};
}

ValueList node_refs(ModId m, std::span<const NodeId> ids) {
    ValueList out;
    out.reserve(ids.size());
    for (NodeId id : ids)
        out.push_back(Value::node_ref({m, id}));
    return out;
}

// The elements are references that have not been inferred, so a starred entry in a literal still
// counts as one element: `[1, *x]` gives two. A dict gives its keys, as iterating over it does.
std::optional<ValueList> node_elements(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    switch (node.kind) {
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Set:
        return node_refs(g.m, node.as<nodes::Elts>().elts);
    case NodeKind::Dict: {
        ValueList out;
        for (const nodes::DictItem& item : node.as<nodes::Dict>().items)
            out.push_back(Value::node_ref({g.m, item.key}));
        return out;
    }
    case NodeKind::Const:
        return const_element_values(node.as<nodes::Const>().value);
    default:
        return std::nullopt;
    }
}

// The loop elements of one value of the iterable: lists and tuples only.
void append_loop_elements(const ModuleGraph& graph, const Value& v, Definitions& out) {
    if (v.kind() == ValueKind::SequenceValue) {
        if (v.sequence_kind() == SequenceKind::Set)
            return;
        for (const Value& e : *v.elements())
            out.push_back(as_definition(e));
        return;
    }
    // Values of other kinds add nothing. If no value of the iterable adds an element,
    // `loop_target_values` finds its list empty and answers Inference.
    if (v.kind() != ValueKind::NodeRef)
        return;
    const Node& node = graph_node(graph, v.node());
    if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple)
        for (NodeId e : node.as<nodes::Elts>().elts)
            out.push_back(Definition::node({v.node().m, e}));
}

// True for constants and bare names, which show no inner elements of their own. `unpack_starred`
// then takes the position from the value that holds the element.
bool element_stands_alone(const ModuleGraph& graph, const Value& e) {
    if (e.kind() == ValueKind::Const)
        return true;
    if (e.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, e.node());
    return k == NodeKind::Const || k == NodeKind::Name;
}

// Failures of these kinds end the walk without being recorded, so `values_along_path` can still
// answer Done with what was gathered before.
bool ends_silently(InferenceErrorKind k) {
    return k == InferenceErrorKind::NimbrelType || k == InferenceErrorKind::NimbrelIndex ||
           k == InferenceErrorKind::NimbrelValue;
}

// One value on an assignment path: its element at `index`, then the rest.
struct IndexValueAlongPath {
    ModuleGraph& graph;
    std::uint32_t index;
    const ContextRef& ctx;
    // The indexes below this level; when empty, the item found here is a final result.
    std::span<const std::uint32_t> rest;
    // Shared by all levels of the recursion, which append to the same list.
    Definitions& out;
    // Carries the failure out to `values_along_path`, since the Flow returned to the inference can
    // only say go on or stop.
    std::optional<InferenceErrorKind>& error;

    // No result means either a silent end or a failure; only `error` tells them apart.
    std::optional<Definition> indexed(const Value& v) {
        // Dicts are answered before the subscript protocol because unpacking walks the keys,
        // whereas a subscript would look the number up as a key. For `a, b = {"x": 1, "y": 2}`,
        // index 1 gives "y".
        if (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::Dict) {
            const auto& items = graph_node(graph, v.node()).as<nodes::Dict>().items;
            if (index >= items.size())
                return std::nullopt;
            return Definition::node({v.node().m, items[index].key});
        }
        if (v.kind() == ValueKind::Dict) {
            const DictEntries& entries = *v.entries();
            if (index >= entries.size())
                return std::nullopt;
            return as_definition(entries[index].first);
        }
        SubscriptAnswer answer = subscript_answer(graph, v, const_index(index), ctx);
        if (const auto* k = std::get_if<InferenceErrorKind>(&answer)) {
            if (!ends_silently(*k))
                error = *k;
            return std::nullopt;
        }
        return answer_definition(std::move(answer));
    }

    Flow operator()(Value v) {
        std::optional<Definition> item = indexed(v);
        if (!item)
            return Flow::Stop;
        // An unknown item ends the walk at this level and is not added to `out`.
        if (const Value* value = item->as_value(); value && value->is_uninferable())
            return Flow::Stop;
        if (rest.empty()) {
            out.push_back(std::move(*item));
            return Flow::Go;
        }
        // For `c` in `a, (b, c) = 1, (2, 3)` the path is 1, 1: this level finds `(2, 3)`, and the
        // nested call takes index 1 of it, which is 3.
        InferOutcome o = values_along_path(graph, *item, rest, ctx, out);
        if (o == InferOutcome::Done)
            return Flow::Go;
        // Inference and NameError from a deeper level stop the walk but are not passed on; other
        // kinds are.
        if (is_raised(o) && raised_kind(o) != InferenceErrorKind::Inference &&
            raised_kind(o) != InferenceErrorKind::NameError)
            error = raised_kind(o);
        return Flow::Stop;
    }
};

// The statement above the `Starred` node, or none past the root.
std::optional<GNode> starred_statement(const ModuleGraph& graph, GNode starred) {
    ParentClimb climb(graph, starred);
    for (std::optional<GNode> at = starred; at; at = climb.parent(*at))
        if (node_is_statement(graph, *at))
            return at;
    return std::nullopt;
}

// Counts at every depth below `root`, not just among the direct elements.
std::size_t starred_count(const Tree& tree, NodeId root) {
    std::size_t count = 0;
    walk_subtree(tree, root, [&](NodeId id) {
        if (tree.node(id).kind == NodeKind::Starred)
            ++count;
        return WalkStep::Descend;
    });
    return count;
}

// `a, *rest = value`: the elements left between the plain targets before and
// after the starred one.
AssignedValues starred_in_assign(ModuleGraph& graph, GNode statement, const ContextRef& ctx) {
    Rc<GraphModule> module = module_by_id(graph, statement.m);
    const auto& assign = module->tree.node(statement.n).as<nodes::Assign>();
    if (assign.targets.empty())
        return InferenceErrorKind::Inference;
    const Node& lhs = module->tree.node(assign.targets.front());
    if (lhs.kind != NodeKind::List && lhs.kind != NodeKind::Tuple)
        return one_uninferable();
    if (starred_count(module->tree, assign.targets.front()) > 1)
        return InferenceErrorKind::Inference;
    // Only `targets` and `value` are used from here on, because `assign` and `lhs` refer into the
    // tree of the module whose handle is released below.
    const NodeList targets = lhs.as<nodes::Elts>().elts;
    const NodeId value = assign.value;
    module.reset();
    FirstValue first = infer_first_value(graph, {statement.m, value}, ctx);
    if (!first.value)
        return one_uninferable();
    std::optional<ValueList> elements = unpacking_elements(graph, *first.value);
    if (!elements)
        return one_uninferable();
    std::deque<Value> queue(elements->begin(), elements->end());
    const auto is_starred = [&](NodeId id) {
        return node_kind(graph, {statement.m, id}) == NodeKind::Starred;
    };
    // Plain targets before the star take from the front of the queue, those after it from the
    // back, and the star keeps the rest. With `a, *b, c = 1, 2, 3, 4`, `a` removes 1, `c` removes
    // 4, and `b` gets `[2, 3]`. Too few values give Uninferable, while an empty remainder is a
    // valid empty list.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (!is_starred(targets[k])) {
            if (queue.empty())
                return one_uninferable();
            queue.pop_front();
            continue;
        }
        // Runs from the last target down to the star at `k`, so it always returns: either at the
        // star or when the queue runs out.
        for (std::size_t j = targets.size(); j-- > k;) {
            if (is_starred(targets[j]))
                return Definitions{
                    Definition::value(list_value(ValueList(queue.begin(), queue.end())))};
            if (queue.empty())
                return one_uninferable();
            queue.pop_back();
        }
    }
    // Reached when no direct target is starred, as when the star sits inside a nested tuple.
    return one_uninferable();
}

// `for a, *rest in iterable`: the slice of the first element the starred name
// covers.  The stop of the last level is the tuple's length less the index, not
// the count of targets after the starred one.
AssignedValues starred_in_for(ModuleGraph& graph, GNode statement, GNode starred,
                              const ContextRef& ctx) {
    const auto& loop = graph_node(graph, statement).as<nodes::For>();
    const GNode target{statement.m, loop.target};
    FirstValue first = infer_first_value(graph, {statement.m, loop.iter}, ctx);
    if (!first.value)
        return one_uninferable();
    std::optional<ValueList> elements = unpacking_elements(graph, *first.value);
    if (!elements)
        return one_uninferable();
    if (node_kind(graph, target) != NodeKind::Tuple)
        return InferenceErrorKind::Inference;
    std::vector<StarredLookup> lookups;
    starred_lookups(graph, starred, target, lookups);
    if (lookups.empty())
        return InferenceErrorKind::Inference;
    if (elements->empty())
        return one_uninferable();
    Value current = elements->front();
    // Stays empty when a level below breaks off, in which case the answer is an empty list and not
    // Uninferable.
    ValueList found;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        std::optional<ValueList> parts = unpacking_elements(graph, current);
        if (!parts)
            break;
        const auto [index, length] = lookups[i];
        // Levels before the last only step inwards. For `a, (b, *c)` over the element `(1, (2, 3,
        // 4))`, the first lookup moves to `(2, 3, 4)` and the second slices it from index 1,
        // giving `[3, 4]`.
        if (i + 1 < lookups.size()) {
            if (index >= parts->size())
                break;
            current = (*parts)[index];
            found.clear();
            continue;
        }
        const std::size_t stop = index + 1 == length
                                     ? parts->size()
                                     : std::min<std::size_t>(length - index, parts->size());
        // Keeps `begin() + index` inside the list. With `a, b, *c` and an element of one part,
        // index 2 is past the end and the result stays empty.
        if (index > parts->size())
            break;
        if (stop > index)
            found.assign(parts->begin() + index, parts->begin() + stop);
    }
    return Definitions{Definition::value(list_value(std::move(found)))};
}

// None when the star is not on a plain name, as in `*obj.attr`.
std::optional<SymId> starred_name(const ModuleGraph& graph, GNode starred) {
    const GNode value{starred.m, graph_node(graph, starred).as<nodes::Starred>().value};
    const Node& node = graph_node(graph, value);
    if (node.kind != NodeKind::Name && node.kind != NodeKind::AssignName)
        return std::nullopt;
    return atom_sym(graph, value.m, node.as<nodes::Name>().name);
}

} // namespace

// No result means the elements are not known, which callers must keep apart from an empty list:
// `starred_in_assign` answers Uninferable for the first but goes on with the second.
std::optional<ValueList> unpacking_elements(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return node_elements(graph, v.node());
    case ValueKind::Const:
        return const_element_values(*v.constant());
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        return *v.elements();
    case ValueKind::Dict: {
        ValueList keys;
        for (const auto& [key, value] : *v.entries())
            keys.push_back(key);
        return keys;
    }
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues: {
        ValueList out;
        // Each item becomes a tuple of two, so that the targets of `for k, v in d.items()` can be
        // taken by index 0 and 1.
        for (auto& [key, value] : dict_entry_pairs(graph, *v.dict_source())) {
            if (v.kind() == ValueKind::DictItems)
                out.push_back(Value::sequence(SequenceKind::Tuple,
                                              make_rc<ValueList>(ValueList{key, value})));
            else
                out.push_back(v.kind() == ValueKind::DictKeys ? key : value);
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

AssignedValues loop_target_values(ModuleGraph& graph, GNode iterable, bool is_async,
                                  const ContextRef& ctx, std::span<const std::uint32_t> path) {
    if (is_async)
        return InferenceErrorKind::Inference;
    // A null context is replaced once, so the inference of the iterable and the unpacking below
    // share the same one.
    const ContextRef work = ctx ? ctx : new_inference_context(graph);
    InferredValues found = infer_all_values(graph, iterable, work);
    // A raise discards the values collected before it.
    if (is_raised(found.outcome))
        return raised_kind(found.outcome);
    Definitions out;
    // With an empty path the target takes whole elements; `unpack_starred` needs at least one
    // index.
    if (path.empty()) {
        for (const Value& v : found.values)
            append_loop_elements(graph, v, out);
    } else {
        out = unpack_starred(graph, found.values, path, work);
    }
    // A successful answer therefore holds at least one definition.
    if (out.empty())
        return InferenceErrorKind::Inference;
    return out;
}

Definitions unpack_starred(ModuleGraph& graph, const ValueList& parts,
                           std::span<const std::uint32_t> path, const ContextRef& ctx) {
    // `path` must not be empty, as `front()` and `subspan(1)` both need an element.
    const std::uint32_t index = path.front();
    const std::span<const std::uint32_t> rest = path.subspan(1);
    Definitions out;
    for (const Value& part : parts) {
        if (part.is_uninferable())
            continue;
        // A part is normally the iterable, and its elements are what gets indexed. For `c` in `for
        // a, (b, c) in [(1, (2, 3))]`, path 1, 1 takes `(2, 3)` from the only element. On the next
        // level the part is `(2, 3)`, whose element 3 stands alone, so the part itself is indexed
        // and gives 3.
        std::optional<ValueList> candidates = unpacking_elements(graph, part);
        if (!candidates)
            continue;
        // A string element would be taken apart by characters: index the part
        // itself instead.
        if (candidates->size() > index && element_stands_alone(graph, (*candidates)[index]))
            candidates = ValueList{part};
        for (const Value& candidate : *candidates) {
            SubscriptAnswer answer = subscript_answer(graph, candidate, const_index(index), ctx);
            // A candidate that cannot be indexed is skipped, and the others still contribute.
            if (std::holds_alternative<InferenceErrorKind>(answer))
                continue;
            if (rest.empty()) {
                out.push_back(answer_definition(std::move(answer)));
                continue;
            }
            // Leaves only this part's remaining candidates; later parts are still tried. On the
            // last level an Uninferable is kept as a result, since the branch above has already
            // added it.
            if (const Value* v = std::get_if<Value>(&answer); v && v->is_uninferable())
                break;
            ValueList inner;
            InferOutcome o =
                infer_value(graph, answer_definition(std::move(answer)), ctx, CollectValue{inner});
            // Gives up on this part only if nothing was collected; values gathered before a
            // failure are still unpacked further.
            if (inner.empty() && (o == raised(InferenceErrorKind::Inference) ||
                                  o == raised(InferenceErrorKind::NameError)))
                break;
            Definitions deeper = unpack_starred(graph, inner, rest, ctx);
            std::move(deeper.begin(), deeper.end(), std::back_inserter(out));
        }
    }
    return out;
}

// `path` must hold at least one index. `out` may already have gained results when a failure is
// returned, because items are appended as they are found.
InferOutcome values_along_path(ModuleGraph& graph, const Definition& item,
                               std::span<const std::uint32_t> path, const ContextRef& ctx,
                               Definitions& out) {
    std::optional<InferenceErrorKind> error;
    IndexValueAlongPath step{graph, path.front(), ctx, path.subspan(1), out, error};
    InferOutcome o = InferOutcome::Done;
    if (const GNode* node = item.as_node())
        o = infer_node(graph, node->m, node->n, ctx, step);
    else
        step(*item.as_value());
    // The failure noted by the step takes precedence over the outcome of the inference, which
    // would otherwise show only that the run was stopped.
    if (error)
        return raised(*error);
    // A run that was merely stopped counts as Done, which the nested call in `IndexValueAlongPath`
    // relies on when it decides whether to go on.
    return is_raised(o) ? o : InferOutcome::Done;
}

// Appends outer levels before inner ones, the order in which `starred_in_for` steps inwards. For
// `a, (b, *c)` it adds index 1 with length 2 for the nested tuple, then index 1 with length 2 for
// `*c`.
void starred_lookups(const ModuleGraph& graph, GNode starred, GNode tuple,
                     std::vector<StarredLookup>& out) {
    const NodeKind kind = node_kind(graph, tuple);
    if (kind != NodeKind::List && kind != NodeKind::Tuple)
        return;
    const std::optional<SymId> name = starred_name(graph, starred);
    const NodeList elts = graph_node(graph, tuple).as<nodes::Elts>().elts;
    for (std::uint32_t i = 0; i < elts.size(); ++i) {
        const GNode e{tuple.m, elts[i]};
        const NodeKind ek = node_kind(graph, e);
        if (ek == NodeKind::Starred) {
            // The match is by name, not by node, and ends the search of this level.
            if (starred_name(graph, e) == name) {
                out.push_back({i, static_cast<std::uint32_t>(elts.size())});
                return;
            }
        } else if (ek == NodeKind::Tuple) {
            const auto count = graph_node(graph, e).as<nodes::Elts>().elts.size();
            // The index is the position in the outer tuple, but the length is that of the nested
            // one.
            out.push_back({i, static_cast<std::uint32_t>(count)});
            starred_lookups(graph, starred, e, out);
        }
    }
}

AssignedValues starred_target_values(ModuleGraph& graph, GNode starred, const ContextRef& ctx) {
    std::optional<GNode> statement = starred_statement(graph, starred);
    if (!statement)
        return InferenceErrorKind::Inference;
    // Both handlers need a usable context, so a null one is replaced here.
    const ContextRef work = ctx ? ctx : new_inference_context(graph);
    switch (node_kind(graph, *statement)) {
    case NodeKind::Assign:
        return starred_in_assign(graph, *statement, work);
    case NodeKind::For:
        return starred_in_for(graph, *statement, starred, work);
    default:
        return InferenceErrorKind::Inference;
    }
}

} // namespace vexorin
