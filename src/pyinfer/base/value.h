// The vocabulary of inference: an inferred `Value` (a kind byte, a flag byte and
// the kind's payload), the outcome of one run, the answer of a consumer, and the
// hashable identity of a value.
//
// Shared payloads are `Rc` records, read-only once built: cloning a value takes one
// more reference, never copies the contents.  A value's identity (`ValueKey`) names
// shared payloads by their `Rc` serial.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/small_vec.h"
#include "pyast/const_value.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

using SymId = std::uint32_t;
struct InferenceContext;

// The kind byte; never reorder.  21 is not a value kind: it tags the node entry of
// the value-bound node table, where a node stands in for a value.
enum class ValueKind : std::uint8_t {
    Uninferable = 0,
    NodeRef = 1,
    Const = 2,
    SequenceValue = 3,
    Dict = 4,
    Slice = 5,
    FrozenSet = 6,
    EvaluatedObject = 7,
    Instance = 8,
    ExceptionInstance = 9,
    BoundMethod = 10,
    BoundMethodDeferred = 11,
    UnboundMethod = 12,
    Generator = 13,
    Property = 14,
    PartialFunction = 15,
    Super = 16,
    UnionType = 17,
    DictItems = 18,
    DictKeys = 19,
    DictValues = 20,
};
inline constexpr std::uint8_t kNodeEntryTag = 21;

enum class SequenceKind : std::uint8_t { List = 0, Tuple = 1, Set = 2 };

enum class InferenceErrorKind : std::uint8_t {
    Inference = 0,
    NameError = 1,
    Attribute = 2,
    Recursion = 3,
    NimbrelType = 4,
    NimbrelIndex = 5,
    NimbrelValue = 6,
    NoDefault = 7,
    TooManyLevels = 8,
    Mro = 9,
    Super = 10,
    Building = 11,
    UseDefault = 12,
};

// One byte: raised with kind k is k (0 to 12), then Done and Stopped.
enum class InferOutcome : std::uint8_t { Done = 13, Stopped = 14 };
inline constexpr InferOutcome raised(InferenceErrorKind k) {
    return static_cast<InferOutcome>(k);
}
inline constexpr bool is_raised(InferOutcome o) {
    return static_cast<std::uint8_t>(o) < 13;
}
inline constexpr InferenceErrorKind raised_kind(InferOutcome o) {
    return static_cast<InferenceErrorKind>(o);
}

enum class Flow : std::uint8_t { Go = 0, Stop = 1 };

// The outcome of a run whose last step was handing one value on: Stopped when the
// consumer asked to stop, Done otherwise.
inline constexpr InferOutcome outcome_of(Flow f) {
    return f == Flow::Stop ? InferOutcome::Stopped : InferOutcome::Done;
}

class Value;
using ValueList = std::vector<Value>;
using DictEntries = std::vector<std::pair<Value, Value>>;

// Lower, upper and step of a slice value.
struct SliceBounds {
    std::optional<ConstValue> lower, upper, step;
};

// Where a dictionary view reads its pairs: a dict literal node (tag 0) or the
// entries of a dict value (tag 1).
struct DictSource {
    std::uint32_t tag = 0;
    GNode node;
    Rc<DictEntries> entries;
};

struct PartialPayload {
    std::optional<GNode> call_parent; // the parent of the `partial` call node
    Rc<std::vector<GNode>> args;
    Rc<std::vector<std::pair<SymId, GNode>>> keywords;
};

struct SuperPayload {
    GNode this_class;      // the class after which the MRO is searched
    GNode enclosing_class; // the class whose body holds the calling function
    GNode scope_function;
    Rc<Value> object; // what super() is bound to
};

namespace value_detail {
template <class R> inline constexpr bool is_rc = false;
template <class T> inline constexpr bool is_rc<Rc<T>> = true;
} // namespace value_detail

