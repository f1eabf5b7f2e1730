/*
 * Tests inference from the outside in: source text is registered as a module, a node is picked by
 * kind, and the values and outcome it gives are compared. One table covers the result per node
 * kind; the other tests cover the limits on values and depth, what enters the cache and under
 * which key, bound values that replace a node's own answer, and the identity of values. Work on a
 * graph runs inside on_engine_thread with an engine booted for that test. Several tests set the
 * depth by hand and put it back to 0 before they end.
 */
#include "pyinfer/infer/infer.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infer_support.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/dispatch.h"

namespace vexorin {
namespace {

using testing::boot_fixture_engine;
using testing::infer_text;
using testing::nodes_of_kind;
using testing::on_engine_thread;
using testing::register_source;

// The first node of `kind` in "x = <expr>" infers to `want`.
struct KindRow {
    const char* source;
    // Picks the node to infer, which need not be the whole right-hand side: the same source serves
    // for its Const, its Module and its Assign.
    NodeKind kind;
    // The exact text from infer_text: each value followed by a space, then "; " and the outcome. A
    // text that starts with ";" therefore means that no value came out.
    const char* want;
};

TEST(InferByKind, EachKindGetsItsRule) {
    // "Node:" results are nodes of the tree, "Const:", "Seq" and "Dict:" results are computed
    // values. An unknown test keeps both branches (`1 if a else 2` gives 1 and 2), a known one
    // keeps one (`[0]` is a non-empty list, so true). In `{**{1: 2}, 3: 4, 1: 5}` the later key 1
    // replaces the unpacked one, which leaves 2 entries. In `f'{1:{2}}'` the inner 2 is the width,
    // so 1 is padded to " 1".
    const KindRow rows[] = {
        {"x = 1\n", NodeKind::Const, "Node:Const=1 ; Done"},
        {"x = 1[1:2]\n", NodeKind::Slice, "Node:Slice ; Done"},
        {"x = lambda: 0\n", NodeKind::Lambda, "Node:Lambda ; Done"},
        {"class C: pass\n", NodeKind::ClassDef, "Node:ClassDef ; Done"},
        {"def f(): pass\n", NodeKind::FunctionDef, "Node:FunctionDef ; Done"},
        {"x = 1\n", NodeKind::Module, "Node:Module ; Done"},
        {"x = [a, b]\n", NodeKind::List, "Node:List ; Done"},
        {"x = {1: 2}\n", NodeKind::Dict, "Node:Dict ; Done"},
        {"x = (y := 1)\n", NodeKind::NamedExpr, "; Raised0"},
        {"x = [i for i in a]\n", NodeKind::ListComp, "; Raised0"},
        {"x = 1\n", NodeKind::Assign, "; Raised0"},
        {"x = a\n", NodeKind::Name, "; Raised1"},
        {"x = a.b\n", NodeKind::Attribute, "; Raised1"},
        {"x = f()\n", NodeKind::Call, "; Raised1"},
        {"x = 1 + 2\n", NodeKind::BinOp, "Const:3 ; Done"},
        {"x = -1\n", NodeKind::UnaryOp, "Const:-1 ; Done"},
        {"x = 1 if a else 2\n", NodeKind::IfExp, "Node:Const=1 Node:Const=2 ; Done"},
        {"x = 1 if 0 else 2\n", NodeKind::IfExp, "Node:Const=2 ; Done"},
        {"x = 1 if [0] else 2\n", NodeKind::IfExp, "Node:Const=1 ; Done"},
        {"x = 0 or 'a'\n", NodeKind::BoolOp, "Node:Const=a ; Done"},
        {"x = 1 or 'a'\n", NodeKind::BoolOp, "Node:Const=1 ; Done"},
        {"x = 1 and 2 and 3\n", NodeKind::BoolOp, "Node:Const=3 ; Done"},
        {"x = 1 and 0 and 3\n", NodeKind::BoolOp, "Node:Const=0 ; Done"},
        {"x = a or 1\n", NodeKind::BoolOp, "; Raised1"},
        {"x = 1 < 2\n", NodeKind::Compare, "Const:True ; Done"},
        {"x = 1 > 2\n", NodeKind::Compare, "Const:False ; Done"},
        {"x = 1 is 1\n", NodeKind::Compare, "U ; Done"},
        {"x = a < 1\n", NodeKind::Compare, "; Raised1"},
        {"x = [*(1, 2), b]\n", NodeKind::List, "Seq0:3 ; Done"},
        {"x = (*[1], (y := 2))\n", NodeKind::Tuple, "Seq1:2 ; Done"},
        {"x = [*a]\n", NodeKind::List, "; Raised0"},
        {"x = {**{1: 2}, 3: 4, 1: 5}\n", NodeKind::Dict, "Dict:2 ; Done"},
        {"x = {**[1]}\n", NodeKind::Dict, "; Raised0"},
        {"x = {1: a}\n", NodeKind::Dict, "Node:Dict ; Done"},
        {"x = {**{}, 1: a}\n", NodeKind::Dict, "; Raised0"},
        {"x = f''\n", NodeKind::JoinedStr, "Const: ; Done"},
        {"x = f'ab'\n", NodeKind::JoinedStr, "Node:Const=ab ; Done"},
        {"x = f'{42}'\n", NodeKind::JoinedStr, "Const:42 ; Done"},
        {"x = f'{3.5:>6}|'\n", NodeKind::JoinedStr, "Const:   3.5| ; Done"},
        {"x = f'{1 if a else 2}-{3}'\n", NodeKind::JoinedStr, "Const:1-3 Const:2-3 ; Done"},
        {"x = f'{a}-{3}'\n", NodeKind::JoinedStr, "U ; Done"},
        {"x = f'{a}'\n", NodeKind::JoinedStr, "U ; Done"},
        {"x = f'{1:{2}}'\n", NodeKind::JoinedStr, "Const: 1 ; Done"},
        {"x = f'{[1]}'\n", NodeKind::JoinedStr,
         "Const:List.list(ctx=<Context.Load: 1>,\n          elts=[<Const.int l.1 at 0x102345678>]) "
         "; Done"},
        {"x = f'{1 if a else 2:{a}}'\n", NodeKind::FormattedValue, "U ; Done"},
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        int i = 0;
        for (const KindRow& row : rows) {
            // The rows share one engine, so each needs a module name of its own; `x = 1` occurs in
            // several rows and gets separate nodes each time.
            ModId m = register_source(*graph, "m" + std::to_string(i++), row.source);
            // Pre-order puts an outer node before those inside it, so front() is the outer dict in
            // `{**{1: 2}, 3: 4, 1: 5}`.
            std::vector<GNode> found = nodes_of_kind(*graph, m, row.kind);
            // front() on an empty vector is undefined, so a missing node ends the loop here, while
            // a wrong text below lets the other rows go on.
            ASSERT_FALSE(found.empty()) << row.source;
            EXPECT_EQ(infer_text(*graph, found.front()), row.want) << row.source;
        }
    });
}

// An IfExp chain "c0 if u else c1 if u else ... cK" whose test is unknown yields
// every constant in order.
std::string ifexp_chain(int first, int count) {
    std::string s;
    // Stops one short, since the last constant has no test after it: ifexp_chain(1, 3) gives "1 if
    // u else 2 if u else 3".
    for (int i = 0; i + 1 < count; ++i)
        s += std::to_string(first + i) + " if u else ";
    return s + std::to_string(first + count - 1);
}

// Infers every IfExp of the module innermost first, each under its own context, so
// that later runs replay them from the cache without counting their values.
void warm_ifexps(ModuleGraph& graph, ModId m) {
    std::vector<GNode> ifexps = nodes_of_kind(graph, m, NodeKind::IfExp);
    // In a chain each IfExp is the else branch of the one before, so pre-order lists the outermost
    // first and the reverse walk reaches a node after the one it depends on is done.
    for (auto it = ifexps.rbegin(); it != ifexps.rend(); ++it)
        ASSERT_EQ(infer_all_values(graph, *it, new_inference_context()).outcome,
                  InferOutcome::Done);
}

// `(75 true constants and 0) or (75 other constants)`: 150 distinct values.
ModId module_of_150_values(ModuleGraph& graph, const std::string& name) {
    // The left side gives 1 to 75 and then 0. The true ones are results of the `or` themselves;
    // only the 0 lets the right side's 200 to 274 through, which makes 75 + 75.
    std::string src =
        "x = (" + ifexp_chain(1, 75) + " if u else 0) or (" + ifexp_chain(200, 75) + ")\n";
    ModId m = register_source(graph, name, src);
    // Must come before the BoolOp is inferred: the values of the inner IfExps would otherwise
    // count towards the same limit that the tests want the BoolOp to reach.
    warm_ifexps(graph, m);
    return m;
}

TEST(InferNode, AHundredValuesThenOneUninferable) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = module_of_150_values(*graph, "go");
        GNode boolop = nodes_of_kind(*graph, m, NodeKind::BoolOp).front();
        InferredValues first = infer_all_values(*graph, boolop, new_inference_context());
        // 100 real values plus the closing Uninferable; the other 50 are dropped, and the outcome
        // is still Done.
        ASSERT_EQ(first.values.size(), 101u);
        EXPECT_EQ(first.outcome, InferOutcome::Done);
        EXPECT_TRUE(first.values.back().is_uninferable());
        // Index 99 is the hundredth value, the last real one before the placeholder at index 100.
        EXPECT_FALSE(first.values[99].is_uninferable());
        // The replay gives exactly the stored 101.
        InferredValues again = infer_all_values(*graph, boolop, new_inference_context());
        ASSERT_EQ(again.values.size(), 101u);
        for (std::size_t i = 0; i < 101; ++i)
            EXPECT_EQ(value_key(again.values[i]), value_key(first.values[i]));
    });
}

