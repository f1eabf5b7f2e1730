/*
 * Builds the engine's tagged values and derives comparable, hashable keys from them. The factories
 * fill the same slots: a kind, a small flag, a node, a word and a shared payload; what flag, node
 * and word mean depends on the kind. value_key reduces a value to a ValueKey by identity, through
 * nodes, ids and payload serials, without comparing contents. operator== and fx_feed then work on
 * those key fields.
 */
#include "pyinfer/infer/value.h"

#include "pyinfer/graph/ctx.h"

namespace vexorin {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Value::Value(ValueKind kind, std::uint8_t flag, GNode node, std::uint64_t word, Shared shared)
    : kind_(kind), flag_(flag), node_(node), word_(word), shared_(std::move(shared)) {}

Value Value::node_ref(GNode node) {
    return Value(ValueKind::NodeRef, 0, node, 0, {});
}
Value Value::constant(Rc<ConstValue> c) {
    return Value(ValueKind::Const, 0, {}, 0, std::move(c));
}
// The flag slot holds the sequence kind, so lists and tuples share one ValueKind.
Value Value::sequence(SequenceKind k, Rc<ValueList> elements) {
    return Value(ValueKind::SequenceValue, static_cast<std::uint8_t>(k), {}, 0,
                 std::move(elements));
}
Value Value::dict(Rc<DictEntries> entries) {
    return Value(ValueKind::Dict, 0, {}, 0, std::move(entries));
}
Value Value::slice(Rc<SliceBounds> bounds) {
    return Value(ValueKind::Slice, 0, {}, 0, std::move(bounds));
}
Value Value::frozen_set(Rc<ValueList> elements) {
    return Value(ValueKind::FrozenSet, 0, {}, 0, std::move(elements));
}
Value Value::evaluated(Rc<Value> inner) {
    return Value(ValueKind::EvaluatedObject, 0, {}, 0, std::move(inner));
}
// The node slot is the class and the word slot the instance id, so two instances of one class stay
// distinct as long as their ids differ.
Value Value::instance(GNode class_node, std::uint64_t instance_id) {
    return Value(ValueKind::Instance, 0, class_node, instance_id, {});
}
Value Value::exception_instance(GNode class_node, std::uint64_t instance_id) {
    return Value(ValueKind::ExceptionInstance, 0, class_node, instance_id, {});
}
Value Value::bound_method(GNode function, Rc<Value> receiver) {
    return Value(ValueKind::BoundMethod, 0, function, 0, std::move(receiver));
}
Value Value::bound_method_deferred(GNode function, Rc<Value> receiver) {
    return Value(ValueKind::BoundMethodDeferred, 0, function, 0, std::move(receiver));
}
Value Value::unbound_method(GNode function) {
    return Value(ValueKind::UnboundMethod, 0, function, 0, {});
}
Value Value::generator(GNode function, bool is_async, Rc<InferenceContext> context) {
    return Value(ValueKind::Generator, is_async ? 1 : 0, function, 0, std::move(context));
}
Value Value::property(GNode function, bool is_synthetic) {
    return Value(ValueKind::Property, is_synthetic ? 1 : 0, function, 0, {});
}
Value Value::partial_function(GNode function, Rc<PartialPayload> payload) {
    return Value(ValueKind::PartialFunction, 0, function, 0, std::move(payload));
}
Value Value::super_object(Rc<SuperPayload> payload) {
    return Value(ValueKind::Super, 0, {}, 0, std::move(payload));
}
Value Value::union_type() {
    return Value(ValueKind::UnionType, 0, {}, 0, {});
}
// k has to be DictItems, DictKeys or DictValues; it is stored unchecked, and the payload is a
// DictSource whichever is chosen.
Value Value::dict_view(ValueKind k, Rc<DictSource> source) {
    return Value(k, 0, {}, 0, std::move(source));
}

const Rc<InferenceContext>& Value::context() const {
    return get<Rc<InferenceContext>>();
}

std::uint64_t Value::payload_serial() const {
    return std::visit(
        [](const auto& s) -> std::uint64_t {
            // monostate has no serial(), so that branch must be dropped at compile time; an
            // ordinary if would not compile. A value without a payload gives 0.
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::monostate>)
                return 0;
            else
                return s.serial();
        },
        shared_);
}

// A unique_ptr cannot be copied, so the receiver is cloned; this recurses down the whole receiver
// chain, and the two keys share nothing.
ValueKey::ValueKey(const ValueKey& o)
    : kind(o.kind), small(o.small), node(o.node), word(o.word),
      receiver(o.receiver ? std::make_unique<ValueKey>(*o.receiver) : nullptr) {}