// 24 bytes: the kind and flag bytes, one node, and one word that is either a
// number (an instance id) or one shared handle, which handle the kind says.
class Value {
  public:
    // Values are moved and dropped by the million, most of them holding no handle:
    // those paths stand inline, and only a handle's copy and drop go out of line.
    Value() {}
    Value(const Value& o) : kind_(o.kind_), flag_(o.flag_), node_(o.node_) {
        if (holds_handle(o.kind_))
            copy_handle(o);
        else
            slot_.word = o.slot_.word;
    }
    Value(Value&& o) noexcept : kind_(o.kind_), flag_(o.flag_), node_(o.node_) { relocate_slot(o); }
    Value& operator=(const Value&);
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            if (holds_handle(kind_))
                drop_handle();
            kind_ = o.kind_;
            flag_ = o.flag_;
            node_ = o.node_;
            relocate_slot(o);
        }
        return *this;
    }
    ~Value() {
        if (holds_handle(kind_))
            drop_handle();
    }

    static Value uninferable() { return Value(); }
    static Value node_ref(GNode node);
    static Value constant(Rc<ConstValue> c);
    static Value sequence(SequenceKind k, Rc<ValueList> elements);
    static Value dict(Rc<DictEntries> entries);
    static Value slice(Rc<SliceBounds> bounds);
    static Value frozen_set(Rc<ValueList> elements);
    static Value evaluated(Rc<Value> inner);
    static Value instance(GNode class_node, std::uint64_t instance_id);
    static Value exception_instance(GNode class_node, std::uint64_t instance_id);
    static Value bound_method(GNode function, Rc<Value> receiver);
    static Value bound_method_deferred(GNode function, Rc<Value> receiver);
    static Value unbound_method(GNode function);
    static Value generator(GNode function, bool is_async, Rc<InferenceContext> context);
    static Value property(GNode function, bool is_synthetic);
    static Value partial_function(GNode function, Rc<PartialPayload> payload);
    static Value super_object(Rc<SuperPayload> payload);
    static Value union_type();
    static Value dict_view(ValueKind k, Rc<DictSource> source); // DictItems/Keys/Values

    ValueKind kind() const { return kind_; }
    std::uint8_t flag() const { return flag_; }
    bool is_uninferable() const { return kind_ == ValueKind::Uninferable; }
    // The node of a NodeRef, the class of an instance, the function of the
    // method, generator, property and partial kinds.
    GNode node() const { return node_; }
    std::uint64_t instance_id() const { return holds_handle(kind_) ? 0 : slot_.word; }
    SequenceKind sequence_kind() const { return static_cast<SequenceKind>(flag_); }
    bool is_async() const { return flag_ != 0; }
    bool is_synthetic() const { return flag_ != 0; }

    // The shared payloads, by kind (asking the wrong kind gives an empty handle).
    const Rc<ConstValue>& constant() const { return pick(Share::Constant, slot_.constant); }
    const Rc<ValueList>& elements() const { return pick(Share::List, slot_.list); }
    const Rc<DictEntries>& entries() const { return pick(Share::Entries, slot_.entries); }
    const Rc<SliceBounds>& bounds() const { return pick(Share::Bounds, slot_.bounds); }
    // The inner value of EvaluatedObject, the receiver of the bound-method kinds.
    const Rc<Value>& inner() const { return pick(Share::Value, slot_.value); }
    const Rc<Value>& receiver() const { return pick(Share::Value, slot_.value); }
    const Rc<InferenceContext>& context() const; // defined where the context is complete
    const Rc<PartialPayload>& partial() const { return pick(Share::Partial, slot_.partial); }
    const Rc<SuperPayload>& super_payload() const { return pick(Share::Super, slot_.super_); }
    const Rc<DictSource>& dict_source() const { return pick(Share::Source, slot_.source); }

    // The serial of the shared payload; 0 when the kind has none.
    std::uint64_t payload_serial() const;

  private:
    // Which member of the slot a kind holds.
    enum class Share : std::uint8_t {
        None,
        Constant,
        List,
        Entries,
        Bounds,
        Value,
        Context,
        Partial,
        Super,
        Source
    };
    static constexpr Share share_of(ValueKind k) {
        switch (k) {
        case ValueKind::Const:
            return Share::Constant;
        case ValueKind::SequenceValue:
        case ValueKind::FrozenSet:
            return Share::List;
        case ValueKind::Dict:
            return Share::Entries;
        case ValueKind::Slice:
            return Share::Bounds;
        case ValueKind::EvaluatedObject:
        case ValueKind::BoundMethod:
        case ValueKind::BoundMethodDeferred:
            return Share::Value;
        case ValueKind::Generator:
            return Share::Context;
        case ValueKind::PartialFunction:
            return Share::Partial;
        case ValueKind::Super:
            return Share::Super;
        case ValueKind::DictItems:
        case ValueKind::DictKeys:
        case ValueKind::DictValues:
            return Share::Source;
        default:
            return Share::None;
        }
    }
    // One bit per kind whose slot holds a handle.
    static constexpr std::uint32_t handle_kinds() {
        static_assert(static_cast<unsigned>(ValueKind::DictValues) < 32);
        std::uint32_t bits = 0;
        for (unsigned k = 0; k < 32; ++k)
            if (share_of(static_cast<ValueKind>(k)) != Share::None)
                bits |= std::uint32_t{1} << k;
        return bits;
    }
    static bool holds_handle(ValueKind k) {
        return (handle_kinds() >> static_cast<std::uint8_t>(k)) & 1;
    }

    // Every handle is one `Rc`, a single pointer that is null when empty and that a
    // move copies and then nulls in its source.  So the slot is one word whatever it
    // holds, and moving a value moves that word, whichever handle it is.
    union Slot {
        Slot() : word(0) {}
        ~Slot() {}
        std::uint64_t word;
        Rc<ConstValue> constant;
        Rc<ValueList> list;
        Rc<DictEntries> entries;
        Rc<SliceBounds> bounds;
        Rc<Value> value;
        Rc<InferenceContext> context;
        Rc<PartialPayload> partial;
        Rc<SuperPayload> super_;
        Rc<DictSource> source;
    };
    static_assert(sizeof(Slot) == sizeof(std::uint64_t));
    static_assert(value_detail::is_rc<decltype(Slot::constant)> &&
                      value_detail::is_rc<decltype(Slot::list)> &&
                      value_detail::is_rc<decltype(Slot::entries)> &&
                      value_detail::is_rc<decltype(Slot::bounds)> &&
                      value_detail::is_rc<decltype(Slot::value)> &&
                      value_detail::is_rc<decltype(Slot::context)> &&
                      value_detail::is_rc<decltype(Slot::partial)> &&
                      value_detail::is_rc<decltype(Slot::super_)> &&
                      value_detail::is_rc<decltype(Slot::source)>,
                  "a value moves its slot as a word: every handle must be an Rc");

    Value(ValueKind kind, std::uint8_t flag, GNode node) : kind_(kind), flag_(flag), node_(node) {}
    template <class R>
    static Value with_handle(ValueKind kind, std::uint8_t flag, GNode node, Rc<R> handle);
    template <class R> const R& pick(Share want, const R& member) const {
        static const R none;
        return share_of(kind_) == want ? member : none;
    }
    // Takes one more reference to `o`'s handle (`o` holds one).
    void copy_handle(const Value& o);
    // Gives up this value's handle (it holds one), leaving the slot unbuilt.
    void drop_handle() noexcept;
    // Takes `o`'s slot and leaves `o` Uninferable.
    void relocate_slot(Value& o) noexcept {
        slot_.word = o.slot_.word;
        o.kind_ = ValueKind::Uninferable;
        o.flag_ = 0;
        o.slot_.word = 0;
    }

    ValueKind kind_ = ValueKind::Uninferable;
    std::uint8_t flag_ = 0;
    GNode node_;
    Slot slot_;
};
static_assert(sizeof(Value) == 24);