TEST(InferNode, StopAtThePlaceholderCachesNothing) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = module_of_150_values(*graph, "stop");
        GNode boolop = nodes_of_kind(*graph, m, NodeKind::BoolOp).front();
        ContextRef ctx = new_inference_context();
        std::size_t seen = 0;
        InferOutcome o = infer_node(*graph, boolop.m, boolop.n, ctx, [&](Value v) {
            ++seen;
            // Stops on the very last value of the run, so nothing is lost to the caller, yet the
            // outcome is Stopped and not Done.
            return v.is_uninferable() ? Flow::Stop : Flow::Go;
        });
        EXPECT_EQ(o, InferOutcome::Stopped);
        EXPECT_EQ(seen, 101u);
        // Only a run that ends by itself is stored. The key is built from the same context that
        // the run used, so a stored entry would be found here.
        EXPECT_FALSE(
            graph->infer.inference_cache.read()->contains(inference_cache_key(boolop, *ctx)));
    });
}

TEST(InferNode, ChainCounterOverAHundredGivesOneUninferablePerNode) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "chain", "x = 1\ny = 2\n");
        std::vector<GNode> consts = nodes_of_kind(*graph, m, NodeKind::Const);
        ContextRef ctx = new_inference_context();
        *ctx->value_counter = 101;
        // The counter is already past 100 before the node starts, so even a plain constant is
        // answered with the placeholder.
        InferredValues all = infer_all_values(*graph, consts[0], ctx);
        ASSERT_EQ(all.values.size(), 1u);
        EXPECT_TRUE(all.values[0].is_uninferable());
        *ctx->value_counter = 100; // at the limit a value still passes
        // Uses the other constant, so that nothing kept from the first call can answer.
        all = infer_all_values(*graph, consts[1], ctx);
        ASSERT_EQ(all.values.size(), 1u);
        EXPECT_EQ(all.values[0].kind(), ValueKind::NodeRef);
        // The value that passed was counted: 100 became 101, which would block the next node in
        // this context.
        EXPECT_EQ(*ctx->value_counter, 101u);
    });
}

