// Inferring found definitions, and the once-only accounting of synthesised values.
#include "pyinfer/infer/defining.h"

#include <gtest/gtest.h>

#include "infer_support.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/loading/settings.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// Each call makes a new payload, even for the same number. Tests about counting once therefore
// keep one Value and pass it again.
Value int_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

struct DefRun {
    std::vector<std::string> values;
    InferOutcome outcome = InferOutcome::Done;
};

// Collects the text of each value in the order it is handed on, along with the final outcome. With
// stop_first the callback answers Stop to the first value, which ends the run early.
DefRun run_definitions(ModuleGraph& g, const Definitions& defs, const ContextRef& ctx,
                       bool stop_first = false) {
    DefRun r;
    r.outcome = infer_defining_nodes(g, defs, ctx, std::nullopt, [&](Value v) {
        r.values.push_back(value_text(g, v));
        return stop_first ? Flow::Stop : Flow::Go;
    });
    return r;
}

TEST(DefiningNodes, OutcomesOfTheDefinitionList) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "undefined_name\n7\n");
        const GNode undefined = nodes_of_kind(*g, m, NodeKind::Name).front();
        const GNode seven = nodes_of_kind(*g, m, NodeKind::Const).front();

        // An empty definition list is an inference error, not a run that is Done with no values.
        DefRun empty = run_definitions(*g, {}, new_inference_context());
        EXPECT_TRUE(empty.values.empty());
        EXPECT_EQ(empty.outcome, raised(InferenceErrorKind::Inference));

        // The NameError of the first node is dropped because the second node gives a value, so the
        // run ends as Done.
        DefRun after_name_error = run_definitions(
            *g, {Definition::node(undefined), Definition::node(seven)}, new_inference_context());
        EXPECT_EQ(after_name_error.values, (std::vector<std::string>{"Node:Const=7"}));
        EXPECT_EQ(after_name_error.outcome, InferOutcome::Done);

        // The constant comes first and is answered with Stop, so the undefined name after it has
        // no effect on the outcome.
        DefRun stopped = run_definitions(*g, {Definition::node(seven), Definition::node(undefined)},
                                         new_inference_context(), true);
        EXPECT_EQ(stopped.values.size(), 1u);
        EXPECT_EQ(stopped.outcome, InferOutcome::Stopped);

        // An error other than Inference and NameError ends the run after the values
        // already handed on.
        g->env.max_depth = 0;
        // With max_depth at 0 the ready-made value still comes through, but inferring the node
        // raises Recursion. The limit stays set on g, so this case has to come last in the test.
        DefRun ended =
            run_definitions(*g, {Definition::value(int_value(1)), Definition::node(seven)},
                            new_inference_context());
        EXPECT_EQ(ended.values, (std::vector<std::string>{"Const:1"}));
        EXPECT_EQ(ended.outcome, raised(InferenceErrorKind::Recursion));
    });
}

TEST(DefiningNodes, SynthesisedValuesCountOnceAndRefusalsStick) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const Value one = int_value(1);
        ContextRef ctx = new_inference_context();
        // Both occurrences of the payload reach the callback, but the counter rises only once.
        DefRun twice = run_definitions(*g, {Definition::value(one), Definition::value(one)}, ctx);
        EXPECT_EQ(twice.values, (std::vector<std::string>{"Const:1", "Const:1"}));
        EXPECT_EQ(*ctx->value_counter, 1u);

        // The budget is spent: a new value is refused, and stays refused under a
        // new chain until the tables are cleared.
        const Value two = int_value(2);
        ContextRef spent = new_inference_context();
        *spent->value_counter = 101;
        EXPECT_EQ(run_definitions(*g, {Definition::value(two)}, spent).values,
                  (std::vector<std::string>{"U"}));
        // A refusal leaves the counter as it was.
        EXPECT_EQ(*spent->value_counter, 101u);
        // This counter starts at zero, so the second U comes from the refusal remembered in g and
        // not from a spent budget.
        ContextRef fresh = new_inference_context();
        EXPECT_EQ(run_definitions(*g, {Definition::value(two)}, fresh).values,
                  (std::vector<std::string>{"U"}));

        // Under another call the same payload is another key.
        ContextRef in_call = new_inference_context();
        // The call id is part of the key: under id 77 the remembered refusal does not apply, and 2
        // comes through.
        auto call = make_rc<CallContext>();
        call->call_id = 77;
        *in_call->call_context.write() = call;
        EXPECT_EQ(run_definitions(*g, {Definition::value(two)}, in_call).values,
                  (std::vector<std::string>{"Const:2"}));

        // Clearing must follow the checks above, since it drops the refusal they depend on.
        // Afterwards the same payload is accepted without a call.
        clear_synthesised_tables(*g);
        EXPECT_EQ(run_definitions(*g, {Definition::value(two)}, new_inference_context()).values,
                  (std::vector<std::string>{"Const:2"}));
    });
}

TEST(DefiningNodes, EnterAndGuardAccountForValuesAlone) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        ContextRef ctx = new_inference_context();
        const Value three = int_value(3);
        enter_synthesised_value(*g, three, *ctx);
        enter_synthesised_value(*g, three, *ctx);
        EXPECT_EQ(*ctx->value_counter, 1u);

        // An evaluated wrapper is accounted for like the constant it holds: the new payload brings
        // the counter from 1 to 2, and the result prints as the inner value.
        const Value wrapped = Value::evaluated(make_rc<Value>(int_value(4)));
        EXPECT_EQ(value_text(*g, guard_synthesised_value(*g, wrapped, *ctx)), "Const:4");
        EXPECT_EQ(*ctx->value_counter, 2u);

        // A dict falls under the same budget as a constant, and its refusal sticks too: the second
        // guard gets a new context and still answers Uninferable.
        const Value dict = Value::dict(make_rc<DictEntries>());
        ContextRef spent = new_inference_context();
        *spent->value_counter = 101;
        EXPECT_EQ(guard_synthesised_value(*g, dict, *spent).kind(), ValueKind::Uninferable);
        EXPECT_EQ(guard_synthesised_value(*g, dict, *new_inference_context()).kind(),
                  ValueKind::Uninferable);
        // Other kinds pass as they are.
        EXPECT_EQ(guard_synthesised_value(*g, Value::uninferable(), *spent).kind(),
                  ValueKind::Uninferable);
    });
}

// The refusal trace tells a first refusal (replay false) from a repeated one.
TEST(SynthesisedTrace, RefusalsShowWhetherTheyReplay) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const Value two = int_value(2);
        ContextRef spent = new_inference_context();
        *spent->value_counter = 101;
        set_trace_infer(true);
        ::testing::internal::CaptureStderr();
        // The first run is refused because its counter is spent, the second because g remembers
        // the refusal. ni shows the counter of the running context, hence 101 and then 0.
        run_definitions(*g, {Definition::value(two)}, spent);
        run_definitions(*g, {Definition::value(two)}, new_inference_context());
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The trace switch is not part of g, so it has to be turned off by hand before other tests
        // run.
        set_trace_infer(false);
        EXPECT_EQ(err, "SYNTH-TRUNC replay=false ni=101\nSYNTH-TRUNC replay=true ni=0\n");
    });
}

} // namespace
} // namespace vexorin::testing