// A non-owning reference to a callable: the caller owns the function object and
// lends it for one call of the producer.
template <class Sig> class FunctionRef;
template <class R, class... A> class FunctionRef<R(A...)> {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, A...>)
        FunctionRef(F&& f) // NOLINT: implicit, like a function parameter
        : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, A... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
          }) {}
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

  private:
    void* obj_;
    R (*call_)(void*, A...);
};

// Takes each value by value (ownership passes) and answers whether to go on.
using ValueConsumer = FunctionRef<Flow(Value)>;
// The same for walks over nodes.
using NodeCallback = FunctionRef<Flow(ModId, NodeId)>;

// Every value of one run, in order, and its outcome (Done for Done or Stopped).
struct InferredValues {
    ValueList values;
    InferOutcome outcome = InferOutcome::Done;
};

// The first value of a run: a value, none (finished without one), or the error of
// a run that raised before its first value.
struct FirstValue {
    std::optional<Value> value;
    std::optional<InferenceErrorKind> error;
};

// The standard consumers.  Each borrows its state from the caller's frame.

// Keeps the value in the slot (dropping one held before) and stops.
struct KeepFirstValue {
    std::optional<Value>& slot;
    Flow operator()(Value v) {
        slot = std::move(v);
        return Flow::Stop;
    }
};

// Keeps the first value; at a second one drops it, notes it and stops, so a run
// ends Done only when it had exactly one value.
struct KeepSingleValue {
    std::optional<Value>& slot;
    bool& several;
    Flow operator()(Value v) {
        if (slot) {
            several = true;
            return Flow::Stop;
        }
        slot = std::move(v);
        return Flow::Go;
    }
};

// Appends each value to a list of the caller's.  A list that lives only while
// its caller reads it can be a `RunValues`, whose value or two stand inline.
template <class List> struct CollectInto {
    List& out;
    Flow operator()(Value v) {
        out.push_back(std::move(v));
        return Flow::Go;
    }
};
using CollectValue = CollectInto<ValueList>;