TEST(InferNode, DepthLimitAndBoundValues) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "depth", "x = 1\ny = 2\n");
        std::vector<GNode> consts = nodes_of_kind(*graph, m, NodeKind::Const);
        graph->infer.depth = graph->env.max_depth;
        int delivered = 0;
        auto count = [&](Value) {
            ++delivered;
            return Flow::Go;
        };
        // At the limit the call ends with Recursion before the sink is reached, as the zero count
        // below confirms.
        EXPECT_EQ(infer_node(*graph, m, consts[0].n, new_inference_context(), count),
                  raised(InferenceErrorKind::Recursion));
        EXPECT_EQ(delivered, 0);

        // A directly answered node yields its bound value without a level of depth.
        Value bound = Value::constant(make_rc<ConstValue>(ConstValue::integer(7)));
        graph->overlays.bound_values.write()->insert({consts[1], bound});
        // The mark is what makes the answer direct. An entry in `bound_values` without it goes
        // through the per-kind rules, as BoundMapRedirectsAndAnswersInTheRules shows.
        graph->overlays.bound_value_marks.write()->insert(consts[1]);
        graph->infer.depth = graph->env.max_depth - 1;
        FirstValue first = infer_first_value(*graph, consts[1], new_inference_context());
        ASSERT_TRUE(first.value);
        // Equal keys show that the bound 7 came back and not the node's own constant 2.
        EXPECT_EQ(value_key(*first.value), value_key(bound));
        EXPECT_EQ(graph->infer.depth, graph->env.max_depth - 1);
        // The depth was set by hand, so no guard will lower it.
        graph->infer.depth = 0;
    });
}

