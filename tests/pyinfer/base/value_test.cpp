/*
 * Pins down how a Value shares, moves and identifies what it holds. The tests build values through
 * the static factories and watch them from outside: through value_key, through the strong count of
 * the shared payload, and through the accessors left on a moved-from value. Copies share one
 * payload, a move empties its source, and a key follows the payload, node or instance id, not
 * equal contents. The last test passes values to a ValueConsumer, whose Flow result tells the
 * producer whether to go on.
 */
#include "pyinfer/base/value.h"

#include <functional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "pyinfer/base/ctx.h"

namespace vexorin {
namespace {

// Makes a new payload on each call, so two values built from the same integer have different keys.
Value const_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

TEST(Value, ClonesShareTheirPayloadAndTheirKey) {
    auto entries = make_rc<DictEntries>();
    entries->push_back({const_value(1), Value::node_ref({0, 3})});
    Value first = Value::dict(entries);
    // With the test's own handle gone and `first` overwritten two lines down, `clone` alone keeps
    // the entries alive. The reads that follow would fail if copying had not taken a share of its
    // own.
    entries.reset();
    Value clone = first;
    first = Value();
    ASSERT_EQ(clone.entries()->size(), 1u);
    EXPECT_EQ((*clone.entries())[0].second.node(), (GNode{0, 3}));
    EXPECT_EQ(value_key(clone), value_key(Value(clone)));
}

TEST(Value, KeysFollowIdentityNotContents) {
    struct Row {
        const char* what;
        Value a, b;
        bool equal;
    };
    auto recv = make_rc<Value>(Value::instance({1, 4}, 9));
    // A separate allocation with the same node and instance id as `recv`. The row that uses it
    // shows that a bound method's key takes in the key of its receiver and not the receiver's
    // address.
    auto recv_same_key = make_rc<Value>(Value::instance({1, 4}, 9));
    // Standing on both sides of one row, `c` is copied and keeps its payload, unlike the two
    // constants of the row before it.
    Value c = const_value(1);
    const Row rows[] = {
        {"two separate equal constants", const_value(1), const_value(1), false},
        {"a constant and its clone", c, c, true},
        {"node refs to one node", Value::node_ref({2, 7}), Value::node_ref({2, 7}), true},
        {"node refs to two nodes", Value::node_ref({2, 7}), Value::node_ref({2, 8}), false},
        {"bound and deferred with equal receivers", Value::bound_method({1, 2}, recv),
         Value::bound_method_deferred({1, 2}, recv_same_key), true},
        {"bound methods of two functions", Value::bound_method({1, 2}, recv),
         Value::bound_method({1, 3}, recv), false},
        {"two instances of a class", Value::instance({1, 4}, 9), Value::instance({1, 4}, 10),
         false},
        {"instance and exception instance", Value::instance({1, 4}, 9),
         Value::exception_instance({1, 4}, 9), false},
        {"properties differing only in synthetic", Value::property({1, 5}, false),
         Value::property({1, 5}, true), true},
        {"union types", Value::union_type(), Value::union_type(), true},
        {"uninferable and union type", Value::uninferable(), Value::union_type(), false},
        {"generators of two contexts", Value::generator({1, 6}, false, new_inference_context()),
         Value::generator({1, 6}, false, new_inference_context()), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ValueKey ka = value_key(r.a), kb = value_key(r.b);
        EXPECT_EQ(ka == kb, r.equal);
        // Equal keys must hash alike for hashed containers to work. Unequal keys may collide, so
        // those rows make no claim about the hash.
        if (r.equal)
            EXPECT_EQ(ValueKeyHash{}(ka), ValueKeyHash{}(kb));
    }
    // A missing key matches another missing key but not the key of a default-built value, so the
    // two must not be merged.
    EXPECT_TRUE(value_key_equal(std::nullopt, std::nullopt));
    EXPECT_FALSE(value_key_equal(value_key(Value()), std::nullopt));
}

// Moves, copies and drops of every kind that holds a handle, read through the
// handle's count: a move that left its source holding the handle, or an assignment
// that kept the handle it replaced, shows up as a count off by one.
TEST(Value, EveryHandleIsCountedOnceThroughMovesCopiesAndDrops) {
    auto c = make_rc<ConstValue>(ConstValue::integer(1));
    auto list = make_rc<ValueList>();
    auto entries = make_rc<DictEntries>();
    auto bounds = make_rc<SliceBounds>();
    auto inner = make_rc<Value>(Value::instance({1, 4}, 9));
    ContextRef context = new_inference_context();
    auto partial = make_rc<PartialPayload>();
    auto super = make_rc<SuperPayload>();
    auto source = make_rc<DictSource>();
    struct Row {
        const char* what;
        Value value;
        // The lambdas capture the test's handles by reference, because a capture by value would
        // add one to the count being measured.
        std::function<std::uint32_t()> count;
    };
    // Not const, since the loop moves the value out of each row at the end.
    Row rows[] = {
        {"constant", Value::constant(c), [&] { return c.strong_count(); }},
        {"sequence", Value::sequence(SequenceKind::Tuple, list),
         [&] { return list.strong_count(); }},
        {"frozen set", Value::frozen_set(list), [&] { return list.strong_count(); }},
        {"dict", Value::dict(entries), [&] { return entries.strong_count(); }},
        {"slice", Value::slice(bounds), [&] { return bounds.strong_count(); }},
        {"evaluated", Value::evaluated(inner), [&] { return inner.strong_count(); }},
        {"bound method", Value::bound_method({1, 2}, inner), [&] { return inner.strong_count(); }},
        {"deferred bound method", Value::bound_method_deferred({1, 2}, inner),
         [&] { return inner.strong_count(); }},
        {"async generator", Value::generator({1, 6}, true, context),
         [&] { return context.strong_count(); }},
        {"partial", Value::partial_function({1, 7}, partial),
         [&] { return partial.strong_count(); }},
        {"super", Value::super_object(super), [&] { return super.strong_count(); }},
        {"dict items", Value::dict_view(ValueKind::DictItems, source),
         [&] { return source.strong_count(); }},
        {"dict values", Value::dict_view(ValueKind::DictValues, source),
         [&] { return source.strong_count(); }},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Read afresh for each row because some rows share a handle: `list` stands at 3 for the
        // sequence row (the test and two rows) and at 2 for the frozen set row, after the first
        // has let go.
        const std::uint32_t held = r.count(); // by the test and by the row's value
        const ValueKey key = value_key(r.value);
        {
            Value copy = r.value;
            EXPECT_EQ(r.count(), held + 1);
            Value moved = std::move(copy);
            // Reading `copy` after the move is deliberate: a moved-from Value turns into the
            // uninferable value with payload serial 0.
            EXPECT_TRUE(copy.is_uninferable());
            EXPECT_EQ(copy.payload_serial(), 0u);
            EXPECT_EQ(r.count(), held + 1);
            EXPECT_EQ(value_key(moved), key);
            // Gives `target` a payload to lose. Its count falls back to 1, the test's own handle,
            // only if move assignment releases what it replaces.
            auto other = make_rc<ConstValue>(ConstValue::integer(2));
            Value target = Value::constant(other);
            target = std::move(moved);
            EXPECT_EQ(other.strong_count(), 1u);
            EXPECT_TRUE(moved.is_uninferable());
            EXPECT_EQ(r.count(), held + 1);
            EXPECT_EQ(value_key(target), key);
            // An instance carries no handle, so this assignment must drop the row's payload
            // without taking another.
            target = Value::instance({1, 4}, 3);
            EXPECT_EQ(r.count(), held);
            target = r.value;
            EXPECT_EQ(r.count(), held + 1);
        }
        // The block's locals are gone here, so their shares must be too.
        EXPECT_EQ(r.count(), held);
        // The row's share passes to `last` without a change in the count, and overwriting `last`
        // then gives it up, hence one less than `held`.
        Value last = std::move(r.value);
        last = Value();
        EXPECT_EQ(r.count(), held - 1);
    }
}

// These kinds have no payload to count, so the node, the instance id and the flag are checked
// themselves, on the target and on the emptied source.
TEST(Value, PlainKindsKeepTheirWordNodeAndFlagThroughMoves) {
    Value instance = Value::instance({1, 4}, 9);
    Value moved = std::move(instance);
    EXPECT_EQ(moved.instance_id(), 9u);
    EXPECT_EQ(moved.node(), (GNode{1, 4}));
    EXPECT_TRUE(instance.is_uninferable());
    EXPECT_EQ(instance.instance_id(), 0u);
    // Starts out as a synthetic property, so the flag of 0 below shows that move assignment
    // replaces the flag along with the kind and the id.
    Value property = Value::property({2, 5}, true);
    property = std::move(moved);
    EXPECT_EQ(property.kind(), ValueKind::Instance);
    EXPECT_EQ(property.instance_id(), 9u);
    EXPECT_EQ(property.flag(), 0u);
    Value copy = Value::property({2, 5}, true);
    Value synthetic = copy;
    EXPECT_TRUE(synthetic.is_synthetic());
    // Asking for the constant payload of another kind gives a result that tests false.
    EXPECT_FALSE(synthetic.constant());
}

TEST(Value, ConsumersAreBorrowedCallables) {
    std::vector<Value> got;
    // A named lambda, so it outlives the call to `produce`, as a borrowed callable must.
    auto collect = [&](Value v) {
        got.push_back(std::move(v));
        return got.size() < 2 ? Flow::Go : Flow::Stop;
    };
    auto produce = [](ValueConsumer consumer) {
        for (NodeId n = 0; n < 5; ++n)
            if (consumer(Value::node_ref({0, n})) == Flow::Stop)
                return InferOutcome::Stopped;
        return InferOutcome::Done;
    };
    // Node 0 makes the size 1 and gets Go, node 1 makes it 2 and gets Stop, so nodes 2 to 4 are
    // not offered. The value that draws the Stop has already been kept.
    EXPECT_EQ(produce(collect), InferOutcome::Stopped);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(is_raised(raised(InferenceErrorKind::UseDefault)));
    EXPECT_FALSE(is_raised(InferOutcome::Done));
}

} // namespace
} // namespace vexorin
