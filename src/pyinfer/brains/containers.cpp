/*
 * Turns the arguments of a tuple, list, set, frozenset or dict call into the container the call
 * gives. container_call tries the argument node as written and infers it if that gives no value;
 * to_container then builds from constants where all elements have one, and else from evaluated
 * objects. dict_call infers its arguments as one call site and joins the pairs of the positional
 * argument with those of the keywords. ContainerKind, ContainerSourceKind and SequenceKind are
 * cast into one another, so the numbers they share must stay in step.
 */
#include "pyinfer/brains/containers.h"

#include <string>
#include <unordered_set>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/builtins.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/fromkeys.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/const_equality.h"
#include "pyinfer/protocols/iterable.h"

namespace vexorin {

namespace {

using SourceKind = ContainerSourceKind;

// Gives the kind of source a value's elements come from, whether it is a literal node or a value
// the engine built. A dict gives none, because to_container reads its keys on a separate path.
std::optional<SourceKind> source_kind_of(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        switch (node_kind(graph, v.node())) {
        case NodeKind::Set:
            return SourceKind::Set;
        case NodeKind::List:
            return SourceKind::List;
        case NodeKind::Tuple:
            return SourceKind::Tuple;
        default:
            return std::nullopt;
        }
    case ValueKind::SequenceValue:
        // Relies on SequenceKind numbering its kinds as ContainerSourceKind does; a changed order
        // would still compile and turn one kind into another.
        return static_cast<SourceKind>(v.sequence_kind());
    case ValueKind::FrozenSet:
        return SourceKind::FrozenSet;
    case ValueKind::DictItems:
        return SourceKind::DictItems;
    case ValueKind::DictKeys:
        return SourceKind::DictKeys;
    case ValueKind::DictValues:
        return SourceKind::DictValues;
    default:
        return std::nullopt;
    }
}

// The sources each target converts element by element; a set is never built
// from an items or values view.
bool converts_from(ContainerKind target, SourceKind s) {
    switch (target) {
    case ContainerKind::List:
        return s != SourceKind::List;
    case ContainerKind::Tuple:
        return s != SourceKind::Tuple;
    case ContainerKind::Set:
        return s == SourceKind::List || s == SourceKind::Tuple || s == SourceKind::FrozenSet ||
               s == SourceKind::DictKeys;
    case ContainerKind::FrozenSet:
        return s == SourceKind::List || s == SourceKind::Tuple || s == SourceKind::Set ||
               s == SourceKind::FrozenSet || s == SourceKind::DictKeys;
    }
    return false;
}

// A frozen set is a value kind of its own, while the other three share the sequence kind. The cast
// is therefore reached with List, Tuple or Set, and needs these numbered alike in both enums.
Value new_container(ContainerKind kind, ValueList elements) {
    auto list = make_rc<ValueList>(std::move(elements));
    if (kind == ContainerKind::FrozenSet)
        return Value::frozen_set(std::move(list));
    return Value::sequence(static_cast<SequenceKind>(kind), std::move(list));
}

// A node entry is wrapped as a node reference so that nodes and values go through the same lookup.
// A value of another kind, such as a nested sequence, gives none, which moves
// constants_of_elements to its slower path.
std::optional<ConstValue> entry_constant(const ModuleGraph& graph, const Definition& e) {
    if (const GNode* g = e.as_node())
        return value_constant(graph, Value::node_ref(*g));
    const Value& v = *e.as_value();
    if (v.kind() == ValueKind::Const || v.kind() == ValueKind::NodeRef)
        return value_constant(graph, v);
    return std::nullopt;
}

// Elements that are not all constants: each kept as an evaluated object of its
// one value, entries without one left out.
Value container_of_elements(ModuleGraph& graph, const std::vector<Definition>& elements,
                            ContainerKind kind, const ContextRef& ctx) {
    ValueList out;
    for (const Definition& e : elements) {
        const Value* v = e.as_value();
        if (v && v->is_uninferable())
            continue;
        // A node may come directly or inside a NodeRef value; both are inferred under the caller's
        // context. An element without one usable value is dropped, so the result can be shorter
        // than the source.
        if (!v || v->kind() == ValueKind::NodeRef) {
            const GNode node = v ? v->node() : *e.as_node();
            std::optional<Value> only = infer_only_value(graph, node, ctx);
            if (only && !only->is_uninferable())
                out.push_back(Value::evaluated(make_rc<Value>(std::move(*only))));
            continue;
        }
        // The context is dereferenced here, so this path needs a non-null one; dispatch_brain_tip
        // replaces a null context before it runs a handler.
        enter_synthesised_value(graph, *v, *ctx);
        out.push_back(Value::evaluated(make_rc<Value>(*v)));
    }
    return new_container(kind, std::move(out));
}

ContainerConversion converted(Value v) {
    return {ContainerConversion::Form::Value, std::move(v)};
}

ContainerConversion constants_of_elements(ModuleGraph& graph, const Value& v, ContainerKind kind,
                                          const ContextRef& ctx) {
    // One element without a constant sends the whole list through container_of_elements, and the
    // constants gathered so far are thrown away. The result thus holds either plain constants or
    // evaluated objects, not a mix of both.
    std::vector<Definition> elements = iterable_elements(graph, v);
    std::vector<ConstValue> constants;
    for (const Definition& e : elements) {
        std::optional<ConstValue> c = entry_constant(graph, e);
        if (!c)
            return converted(container_of_elements(graph, elements, kind, ctx));
        constants.push_back(std::move(*c));
    }
    return converted(container_of_constants(kind, constants));
}

// Each value must hold a constant, since constant() is dereferenced without a test. The two uses
// below pass the characters of a text and the ints of a bytes value.
std::vector<ConstValue> constants_of_values(const ValueList& values) {
    std::vector<ConstValue> out;
    out.reserve(values.size());
    for (const Value& v : values)
        out.push_back(*v.constant());
    return out;
}

void bind_and_answer(ModuleGraph& graph, const Value& v, GNode call) {
    bind_container_value_node(graph, v, call);
}

// A dict(...) key of one pair: a constant, a tuple value, or a constant, name or
// tuple node.
std::optional<Value> pair_key(const ModuleGraph& graph, const Definition& e) {
    if (const GNode* g = e.as_node()) {
        const NodeKind k = node_kind(graph, *g);
        // Any other node, such as a call, gives no key, and that makes pairs_of_sequence give up
        // on the whole argument.
        if (k == NodeKind::Const || k == NodeKind::Name || k == NodeKind::Tuple)
            return Value::node_ref(*g);
        return std::nullopt;
    }
    const Value& v = *e.as_value();
    if (v.kind() == ValueKind::Const ||
        (v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::Tuple))
        return v;
    return std::nullopt;
}

// The pairs of a sequence of two-element sequences; none for any other shape.
std::optional<DictEntries> pairs_of_sequence(ModuleGraph& graph, const Value& v) {
    // All or nothing: `[("a", 1), ("b", 2)]` gives two entries, but `[("a", 1), ("b",)]` gives
    // none because the second item has one element. An empty sequence gives an empty list of
    // pairs, which is still an answer.
    std::optional<std::vector<Definition>> items = pair_source_elements(graph, v);
    if (!items)
        return std::nullopt;
    DictEntries pairs;
    for (const Definition& item : *items) {
        std::optional<std::vector<Definition>> pair =
            pair_source_elements(graph, definition_as_value(item));
        if (!pair || pair->size() != 2)
            return std::nullopt;
        std::optional<Value> key = pair_key(graph, (*pair)[0]);
        if (!key)
            return std::nullopt;
        pairs.emplace_back(std::move(*key), definition_as_value((*pair)[1]));
    }
    return pairs;
}

} // namespace