// A step one level deeper is undone as it ends, also when an exception leaves it;
// the limit is the engine's.
TEST(InferDepth, GuardsLowerTheDepthOnEveryExit) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        EXPECT_EQ(inference_depth(*graph), 0u);
        {
            // Each guard adds one level for its own lifetime, so two in one scope give 2, and both
            // are gone at the closing brace.
            const DepthGuard outer(*graph);
            const DepthGuard inner(*graph);
            EXPECT_EQ(inference_depth(*graph), 2u);
        }
        EXPECT_EQ(inference_depth(*graph), 0u);
        // Unwinding destroys `deeper` before the exception reaches EXPECT_THROW, so the level is
        // given back without a catch in the block.
        EXPECT_THROW(
            {
                const DepthGuard deeper(*graph);
                throw std::bad_alloc();
            },
            std::bad_alloc);
        EXPECT_EQ(inference_depth(*graph), 0u);
        // One below the limit is the boundary case: not yet at the maximum, but a single guard
        // gets there.
        graph->infer.depth = graph->env.max_depth - 1;
        EXPECT_FALSE(at_max_depth(*graph));
        {
            const DepthGuard deeper(*graph);
            EXPECT_TRUE(at_max_depth(*graph));
        }
        EXPECT_FALSE(at_max_depth(*graph));
        graph->infer.depth = 0;
    });
}

TEST(InferNode, BoundMapRedirectsAndAnswersInTheRules) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "bound", "x = 1\ny = a\nz = 3\n");
        std::vector<GNode> consts = nodes_of_kind(*graph, m, NodeKind::Const);
        GNode name = nodes_of_kind(*graph, m, NodeKind::Name).front();
        // A redirect infers the target in the node's place.
        graph->overlays.bound_values.write()->insert({name, consts[0]});
        EXPECT_EQ(infer_text(*graph, name), "Node:Const=1 ; Done");
        // A map value without the direct mark is answered by the per-kind rules,
        // whatever the node's kind (past the depth rise, and cached).
        Value bound = Value::constant(make_rc<ConstValue>(ConstValue::str("s")));
        // `consts[1]` is the 3 on the last line; the text "s" in its place shows that the bound
        // value wins over the node's own kind.
        graph->overlays.bound_values.write()->insert({consts[1], bound});
        EXPECT_EQ(infer_text(*graph, consts[1]), "Const:s ; Done");
        graph->infer.depth = graph->env.max_depth;
        // The call above has already inferred and stored this node, yet the limit still answers,
        // so depth is tested ahead of the cache.
        EXPECT_EQ(infer_text(*graph, consts[1]), "; Raised3");
        graph->infer.depth = 0;
    });
}

