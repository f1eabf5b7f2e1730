/*
 * Answers value[index] for constants, sequences and dicts whose contents are known. Str, bytes and
 * sequences share one path: the index is reduced to a constant position or to slice bounds, then
 * select_position or slice_positions turns that into positions within the length. Dicts go another
 * way, inferring key after key until one equals the index. Python errors travel as failure
 * results, not exceptions, and an element that is a tree node is returned without being inferred,
 * which leaves that work to the caller.
 */
#include "pyinfer/protocols/literal_index.h"

#include <limits>
#include <string>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/protocols/const_equality.h"

namespace vexorin {

namespace {

using Form = SubscriptResult::Form;

SubscriptResult type_failure() {
    return SubscriptResult::failure(InferenceErrorKind::NimbrelType);
}
SubscriptResult index_failure() {
    return SubscriptResult::failure(InferenceErrorKind::NimbrelIndex);
}

Value new_constant(ConstValue c) {
    return Value::constant(make_rc<ConstValue>(std::move(c)));
}

// The one position a bool or small int index selects; none for any other constant.
std::optional<std::int64_t> position_index(const std::optional<ConstValue>& c) {
    // A bool counts as 0 or 1. An int too large for 64 bits, a str or a float gives none here,
    // which the str and bytes paths report as a type failure.
    if (!c)
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(&c->data))
        return *b ? 1 : 0;
    if (const auto* v = std::get_if<std::int64_t>(&c->data))
        return *v;
    return std::nullopt;
}

bool is_bool(const ConstValue& c) {
    return std::holds_alternative<bool>(c.data);
}

// The position `i` selects among `n` items; none outside them.
std::optional<std::int64_t> select_position(std::int64_t i, bool from_bool, std::int64_t n) {
    // With n = 3, index -1 becomes 2 and is accepted, -4 becomes -1 and is refused, and 3 is
    // refused as it stands.
    if (!from_bool && i < 0)
        i += n;
    if (i < 0 || i >= n)
        return std::nullopt;
    return i;
}

// Byte offsets of the characters of a UTF-8 text, with the end offset last.
std::vector<std::size_t> character_offsets(std::string_view text) {
    // A byte of the form 10xxxxxx continues a character, so it starts none. For "aé", bytes 61 C3
    // A9, the result is 0, 1, 3: two characters, with character i spanning offsets i to i + 1. An
    // empty text gives just 0, hence a length of zero.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            out.push_back(i);
    out.push_back(text.size());
    return out;
}

// What the index of a constant selects: one position, a slice, or a failure.
struct ConstIndex {
    std::optional<ConstValue> constant;
    std::optional<IndexSlice> slice;
    std::optional<SubscriptResult> failure;
};

// On return exactly one of the three fields is set, so callers test `failure`, then `slice`, and
// may otherwise rely on `constant`.
ConstIndex analyse_const_index(ModuleGraph& graph, const Value& index, const ContextRef& ctx) {
    ConstIndex out;
    bool want_slice = false;
    if (index.kind() == ValueKind::NodeRef) {
        out.constant = value_constant(graph, index);
        if (!out.constant) {
            // A node without a constant can still be a slice expression; any other node is a wrong
            // index type.
            if (node_kind(graph, index.node()) != NodeKind::Slice)
                out.failure = type_failure();
            want_slice = true;
        }
    } else if (index.kind() == ValueKind::Slice) {
        want_slice = true;
    } else {
        out.constant = value_constant(graph, index);
        if (!out.constant)
            out.failure = type_failure();
    }
    // `want_slice` is also set for a node just refused, so the failure test keeps slice_bounds
    // from running on it.
    if (want_slice && !out.failure) {
        out.slice = slice_bounds(graph, index, ctx);
        if (!out.slice)
            out.failure = type_failure();
    }
    return out;
}

SubscriptResult str_subscript(std::string_view text, const ConstIndex& index) {
    std::vector<std::size_t> offsets = character_offsets(text);
    const auto n = static_cast<std::int64_t>(offsets.size() - 1);
    auto character = [&](std::int64_t i) {
        return std::string_view(text).substr(offsets[i], offsets[i + 1] - offsets[i]);
    };
    if (index.slice) {
        // Positions count characters, not bytes, because n comes from the character offsets. The
        // sole reason for none here is a zero step.
        std::optional<std::vector<std::int64_t>> picks = slice_positions(*index.slice, n);
        if (!picks)
            return SubscriptResult::failure(InferenceErrorKind::NimbrelValue);
        std::string out;
        for (std::int64_t i : *picks)
            out += character(i);
        return SubscriptResult::of_value(new_constant(ConstValue::str(std::move(out))));
    }
    std::optional<std::int64_t> i = position_index(index.constant);
    if (!i)
        return type_failure();
    std::optional<std::int64_t> at = select_position(*i, is_bool(*index.constant), n);
    if (!at)
        return index_failure();
    return SubscriptResult::of_value(new_constant(ConstValue::str(std::string(character(*at)))));
}

SubscriptResult bytes_subscript(std::string_view bytes, const ConstIndex& index) {
    const auto n = static_cast<std::int64_t>(bytes.size());
    if (index.slice) {
        std::optional<std::vector<std::int64_t>> picks = slice_positions(*index.slice, n);
        if (!picks)
            return SubscriptResult::failure(InferenceErrorKind::NimbrelValue);
        std::string out;
        for (std::int64_t i : *picks)
            out += bytes[i];
        return SubscriptResult::of_value(new_constant(ConstValue::bytes(std::move(out))));
    }
    std::optional<std::int64_t> i = position_index(index.constant);
    if (!i)
        return type_failure();
    std::optional<std::int64_t> at = select_position(*i, is_bool(*index.constant), n);
    if (!at)
        return index_failure();
    // The cast keeps bytes from 0x80 up positive: 0xFF gives the int 255, not -1. One position of
    // a bytes constant yields an int, while a slice yields bytes.
    const auto byte = static_cast<unsigned char>(bytes[*at]);
    return SubscriptResult::of_value(new_constant(ConstValue::integer(byte)));
}

// A bound of a `Slice` value: only a small int counts.
std::optional<std::int64_t> stored_bound(const std::optional<ConstValue>& c) {
    if (!c)
        return std::nullopt;
    if (const auto* v = std::get_if<std::int64_t>(&c->data))
        return *v;
    return std::nullopt;
}

Value element_as_value(const ValueOrNode& e) {
    if (const GNode* g = e.as_node())
        return Value::node_ref(*g);
    return *e.as_value();
}

// The pairs of a dict that a `**` entry unpacks, or none.
std::optional<std::vector<ValueOrNodePair>>
unpacked_pairs(ModuleGraph& graph, const ValueOrNode& value, const ContextRef& ctx) {
    const GNode* node = value.as_node();
    if (!node)
        return std::nullopt;
    // The unpacked expression must end normally with a single value. With several candidates there
    // is no telling which dict is meant, so the entry gives none, as it does when inference raises
    // or the value has no known items.
    std::optional<Value> only;
    bool several = false;
    InferOutcome o = infer_node(graph, node->m, node->n, clone_inference_context(ctx),
                                KeepSingleValue{only, several});
    if (o != InferOutcome::Done || !only || several)
        return std::nullopt;
    std::optional<DictEntries> entries = dict_items_of_value(graph, *only);
    if (!entries)
        return std::nullopt;
    std::vector<ValueOrNodePair> pairs;
    pairs.reserve(entries->size());
    for (const auto& [k, v] : *entries)
        pairs.emplace_back(element_of_value(k), element_of_value(v));
    return pairs;
}

} // namespace