// Hands each value on and notes whether the inner consumer stopped.
struct ForwardValueNotingStop {
    ValueConsumer inner;
    bool& stopped;
    Flow operator()(Value v) {
        Flow f = inner(std::move(v));
        if (f == Flow::Stop)
            stopped = true;
        return f;
    }
};

struct CollectGNode {
    std::vector<GNode>& out;
    Flow operator()(ModId m, NodeId n) {
        out.push_back({m, n});
        return Flow::Go;
    }
};

enum class ValueKeyKind : std::uint8_t {
    Uninferable = 0,
    Node = 1,
    Instance = 2,
    ExceptionInstance = 3,
    BoundMethod = 4,
    UnboundMethod = 5,
    Generator = 6,
    Property = 7,
    PartialFunction = 8,
    Super = 9,
    UnionType = 10,
    Synthesised = 11,
};

enum class SynthesisedKind : std::uint8_t {
    Const = 0,
    SequenceValue = 1,
    Dict = 2,
    Slice = 3,
    FrozenSet = 4,
    DictItems = 5,
    DictKeys = 6,
    DictValues = 7,
    EvaluatedObject = 8,
};

// The hashable identity of a value.  Fields a key kind does not use stay zero, so
// equality and hashing look at every field.
struct ValueKey {
    std::uint64_t word = 0;             // instance id, or the serial of the shared payload
    std::unique_ptr<ValueKey> receiver; // of the bound-method kinds
    GNode node;                         // node, class or function
    ValueKeyKind kind = ValueKeyKind::Uninferable;
    std::uint8_t small = 0; // is_async of a generator; the SynthesisedKind

    ValueKey() = default;
    ValueKey(const ValueKey& o);
    ValueKey(ValueKey&&) noexcept = default;
    ValueKey& operator=(const ValueKey& o);
    ValueKey& operator=(ValueKey&&) noexcept = default;
    friend bool operator==(const ValueKey& a, const ValueKey& b);
};

// The kinds whose key names their shared record by its serial: a cache key holding
// one stays right only while that record lives.
bool payload_keys_by_serial(ValueKind k);
ValueKey value_key(const Value& v);
bool value_key_equal(const std::optional<ValueKey>& a, const std::optional<ValueKey>& b);
void fx_feed(FxHasher& h, const ValueKey& k);

struct ValueKeyHash {
    std::size_t operator()(const ValueKey& k) const {
        FxHasher h;
        fx_feed(h, k);
        return static_cast<std::size_t>(h.finish());
    }
};

// The key of the inference result cache: two requests share an entry exactly when
// the call (by its id), the lookup name, the node and the bound value's identity
// all agree.
struct InferenceCacheKey {
    std::uint64_t call_id = 0;
    GNode node;
    SymId name = 0;
    bool has_call = false;
    bool has_name = false;
    // A flag beside the key rather than an optional key: it fills the padding after
    // `has_name`, where an optional's own flag would add a word to a key the cache
    // holds once per run it keeps.
    bool has_bound = false;
    ValueKey bound; // when has_bound
    friend bool operator==(const InferenceCacheKey& a, const InferenceCacheKey& b);
};

static_assert(sizeof(InferenceCacheKey) == 56);

// Feeds the fields that place a cache entry, its bound value aside, in the one order
// every table keyed on them hashes them: the cache key's and its index key's.
template <class Key> void fx_feed_cache_place(FxHasher& h, const Key& k) {
    h.add(k.has_call);
    h.add(k.call_id);
    h.add(k.has_name);
    h.add(k.name);
    fx_feed(h, k.node);
}

struct InferenceCacheKeyHash {
    std::size_t operator()(const InferenceCacheKey& k) const;
};

// The values of one run, as a run collects them.  Nearly every run gives one or
// two, which then stand inline.
using RunValues = SmallVec<Value, 2>;

// A module attribute's answer kept for replay: the module's binding of the name it
// was inferred from, the values in order, the outcome, and whether a value is
// Uninferable (asked once per binding of the name, so it is worked out once).
// `scope_writes` is the write count of the module's scope tables when the binding
// was last found unchanged: while it stands, the binding need not be compared.
struct ModuleAttributeAnswer {
    std::vector<GNode> binding;
    std::uint64_t scope_writes = 0;
    Rc<const ValueList> values;
    InferOutcome outcome = InferOutcome::Done;
    bool any_uninferable = false;
};
// By (module, name).
using ModuleAttributeMemo =
    std::unordered_map<std::pair<ModId, SymId>, ModuleAttributeAnswer, FxHash>;

} // namespace vexorin