TEST(InferNode, StopsAndRaisesAreNotCached) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "nocache", "x = 1 if u else 2 if u else 3\ny = a\n");
        GNode ifexp = nodes_of_kind(*graph, m, NodeKind::IfExp).front();
        ContextRef ctx = new_inference_context();
        // Takes one value and ends the run early, which leaves the list of three incomplete;
        // caching it would hide 2 and 3 from later callers.
        FirstValue first = infer_first_value(*graph, ifexp, ctx);
        ASSERT_TRUE(first.value);
        EXPECT_EQ(testing::value_text(*graph, *first.value), "Node:Const=1");
        EXPECT_FALSE(
            graph->infer.inference_cache.read()->contains(inference_cache_key(ifexp, *ctx)));
        // Three values are not a single one, so the result is empty.
        EXPECT_FALSE(infer_only_value(*graph, ifexp, ctx));
        EXPECT_EQ(infer_text(*graph, ifexp), "Node:Const=1 Node:Const=2 Node:Const=3 ; Done");
        // infer_text made its own context, yet the key built from `ctx` finds the entry: with
        // nothing bound, separate contexts share one key.
        EXPECT_TRUE(
            graph->infer.inference_cache.read()->contains(inference_cache_key(ifexp, *ctx)));

        GNode name = nodes_of_kind(*graph, m, NodeKind::Name).back();
        FirstValue raised_first = infer_first_value(*graph, name, ctx);
        EXPECT_EQ(raised_first.error, InferenceErrorKind::NameError);
        // An error isn't stored either, so a later call infers the name again.
        EXPECT_FALSE(
            graph->infer.inference_cache.read()->contains(inference_cache_key(name, *ctx)));
        GNode one = nodes_of_kind(*graph, m, NodeKind::Const).front();
        EXPECT_TRUE(infer_only_value(*graph, one, ctx));
    });
}

TEST(InferNode, CacheKeysFollowTheBoundValueIdentity) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "keys", "x = 1\n");
        GNode one = nodes_of_kind(*graph, m, NodeKind::Const).front();
        // Builds a new constant on each call, so the two receivers are equal in content but are
        // different objects.
        auto receiver = [] { return Value::constant(make_rc<ConstValue>(ConstValue::integer(1))); };
        ContextRef a = context_with_bound_value(new_inference_context(), receiver());
        ContextRef b = context_with_bound_value(new_inference_context(), receiver());
        EXPECT_FALSE(inference_cache_key(one, *a) == inference_cache_key(one, *b));
        // A cloned context keeps the same bound object, not an equal copy, so it still finds
        // entries made under `a`.
        EXPECT_TRUE(inference_cache_key(one, *a) ==
                    inference_cache_key(one, *clone_inference_context(a)));
        ASSERT_TRUE(infer_only_value(*graph, one, a));
        EXPECT_TRUE(graph->infer.inference_cache.read()->contains(inference_cache_key(one, *a)));
        // The result stored under `a` must not answer for `b`, though both receivers are the
        // integer 1.
        EXPECT_FALSE(graph->infer.inference_cache.read()->contains(inference_cache_key(one, *b)));
    });
}