ValueKey& ValueKey::operator=(const ValueKey& o) {
    // The copy is complete before anything is replaced, so a failed allocation leaves this key
    // intact, and o may even be this key's own receiver. The temporary has to bind to a move
    // assignment; without one the line would call this operator again without end.
    if (this != &o)
        *this = ValueKey(o);
    return *this;
}

bool operator==(const ValueKey& a, const ValueKey& b) {
    if (a.kind != b.kind || a.small != b.small || a.node != b.node || a.word != b.word)
        return false;
    if (!a.receiver || !b.receiver)
        return !a.receiver && !b.receiver;
    return *a.receiver == *b.receiver;
}

namespace {

ValueKey key_of(ValueKeyKind kind, GNode node = {}, std::uint64_t word = 0,
                std::uint8_t small = 0) {
    ValueKey k;
    k.kind = kind;
    k.node = node;
    k.word = word;
    k.small = small;
    return k;
}

// The small field holds the SynthesisedKind because these values share one ValueKeyKind: an items
// view and a keys view stay distinct even when their payload serials match.
ValueKey synthesised(SynthesisedKind s, const Value& v) {
    return key_of(ValueKeyKind::Synthesised, {}, v.payload_serial(), static_cast<std::uint8_t>(s));
}

} // namespace

ValueKey value_key(const Value& v) {
    // There is no default case, so a compiler that checks enum switches can report a ValueKind
    // added without a key.
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return key_of(ValueKeyKind::Uninferable);
    case ValueKind::NodeRef:
        return key_of(ValueKeyKind::Node, v.node());
    case ValueKind::Instance:
        return key_of(ValueKeyKind::Instance, v.node(), v.instance_id());
    case ValueKind::ExceptionInstance:
        return key_of(ValueKeyKind::ExceptionInstance, v.node(), v.instance_id());
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred: {
        // Deferred and plain bound methods share a key kind, so they are equal when function and
        // receiver are. A null receiver gets the Uninferable key, which makes it equal to a
        // receiver that is Uninferable.
        ValueKey k = key_of(ValueKeyKind::BoundMethod, v.node());
        k.receiver = std::make_unique<ValueKey>(v.receiver() ? value_key(*v.receiver())
                                                             : key_of(ValueKeyKind::Uninferable));
        return k;
    }
    case ValueKind::UnboundMethod:
        return key_of(ValueKeyKind::UnboundMethod, v.node());
    case ValueKind::Generator:
        // The context's serial separates generators of one function that hold different contexts;
        // the flag separates async from plain ones.
        return key_of(ValueKeyKind::Generator, v.node(), v.context().serial(), v.flag());
    case ValueKind::Property:
        return key_of(ValueKeyKind::Property, v.node());
    case ValueKind::PartialFunction:
        return key_of(ValueKeyKind::PartialFunction, v.node());
    case ValueKind::Super:
        return key_of(ValueKeyKind::Super, {},
                      v.super_payload() ? v.super_payload()->object.serial() : 0);
    case ValueKind::UnionType:
        return key_of(ValueKeyKind::UnionType);
    case ValueKind::Const:
        return synthesised(SynthesisedKind::Const, v);
    case ValueKind::SequenceValue:
        return synthesised(SynthesisedKind::SequenceValue, v);
    case ValueKind::Dict:
        return synthesised(SynthesisedKind::Dict, v);
    case ValueKind::Slice:
        return synthesised(SynthesisedKind::Slice, v);
    case ValueKind::FrozenSet:
        return synthesised(SynthesisedKind::FrozenSet, v);
    case ValueKind::EvaluatedObject:
        return synthesised(SynthesisedKind::EvaluatedObject, v);
    case ValueKind::DictItems:
        return synthesised(SynthesisedKind::DictItems, v);
    case ValueKind::DictKeys:
        return synthesised(SynthesisedKind::DictKeys, v);
    case ValueKind::DictValues:
        return synthesised(SynthesisedKind::DictValues, v);
    }
    return key_of(ValueKeyKind::Uninferable);
}

// Two missing keys count as equal; a missing and a present one do not.
bool value_key_equal(const std::optional<ValueKey>& a, const std::optional<ValueKey>& b) {
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// Feeds the fields that operator== compares, in a fixed order and down the receiver chain, so
// equal keys hash alike. A field added to the hash but not to the comparison would break that.
void fx_feed(FxHasher& h, const ValueKey& k) {
    h.add(static_cast<std::uint64_t>(k.kind));
    h.add(k.small);
    fx_feed(h, k.node);
    h.add(k.word);
    if (k.receiver)
        fx_feed(h, *k.receiver);
}

} // namespace vexorin
