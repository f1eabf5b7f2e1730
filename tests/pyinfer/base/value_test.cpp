#include "pyinfer/base/value.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include "pyinfer/base/ctx.h"

namespace vexorin {
namespace {

Value const_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

TEST(Value, ClonesShareTheirPayloadAndTheirKey) {
    auto entries = make_rc<DictEntries>();
    entries->push_back({const_value(1), Value::node_ref({0, 3})});
    Value first = Value::dict(entries);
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
    auto recv_same_key = make_rc<Value>(Value::instance({1, 4}, 9));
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
        if (r.equal)
            EXPECT_EQ(ValueKeyHash{}(ka), ValueKeyHash{}(kb));
    }
    EXPECT_TRUE(value_key_equal(std::nullopt, std::nullopt));
    EXPECT_FALSE(value_key_equal(value_key(Value()), std::nullopt));
}

TEST(Value, ConsumersAreBorrowedCallables) {
    std::vector<Value> got;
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
    EXPECT_EQ(produce(collect), InferOutcome::Stopped);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(is_raised(raised(InferenceErrorKind::UseDefault)));
    EXPECT_FALSE(is_raised(InferOutcome::Done));
}

} // namespace
} // namespace vexorin