TEST(InferByKind, GuardedRulesAndTheIdentityFilter) {
    on_engine_thread([] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "guard", "x = 1 or 1\ny = a + b\n");
        GNode boolop = nodes_of_kind(*graph, m, NodeKind::BoolOp).front();
        GNode binop = nodes_of_kind(*graph, m, NodeKind::BinOp).front();
        // On the path already: a guarded rule raises, a BinOp gives one Uninferable.
        for (GNode g : {boolop, binop}) {
            ContextRef ctx = new_inference_context();
            // Puts the node on the context's path by hand, as if its own inference had come back
            // to it.
            context_push_path(*ctx, g.m, g.n);
            InferredValues all;
            // Calls the rules directly and not through infer_node, so the outcomes below are those
            // of the rules themselves.
            InferOutcome o = infer_by_kind(*graph, g.m, g.n, ctx, CollectValue{all.values});
            if (g == boolop) {
                EXPECT_EQ(o, raised(InferenceErrorKind::Inference));
                EXPECT_TRUE(all.values.empty());
            } else {
                EXPECT_EQ(o, InferOutcome::Done);
                ASSERT_EQ(all.values.size(), 1u);
                EXPECT_TRUE(all.values[0].is_uninferable());
            }
        }
        // Instances and node references of one class are one identity; separately
        // built equal constants are two; exception instances go by id alone.
        auto c1 = Value::constant(make_rc<ConstValue>(ConstValue::integer(1)));
        auto c2 = Value::constant(make_rc<ConstValue>(ConstValue::integer(1)));
        // The instance id 9 plays no part: both values stand for the class node {1, 2}.
        EXPECT_EQ(value_identity_key(Value::node_ref({1, 2})),
                  value_identity_key(Value::instance({1, 2}, 9)));
        EXPECT_NE(value_identity_key(c1), value_identity_key(c2));
        // A copy of a Value shares its constant, so unlike `c2` it keeps the identity of `c1`.
        EXPECT_EQ(value_identity_key(c1), value_identity_key(Value(c1)));
        EXPECT_EQ(value_identity_key(Value::exception_instance({1, 2}, 5)),
                  value_identity_key(Value::exception_instance({3, 4}, 5)));
        // A value of this kind has no identity key, so there is nothing to compare it by.
        EXPECT_FALSE(value_identity_key(Value::union_type()));
        // With the flag false, Recursion is turned into the general Inference error; with true it
        // is passed on unchanged.
        EXPECT_EQ(nothing_inferred_rule(raised(InferenceErrorKind::Recursion), false),
                  raised(InferenceErrorKind::Inference));
        EXPECT_EQ(nothing_inferred_rule(raised(InferenceErrorKind::Recursion), true),
                  raised(InferenceErrorKind::Recursion));
    });
}

TEST(Value, IsThreeWordsAndKeepsItsPayloadThroughMoves) {
    // Three words of 8 bytes, so a Value holds a handle to a list or constant and not its
    // contents.
    static_assert(sizeof(Value) == 24);
    auto list = make_rc<ValueList>(ValueList{Value::node_ref({0, 1})});
    Value a = Value::sequence(SequenceKind::Tuple, list);
    Value b = std::move(a);
    // A moved-from Value is well defined here: it reads as Uninferable and has given up its
    // payload.
    EXPECT_TRUE(a.is_uninferable());
    // One count for `list` and one for `b`; the move handed the reference over and added none.
    EXPECT_EQ(list.strong_count(), 2u);
    Value c = b;
    EXPECT_EQ(list.strong_count(), 3u);
    c = Value::instance({1, 1}, 3);
    // Assigning over `c` releases the sequence it shared, so the count falls from 3 back to 2.
    EXPECT_EQ(list.strong_count(), 2u);
    EXPECT_EQ(c.instance_id(), 3u);
    EXPECT_EQ(b.sequence_kind(), SequenceKind::Tuple);
    EXPECT_EQ(b.elements()->size(), 1u);
    // Asking a sequence for dict entries gives an empty result instead of misreading the payload.
    EXPECT_FALSE(b.entries());
}

} // namespace
} // namespace vexorin