SubscriptResult SubscriptResult::of_element(const ValueOrNode& e) {
    if (const GNode* g = e.as_node())
        return of_node(*g);
    return of_value(*e.as_value());
}

// Inverse of element_as_value: a node reference is unwrapped so that later steps treat it as
// something to infer.
ValueOrNode element_of_value(const Value& v) {
    if (v.kind() == ValueKind::NodeRef)
        return Definition::node(v.node());
    return Definition::value(v);
}

std::optional<std::vector<std::int64_t>> slice_positions(const IndexSlice& s, std::int64_t n) {
    const std::int64_t step = s.step.value_or(1);
    if (step == 0)
        return std::nullopt;
    std::vector<std::int64_t> out;
    // A negative bound counts from the end, and one that is still negative falls to `floor`. With
    // n = 5, -2 becomes 3, while -7 becomes -2 and then the floor. The floor is 0 going forward
    // and -1 going backward, the place just before the first item.
    auto clamp_low = [n](std::int64_t v, std::int64_t floor) {
        if (v < 0)
            v += n;
        return v < 0 ? floor : v;
    };
    if (step > 0) {
        // A start beyond n needs no clamping, since the loop then never runs.
        std::int64_t start = clamp_low(s.lower.value_or(0), 0);
        std::int64_t stop = s.upper ? clamp_low(*s.upper, 0) : n;
        if (stop > n)
            stop = n;
        for (std::int64_t i = start; i < stop;) {
            out.push_back(i);
            // A huge step can pass the 64-bit limit. The wrapped sum would be negative and below
            // `stop`, so without the break the loop would go on with invalid positions.
            if (__builtin_add_overflow(i, step, &i))
                break;
        }
        return out;
    }
    // With n = 5, [10:0:-2] clamps the start to 4 and gives 4, 2. For an empty sequence the start
    // is -1 and nothing is selected.
    std::int64_t start = s.lower ? clamp_low(*s.lower, -1) : n - 1;
    if (start > n - 1)
        start = n - 1;
    // An absent upper bound must stay -1 and skip the clamp. Were it treated as a written -1, it
    // would mean the last item: with n = 3, [::-1] gives 2, 1, 0 but [:-1:-1] gives nothing.
    std::int64_t stop = -1;
    if (s.upper) {
        stop = clamp_low(*s.upper, -1);
        if (stop > n - 1)
            stop = n - 1;
    }
    for (std::int64_t i = start; i > stop;) {
        out.push_back(i);
        if (__builtin_add_overflow(i, step, &i))
            break;
    }
    return out;
}

