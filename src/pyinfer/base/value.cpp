/*
 * Gives tagged values their copying, release and construction, and turns them into keys that can
 * be compared and hashed. A value's kind decides which shared handle, if any, its slot holds, and
 * the same kind-driven dispatch serves copying, dropping and reading the handle's serial. The
 * factories set kind, flag, node and slot together, which that dispatch relies on. `value_key`
 * then reduces a finished value to a small key, and the equality and hash functions at the end
 * work on such keys and on the inference cache keys that embed them.
 */
#include "pyinfer/base/value.h"

#include "pyinfer/base/ctx.h"

namespace vexorin {

// Runs `f` on the slot member that kind `k` holds (nothing for a plain word).
#define VEXORIN_ON_SLOT(k, slot, f)                                                                \
    switch (share_of(k)) {                                                                         \
    case Share::None:                                                                              \
        break;                                                                                     \
    case Share::Constant:                                                                          \
        f((slot).constant);                                                                        \
        break;                                                                                     \
    case Share::List:                                                                              \
        f((slot).list);                                                                            \
        break;                                                                                     \
    case Share::Entries:                                                                           \
        f((slot).entries);                                                                         \
        break;                                                                                     \
    case Share::Bounds:                                                                            \
        f((slot).bounds);                                                                          \
        break;                                                                                     \
    case Share::Value:                                                                             \
        f((slot).value);                                                                           \
        break;                                                                                     \
    case Share::Context:                                                                           \
        f((slot).context);                                                                         \
        break;                                                                                     \
    case Share::Partial:                                                                           \
        f((slot).partial);                                                                         \
        break;                                                                                     \
    case Share::Super:                                                                             \
        f((slot).super_);                                                                          \
        break;                                                                                     \
    case Share::Source:                                                                            \
        f((slot).source);                                                                          \
        break;                                                                                     \
    }

// Copy-constructs the handle in place, so this slot must hold no live handle: placement new would
// overwrite one without releasing it.
void Value::copy_handle(const Value& o) {
    auto copy = [&](auto& member) {
        using R = std::decay_t<decltype(member)>;
        // The member type deduced for this slot also says how to read `o`'s slot, which is valid
        // because `o.kind_` picked the member.
        const R& from = *reinterpret_cast<const R*>(&o.slot_);
        ::new (static_cast<void*>(&member)) R(from);
    };
    // Dispatches on `o`'s kind, so this value's own `kind_` need not be set yet. A plain word,
    // such as an instance id, is not copied here.
    VEXORIN_ON_SLOT(o.kind_, slot_, copy)
}

// Ends the handle's lifetime but leaves `kind_` as it was, so the caller must refill or abandon
// the slot; a second call would destroy the same handle twice.
void Value::drop_handle() noexcept {
    auto drop = [](auto& member) {
        using R = std::decay_t<decltype(member)>;
        member.~R();
    };
    VEXORIN_ON_SLOT(kind_, slot_, drop)
}

// Copies `o` before this value's old handle goes. That order matters when `o` lives inside
// something this value keeps alive, such as an element of its own list, and it leaves this value
// untouched if the copy throws.
Value& Value::operator=(const Value& o) {
    if (this != &o) {
        Value copy(o);
        *this = std::move(copy);
    }
    return *this;
}

// `kind` must be one whose slot member is an `Rc<R>`, since copying and dropping later pick the
// member type from the kind alone. The value carries its kind before the slot is filled, so
// nothing that can throw belongs between the two steps.
template <class R>
Value Value::with_handle(ValueKind kind, std::uint8_t flag, GNode node, Rc<R> handle) {
    Value v(kind, flag, node);
    ::new (static_cast<void*>(&v.slot_)) Rc<R>(std::move(handle));
    return v;
}

Value Value::node_ref(GNode node) {
    return Value(ValueKind::NodeRef, 0, node);
}
Value Value::constant(Rc<ConstValue> c) {
    return with_handle(ValueKind::Const, 0, {}, std::move(c));
}
// The sequence kind travels in the flag byte, so one payload type serves each kind of sequence.
Value Value::sequence(SequenceKind k, Rc<ValueList> elements) {
    return with_handle(ValueKind::SequenceValue, static_cast<std::uint8_t>(k), {},
                       std::move(elements));
}
Value Value::dict(Rc<DictEntries> entries) {
    return with_handle(ValueKind::Dict, 0, {}, std::move(entries));
}
Value Value::slice(Rc<SliceBounds> bounds) {
    return with_handle(ValueKind::Slice, 0, {}, std::move(bounds));
}
Value Value::frozen_set(Rc<ValueList> elements) {
    return with_handle(ValueKind::FrozenSet, 0, {}, std::move(elements));
}
Value Value::evaluated(Rc<Value> inner) {
    return with_handle(ValueKind::EvaluatedObject, 0, {}, std::move(inner));
}
// Holds no handle: the slot's word is the id itself, which keeps two instances of one class apart
// in `value_key`.
Value Value::instance(GNode class_node, std::uint64_t instance_id) {
    Value v(ValueKind::Instance, 0, class_node);
    v.slot_.word = instance_id;
    return v;
}
Value Value::exception_instance(GNode class_node, std::uint64_t instance_id) {
    Value v(ValueKind::ExceptionInstance, 0, class_node);
    v.slot_.word = instance_id;
    return v;
}
Value Value::bound_method(GNode function, Rc<Value> receiver) {
    return with_handle(ValueKind::BoundMethod, 0, function, std::move(receiver));
}
// Differs from `bound_method` in kind only; `value_key` gives both forms the same key.
Value Value::bound_method_deferred(GNode function, Rc<Value> receiver) {
    return with_handle(ValueKind::BoundMethodDeferred, 0, function, std::move(receiver));
}
Value Value::unbound_method(GNode function) {
    return Value(ValueKind::UnboundMethod, 0, function);
}
Value Value::generator(GNode function, bool is_async, Rc<InferenceContext> context) {
    return with_handle(ValueKind::Generator, is_async ? 1 : 0, function, std::move(context));
}
// The synthetic mark sits in the flag, which `value_key` leaves out, so two properties over one
// function share a key whatever their marks.
Value Value::property(GNode function, bool is_synthetic) {
    return Value(ValueKind::Property, is_synthetic ? 1 : 0, function);
}
Value Value::partial_function(GNode function, Rc<PartialPayload> payload) {
    return with_handle(ValueKind::PartialFunction, 0, function, std::move(payload));
}
Value Value::super_object(Rc<SuperPayload> payload) {
    return with_handle(ValueKind::Super, 0, {}, std::move(payload));
}
Value Value::union_type() {
    return Value(ValueKind::UnionType, 0, {});
}
// `k` must be one of the three dict view kinds; it is not checked here.
Value Value::dict_view(ValueKind k, Rc<DictSource> source) {
    return with_handle(k, 0, {}, std::move(source));
}

const Rc<InferenceContext>& Value::context() const {
    return pick(Share::Context, slot_.context);
}

// Stays 0 for a kind whose slot is a plain word.
std::uint64_t Value::payload_serial() const {
    std::uint64_t serial = 0;
    auto read = [&](const auto& member) { serial = member.serial(); };
    VEXORIN_ON_SLOT(kind_, slot_, read)
    return serial;
}

#undef VEXORIN_ON_SLOT

// The receiver is uniquely owned, so copying a key clones the whole chain of receivers, one level
// per recursive call.
ValueKey::ValueKey(const ValueKey& o)
    : word(o.word), receiver(o.receiver ? std::make_unique<ValueKey>(*o.receiver) : nullptr),
      node(o.node), kind(o.kind), small(o.small) {}

// The temporary is complete before the old receiver chain is freed, so assigning a key from its
// own receiver works. The inner assignment must resolve to the move form, or this would call
// itself without end.
ValueKey& ValueKey::operator=(const ValueKey& o) {
    if (this != &o)
        *this = ValueKey(o);
    return *this;
}

// Compares the flat fields first and walks the receiver chain only when they agree.
bool operator==(const ValueKey& a, const ValueKey& b) {
    if (a.kind != b.kind || a.small != b.small || a.node != b.node || a.word != b.word)
        return false;
    // A missing receiver equals only another missing one.
    if (!a.receiver || !b.receiver)
        return !a.receiver && !b.receiver;
    return *a.receiver == *b.receiver;
}

namespace {

// Parts a kind does not use keep their defaults, so they never make two keys of that kind differ.
ValueKey key_of(ValueKeyKind kind, GNode node = {}, std::uint64_t word = 0,
                std::uint8_t small = 0) {
    ValueKey k;
    k.kind = kind;
    k.node = node;
    k.word = word;
    k.small = small;
    return k;
}

// Keys by the payload's serial, not its contents. `small` separates kinds that may share a
// payload, such as the items and keys views of one dict source.
ValueKey synthesised(SynthesisedKind s, const Value& v) {
    return key_of(ValueKeyKind::Synthesised, {}, v.payload_serial(), static_cast<std::uint8_t>(s));
}

} // namespace

ValueKey value_key(const Value& v) {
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
    // A method f bound to instance 7 of class C gets the key BoundMethod, f, with the receiver key
    // Instance, C, 7. A missing receiver gets the Uninferable key, so a bound method's key always
    // has a receiver.
    case ValueKind::BoundMethodDeferred: {
        ValueKey k = key_of(ValueKeyKind::BoundMethod, v.node());
        k.receiver = std::make_unique<ValueKey>(v.receiver() ? value_key(*v.receiver())
                                                             : key_of(ValueKeyKind::Uninferable));
        return k;
    }
    case ValueKind::UnboundMethod:
        return key_of(ValueKeyKind::UnboundMethod, v.node());
    // The async flag goes into `small`, so a sync and an async generator differ even with the same
    // function and context.
    case ValueKind::Generator:
        return key_of(ValueKeyKind::Generator, v.node(), v.context().serial(), v.flag());
    case ValueKind::Property:
        return key_of(ValueKeyKind::Property, v.node());
    case ValueKind::PartialFunction:
        return key_of(ValueKeyKind::PartialFunction, v.node());
    // Uses the serial of the object inside the payload, not of the payload itself, so separate
    // payloads around one object share a key; 0 stands for no payload.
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

// Two absent keys are equal; an absent and a present one are not.
bool value_key_equal(const std::optional<ValueKey>& a, const std::optional<ValueKey>& b) {
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// Feeds just the fields that equality compares, so equal keys hash alike. An absent receiver adds
// nothing, and any collision from that is settled by equality.
void fx_feed(FxHasher& h, const ValueKey& k) {
    h.add(static_cast<std::uint64_t>(k.kind));
    h.add(k.small);
    fx_feed(h, k.node);
    h.add(k.word);
    if (k.receiver)
        fx_feed(h, *k.receiver);
}

// `bound` counts only when both keys have one, so a stale value there is harmless. `call_id` and
// `name` are compared even when their flags are off, so keys without them must hold the same
// filler to match.
bool operator==(const InferenceCacheKey& a, const InferenceCacheKey& b) {
    return a.has_call == b.has_call && a.call_id == b.call_id && a.has_name == b.has_name &&
           a.name == b.name && a.node == b.node && a.has_bound == b.has_bound &&
           (!a.has_bound || a.bound == b.bound);
}

std::size_t InferenceCacheKeyHash::operator()(const InferenceCacheKey& k) const {
    FxHasher h;
    fx_feed_cache_place(h, k);
    h.add(k.has_bound);
    // Mirrors the equality above: hashing a `bound` that equality ignores would send equal keys to
    // different buckets.
    if (k.has_bound)
        fx_feed(h, k.bound);
    return static_cast<std::size_t>(h.finish());
}

// True means the key `value_key` builds for the kind carries a handle's serial: the payload's own,
// a generator's context or a super's object. Keep the list in step with that switch.
bool payload_keys_by_serial(ValueKind k) {
    switch (k) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::Slice:
    case ValueKind::FrozenSet:
    case ValueKind::Generator:
    case ValueKind::Super:
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return true;
    default:
        return false;
    }
}

} // namespace vexorin
