/*
 * Infers `dict.fromkeys` to a dict value whose keys come from the first argument and whose values
 * are None. brain_dict_fromkeys checks the shape of the call, then takes the keys from a
 * sequence's elements, a dict's keys, a str's characters or a bytes' integers, and dict_of_keys
 * pairs them up. A call of the wrong shape gets no answer, but keys that cannot be read give an
 * empty dict.
 */
#include "pyinfer/brains/fromkeys.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/builtins.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

// Sequence elements can be ready constants or references to Const nodes, and both count.
bool is_key_constant(const ModuleGraph& graph, const Value& key) {
    if (key.kind() == ValueKind::Const)
        return true;
    return key.kind() == ValueKind::NodeRef && node_kind(graph, key.node()) == NodeKind::Const;
}

// Every key maps to None, equal keys included.
std::optional<InferredValues> dict_of_keys(const ModuleGraph& graph, ValueList keys) {
    const Value none = Value::constant(make_rc<ConstValue>(ConstValue::none()));
    DictEntries pairs;
    pairs.reserve(keys.size());
    for (Value& key : keys) {
        // One key that is no constant discards the pairs collected so far: for `[1, x, 3]` the
        // result is an empty dict, not a partial one.
        if (!is_key_constant(graph, key))
            return empty_dict_result();
        pairs.emplace_back(std::move(key), none);
    }
    return single_value_result(Value::dict(make_rc<DictEntries>(std::move(pairs))));
}

std::optional<InferredValues> keys_of_mapping(const ModuleGraph& graph, const Value& v) {
    if (std::optional<DictEntries> pairs = dict_items_of_value(graph, v)) {
        ValueList keys;
        keys.reserve(pairs->size());
        for (auto& [key, value] : *pairs)
            keys.push_back(std::move(key));
        return dict_of_keys(graph, std::move(keys));
    }
    // `c` has to stay alive through both branches below, because the characters and bytes are read
    // through views into it.
    std::optional<ConstValue> c = value_constant(graph, v);
    if (const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr)
        return dict_of_keys(graph, text_char_values(s->utf8));
    if (const auto* b = c ? std::get_if<ConstValue::Bytes>(&c->data) : nullptr)
        return dict_of_keys(graph, bytes_int_values(b->bytes));
    return empty_dict_result();
}

bool takes_sequence_path(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::SequenceValue)
        return true;
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, v.node());
    return k == NodeKind::Set || k == NodeKind::List || k == NodeKind::Tuple;
}

} // namespace

// Continuation bytes have the form 10xxxxxx, which the mask 0xC0 turns into 0x80. For "é" (C3 A9)
// `end` starts at 1, passes A9 and stops at 2. The byte at `pos` is taken unchecked, so the cursor
// moves on even in malformed text.
std::optional<Value> next_char_constant(CharCursor& cursor) {
    const std::string_view text = cursor.text;
    if (cursor.pos >= text.size())
        return std::nullopt;
    std::size_t end = cursor.pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    Value out = Value::constant(make_rc<ConstValue>(
        ConstValue::str(std::string(text.substr(cursor.pos, end - cursor.pos)))));
    cursor.pos = end;
    return out;
}

ValueList text_char_values(std::string_view utf8) {
    ValueList out;
    CharCursor cursor{utf8, 0};
    while (std::optional<Value> c = next_char_constant(cursor))
        out.push_back(std::move(*c));
    return out;
}

ValueList bytes_int_values(std::string_view bytes) {
    ValueList out;
    out.reserve(bytes.size());
    // Reading each byte as unsigned keeps the integers in 0 to 255, as Python gives them: FF
    // becomes 255, not -1.
    for (unsigned char b : bytes)
        out.push_back(Value::constant(make_rc<ConstValue>(ConstValue::integer(b))));
    return out;
}

InferredValues empty_dict_result() {
    return single_value_result(Value::dict(make_rc<DictEntries>()));
}

std::optional<InferredValues> brain_dict_fromkeys(ModuleGraph& graph, GNode call,
                                                  const ContextRef& ctx) {
    CallArguments a = inferred_call_arguments(graph, call.m, call.n, ctx);
    if (!inferable_keyword_arguments(a).empty())
        return std::nullopt;
    std::vector<Definition> positional = inferable_positional_arguments(a);
    if (positional.empty() || positional.size() > 2)
        return std::nullopt;
    std::optional<Value> v;
    // An argument still held as a node is inferred here; otherwise it already carries its value.
    if (const GNode* g = positional[0].as_node())
        v = first_value_under(graph, *g, ctx);
    else
        v = *positional[0].as_value();
    if (!v || v->is_uninferable())
        return empty_dict_result();
    // If the elements cannot be listed, control falls through to keys_of_mapping.
    if (takes_sequence_path(graph, *v))
        if (std::optional<ValueList> elements = sequence_elements(graph, *v))
            return dict_of_keys(graph, std::move(*elements));
    return keys_of_mapping(graph, *v);
}

} // namespace vexorin