SliceBound slice_bound_value(ModuleGraph& graph, ModId m, std::optional<NodeId> field,
                             const ContextRef& ctx) {
    using F = SliceBound::Form;
    if (!field)
        return {};
    // None reads as an absent bound and a bool as 0 or 1. The flag decides what other constants
    // mean: no answer yet, or a definite NotInt.
    auto from_constant = [](const ConstValue& c,
                            bool other_falls_through) -> std::optional<SliceBound> {
        if (std::holds_alternative<ConstValue::NoneT>(c.data))
            return SliceBound{};
        if (const bool* b = std::get_if<bool>(&c.data))
            return SliceBound{F::Int, *b ? 1 : 0};
        if (const auto* v = std::get_if<std::int64_t>(&c.data))
            return SliceBound{F::Int, *v};
        if (other_falls_through)
            return std::nullopt;
        return SliceBound{F::NotInt, 0};
    };
    const Node& node = graph_node(graph, {m, *field});
    // A literal bound is settled here without inference. A constant of another type falls through
    // to the general path below.
    if (node.kind == NodeKind::Const)
        if (std::optional<SliceBound> b = from_constant(node.as<nodes::Const>().value, true))
            return *b;
    // The first inferred value alone decides the bound; further candidates are not looked at.
    NodeFirstValue first = first_value_of_node(graph, m, *field, ctx);
    if (!first.value)
        return {F::NotInt, 0};
    std::optional<ConstValue> c = value_constant(graph, *first.value);
    if (!c)
        return {F::NotInt, 0};
    // With false the lambda has an answer for every constant, so the dereference always finds a
    // value.
    return *from_constant(*c, false);
}

std::optional<IndexSlice> slice_bounds(ModuleGraph& graph, const Value& index,
                                       const ContextRef& ctx) {
    if (index.kind() == ValueKind::Slice) {
        const SliceBounds& b = *index.bounds();
        return IndexSlice{stored_bound(b.lower), stored_bound(b.upper), stored_bound(b.step)};
    }
    if (index.kind() != ValueKind::NodeRef || node_kind(graph, index.node()) != NodeKind::Slice)
        return std::nullopt;
    const GNode g = index.node();
    // The fields are copied, so no reference into the node is held while the bounds are inferred.
    const nodes::Slice fields = graph_node(graph, g).as<nodes::Slice>();
    IndexSlice out;
    std::optional<std::int64_t>* slots[] = {&out.lower, &out.upper, &out.step};
    const std::optional<NodeId> nodes_of[] = {fields.lower, fields.upper, fields.step};
    for (int i = 0; i < 3; ++i) {
        SliceBound b = slice_bound_value(graph, g.m, nodes_of[i], ctx);
        // One bound that is not an integer spoils the whole slice. An absent one just leaves its
        // slot empty, for slice_positions to fill with the default for the direction of the step.
        if (b.form == SliceBound::Form::NotInt)
            return std::nullopt;
        if (b.form == SliceBound::Form::Int)
            *slots[i] = b.value;
    }
    return out;
}