Value container_of_constants(ContainerKind kind, const std::vector<ConstValue>& constants) {
    const bool dedup = kind == ContainerKind::Set || kind == ContainerKind::FrozenSet;
    std::unordered_set<std::string> seen;
    ValueList out;
    out.reserve(constants.size());
    for (const ConstValue& c : constants) {
        // `dedup` is tested first, so a list or tuple keeps its repeats: 3, 1, 3 stays three
        // elements as a list and becomes 3, 1 as a set. insert() reports false in `second` when
        // the key was already there.
        if (dedup && !seen.insert(constant_key(c)).second)
            continue;
        out.push_back(Value::constant(make_rc<ConstValue>(c)));
    }
    return new_container(kind, std::move(out));
}

// Tries the shapes in turn: a value of the target kind, another sequence or view, a dict, then
// text or bytes. NoValue means that no shape fitted, and container_call may infer the argument and
// try again; Error tells it to stop.
ContainerConversion to_container(ModuleGraph& graph, const Value& v, ContainerKind kind,
                                 const ContextRef& ctx) {
    if (std::optional<SourceKind> s = source_kind_of(graph, v)) {
        // Equal numbers mean equal kinds, and the view kinds 4 to 6 equal no target. The value is
        // handed back unchanged, so `list([1, 2])` answers with the argument's own List node.
        if (static_cast<std::uint8_t>(*s) == static_cast<std::uint8_t>(kind))
            return converted(v);
        if (converts_from(kind, *s))
            return constants_of_elements(graph, v, kind, ctx);
    }
    const bool dict_like =
        v.kind() == ValueKind::Dict ||
        (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::Dict);
    if (dict_like) {
        std::vector<ConstValue> keys;
        // Iterating a dict in Python gives its keys, so the values are ignored. A dict without a
        // readable item list counts as having no keys.
        for (const auto& [key, value] : dict_items_of_value(graph, v).value_or(DictEntries{})) {
            std::optional<ConstValue> c = value_constant(graph, key);
            // A key without a constant is an Error and not NoValue, so container_call ends without
            // inferring the argument.
            if (!c)
                return {ContainerConversion::Form::Error, {}};
            keys.push_back(std::move(*c));
        }
        return converted(container_of_constants(kind, keys));
    }
    // Of the constants, text and bytes alone have elements. A number or None passes both tests
    // below and ends as no value.
    std::optional<ConstValue> c = value_constant(graph, v);
    if (!c)
        return {};
    if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
        return converted(
            container_of_constants(kind, constants_of_values(text_char_values(s->utf8))));
    // Python iterates bytes as integers, so `list(b"ab")` gives 97 and 98, while `list("ab")`
    // gives two one-character texts.
    if (const auto* b = std::get_if<ConstValue::Bytes>(&c->data))
        return converted(
            container_of_constants(kind, constants_of_values(bytes_int_values(b->bytes))));
    return {};
}

std::optional<InferredValues> container_call(ModuleGraph& graph, const std::vector<GNode>& args,
                                             ModId m, NodeId n, ContainerKind kind,
                                             const ContextRef& ctx) {
    const GNode call{m, n};
    if (args.empty()) {
        Value empty = new_container(kind, {});
        bind_and_answer(graph, empty, call);
        return single_value_result(std::move(empty));
    }
    if (args.size() > 1)
        return std::nullopt;
    // A literal converts from its node without inference. A plain name gives NoValue here and goes
    // on to be inferred below, where the second try has to give a container.
    ContainerConversion r = to_container(graph, Value::node_ref(args[0]), kind, ctx);
    if (r.form == ContainerConversion::Form::Error)
        return std::nullopt;
    if (r.form == ContainerConversion::Form::NoValue) {
        // Just the first inferred value counts: if a name may be a tuple or a text, the one that
        // inference yields first decides the answer.
        std::optional<Value> v = first_value_under(graph, args[0], ctx);
        if (!v || v->is_uninferable())
            return std::nullopt;
        r = to_container(graph, *v, kind, ctx);
        if (r.form != ContainerConversion::Form::Value || r.value.is_uninferable())
            return std::nullopt;
    }
    // Has to come before the return, which moves r.value away.
    bind_and_answer(graph, r.value, call);
    return single_value_result(std::move(r.value));
}

std::optional<std::vector<Definition>> pair_source_elements(ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::SequenceValue)
        return iterable_elements(graph, v);
    if (v.kind() != ValueKind::NodeRef)
        return std::nullopt;
    const NodeKind k = node_kind(graph, v.node());
    if (k != NodeKind::Set && k != NodeKind::List && k != NodeKind::Tuple)
        return std::nullopt;
    return iterable_elements(graph, v);
}

// Each keyword's name becomes a text constant, so `dict(a=1)` pairs the key "a" with the entry for
// 1. The order of the keywords is kept.
DictEntries keyword_pairs(const ModuleGraph& graph,
                          const std::vector<std::pair<SymId, Definition>>& keywords) {
    DictEntries out;
    out.reserve(keywords.size());
    for (const auto& [name, entry] : keywords)
        out.emplace_back(
            Value::constant(make_rc<ConstValue>(ConstValue::str(name_text(graph, name)))),
            definition_as_value(entry));
    return out;
}

std::optional<InferredValues> dict_call(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx) {
    CallArguments call = inferred_call_arguments(graph, m, n, ctx);
    std::vector<Definition> positional = inferable_positional_arguments(call);
    std::vector<std::pair<SymId, Definition>> keywords = inferable_keyword_arguments(call);
    // The inferable lists leave out what could not be inferred, so a shorter list means that an
    // argument was lost. Giving up here avoids a dict that silently lacks entries.
    if (positional.size() < call.positional.size() || keywords.size() < call.keywords.size())
        return std::nullopt;
    if (positional.size() > 1)
        return std::nullopt;
    DictEntries pairs;
    if (positional.size() == 1) {
        std::optional<Value> v;
        // A node still has to be inferred, and its first value is taken; an entry that is already
        // a value is used as it is.
        if (const GNode* g = positional[0].as_node())
            v = first_value_under(graph, *g, ctx);
        else
            v = *positional[0].as_value();
        if (!v)
            return std::nullopt;
        // A mapping supplies its own items. Anything else has to be a sequence of pairs, or the
        // call gets no answer.
        if (std::optional<DictEntries> items = dict_items_of_value(graph, *v)) {
            pairs = std::move(*items);
        } else {
            std::optional<DictEntries> from_sequence = pairs_of_sequence(graph, *v);
            if (!from_sequence)
                return std::nullopt;
            pairs = std::move(*from_sequence);
        }
    }
    // Keyword pairs follow the positional ones and nothing is merged: `dict({"a": 1}, a=2)` gives
    // two entries for "a", with 1 ahead of 2.
    DictEntries named = keyword_pairs(graph, keywords);
    pairs.insert(pairs.end(), std::make_move_iterator(named.begin()),
                 std::make_move_iterator(named.end()));
    return single_value_result(Value::dict(make_rc<DictEntries>(std::move(pairs))));
}

} // namespace vexorin