SubscriptResult const_subscript(ModuleGraph& graph, const ConstValue& c, const Value& index,
                                const ContextRef& ctx) {
    // The index is examined before the constant, but the result for a constant that is neither str
    // nor bytes is a type failure either way.
    ConstIndex analysed = analyse_const_index(graph, index, ctx);
    if (analysed.failure)
        return *analysed.failure;
    if (const auto* s = std::get_if<ConstValue::Str>(&c.data))
        return str_subscript(s->utf8, analysed);
    if (const auto* b = std::get_if<ConstValue::Bytes>(&c.data))
        return bytes_subscript(b->bytes, analysed);
    return type_failure();
}

SubscriptResult sequence_subscript(ModuleGraph& graph, std::span<const ValueOrNode> elements,
                                   SequenceKind kind, const Value& index, const ContextRef& ctx) {
    const auto n = static_cast<std::int64_t>(elements.size());
    std::optional<ConstValue> c = value_constant(graph, index);
    // A constant index that gives no position, such as a str, goes on to slice_bounds, which
    // refuses it, and ends as a type failure.
    if (std::optional<std::int64_t> i = position_index(c)) {
        std::optional<std::int64_t> at = select_position(*i, is_bool(*c), n);
        if (!at)
            return index_failure();
        return SubscriptResult::of_element(elements[*at]);
    }
    std::optional<IndexSlice> slice = slice_bounds(graph, index, ctx);
    if (!slice)
        return type_failure();
    std::optional<std::vector<std::int64_t>> picks = slice_positions(*slice, n);
    if (!picks)
        return SubscriptResult::failure(InferenceErrorKind::NimbrelValue);
    auto out = make_rc<ValueList>();
    out->reserve(picks->size());
    // Elements are wrapped, not inferred: a node element enters the new sequence as a node
    // reference. The result keeps the kind of the sliced sequence.
    for (std::int64_t i : *picks)
        out->push_back(element_as_value(elements[i]));
    return SubscriptResult::of_value(Value::sequence(kind, std::move(out)));
}

// Go asks for the next value of the same key, so a key with several possible values matches if one
// of them equals the index. An index without a constant matches nothing, yet the keys are still
// inferred and an error they raise is still reported.
Flow MatchDictKey::operator()(Value key) {
    if (key.is_uninferable() || !index)
        return Flow::Go;
    std::optional<ConstValue> k = value_constant(graph, key);
    if (!k || !constants_equal(*k, *index))
        return Flow::Go;
    answer = SubscriptResult::of_element(pair_value);
    return Flow::Stop;
}

SubscriptResult dict_subscript(ModuleGraph& graph, std::span<const ValueOrNodePair> pairs,
                               const Value& index, const ContextRef& ctx) {
    const std::optional<ConstValue> wanted = value_constant(graph, index);
    // Pairs are tried in order, and the search ends at the first match or at the first key whose
    // inference raises without one.
    for (const auto& [key, value] : pairs) {
        const GNode* key_node = key.as_node();
        if (key_node && node_kind(graph, *key_node) == NodeKind::DictUnpack) {
            std::optional<std::vector<ValueOrNodePair>> inner = unpacked_pairs(graph, value, ctx);
            // An unpacked entry that cannot be resolved is passed over, and the remaining pairs
            // may still answer.
            if (!inner)
                continue;
            SubscriptResult r = dict_subscript(graph, *inner, index, ctx);
            // A failure inside the unpacked dict of whatever kind, an error from one of its keys
            // included, only means that this entry has no answer.
            if (!r.failed())
                return r;
            continue;
        }
        std::optional<SubscriptResult> answer;
        InferOutcome o = infer_value(graph, key, ctx, MatchDictKey{graph, wanted, value, answer});
        // The answer is checked before the outcome, because a match stops the inference of the key
        // early.
        if (answer)
            return std::move(*answer);
        if (is_raised(o))
            return SubscriptResult::failure(raised_kind(o));
    }
    return index_failure();
}

} // namespace vexorin
