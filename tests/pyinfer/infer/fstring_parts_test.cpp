// The f-string parts: every combination of the part values joined, with the size
// limit, the placeholder and stopping; the first call result at the depth limit; and
// the class-to-instance adapter.
#include "pyinfer/infer/fstring_parts.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/fstring.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/infer_support.h"
#include "pyinfer/infer/query.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;
using testing::with_source_module;

// A joined value as the tests write it: U, the string's text, or its length when it
// is long.
std::string joined_value_text(const ModuleGraph& graph, const Value& v) {
    if (v.is_uninferable())
        return "U";
    const ConstValue* c = value_constant_ptr(graph, v);
    const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
    if (!s)
        return "?";
    return s->utf8.size() > 40 ? "len=" + std::to_string(s->utf8.size()) : s->utf8.str();
}

// How the f-strings are inferred: the consumer asks to stop at its `stop_at`-th
// value (0: never); `at_depth_limit` starts the inference at the depth limit.
struct HowInferred {
    std::size_t stop_at = 0;
    bool at_depth_limit = false;
};

// Each f-string (one per line after the prelude) inferred under a new context, as
// "value value ... ; outcome".
std::vector<std::string> joined_values(std::string_view prelude,
                                       const std::vector<std::string>& fstrings, HowInferred how) {
    std::string source(prelude);
    for (const std::string& f : fstrings)
        source += "x = " + f + "\n";
    std::vector<std::string> out;
    with_source_module(source, [&](ModuleGraph& graph, ModId m) {
        const std::vector<GNode> joined = testing::nodes_of_kind(graph, m, NodeKind::JoinedStr);
        ASSERT_EQ(joined.size(), fstrings.size());
        for (const GNode& g : joined) {
            std::string text;
            std::size_t seen = 0;
            graph.infer.depth = how.at_depth_limit ? graph.env.max_depth : 0;
            const InferOutcome o =
                infer_joined_str_node(graph, g.m, g.n, new_inference_context(), [&](Value v) {
                    text += joined_value_text(graph, v) + " ";
                    return ++seen == how.stop_at ? Flow::Stop : Flow::Go;
                });
            graph.infer.depth = 0;
            out.push_back(text + "; " + testing::outcome_text(o));
        }
    });
    return out;
}

struct JoinRow {
    std::string fstring;
    std::string want;
};

void expect_joined(std::string_view prelude, const std::vector<JoinRow>& rows,
                   HowInferred how = {}) {
    std::vector<std::string> fstrings;
    for (const JoinRow& row : rows)
        fstrings.push_back(row.fstring);
    const std::vector<std::string> got = joined_values(prelude, fstrings, how);
    ASSERT_EQ(got.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(got[i], rows[i].want) << rows[i].fstring;
}

// Every combination of the part values, the first part varying slowest; texts of
// different lengths at several levels show that each level gives back exactly the
// text it added.
TEST(JoinedStrParts, EveryCombinationInOrder) {
    expect_joined(
        "",
        {
            {"f'{\"a\" if c else \"bcd\"}{\"\" if c else \"xy\"}-'", "a- axy- bcd- bcdxy- ; Done"},
            {"f'<{1 if c else 22}|{3 if c else 44}|{5 if c else 66}>'",
             "<1|3|5> <1|3|66> <1|44|5> <1|44|66> <22|3|5> <22|3|66> <22|44|5> <22|44|66> ; Done"},
            {"f'{a}{1 if c else 22}'", "U {Uninferable}22 ; Done"},
            {"f'{1 if c else 22}{a}{3 if c else 44}'",
             "U 1{Uninferable}44 22{Uninferable}3 22{Uninferable}44 ; Done"},
            {"f'{1 if c else 22}{3 if c else (1).zz}'", "13 U 223 22{Uninferable} ; Done"},
        });
}

// `half`: a literal of 50,000,000 bytes, half the size limit of constant texts (a
// literal, so that no f-string folds it again under its new context).
std::string half_of_the_limit() {
    return "half = '" + std::string(50'000'000, 'h') + "'\n";
}

// A combination whose whole text would pass 100,000,000 bytes is Uninferable, wherever
// its long parts stand, and the combinations after it are built again in full; an
// Uninferable for the size counts as the first unknown, so a later placeholder text
// is handed on.
TEST(JoinedStrParts, SizeLimitPerCombination) {
    expect_joined(half_of_the_limit(),
                  {
                      {"f'{half}{half}{\"\" if c else \"!\"}'", "len=100000000 U ; Done"},
                      {"f'{half}{half}{\"!\" if c else \"\"}'", "U len=100000000 ; Done"},
                      {"f'{\"!\" if c else \"\"}{half}{half}'", "U len=100000000 ; Done"},
                      {"f'{half}{\"!\" if c else \"\"}{half}{\"\" if c else \"?\"}'",
                       "U U len=100000000 U ; Done"},
                      {"f'{half if c else \"s\"}{half}{a}'", "U len=50000014 ; Done"},
                  });
}

// A consumer that asks to stop ends the whole combination at once, at any level.
TEST(JoinedStrParts, StopEndsEveryLevel) {
    const std::string fstring = "f'<{1 if c else 22}|{3 if c else 44}>'";
    const char* want[] = {"<1|3> ; Stopped", "<1|3> <1|44> ; Stopped",
                          "<1|3> <1|44> <22|3> ; Stopped", "<1|3> <1|44> <22|3> <22|44> ; Stopped"};
    for (std::size_t k = 1; k <= std::size(want); ++k)
        expect_joined("", {{fstring, want[k - 1]}}, {.stop_at = k});
    expect_joined(half_of_the_limit(), {{"f'{half}{half}{\"!\" if c else \"\"}'", "U ; Stopped"}},
                  {.stop_at = 1});
}

// A part that raises, here a field at the depth limit, ends the combination with its
// error, at the first part or under a literal part before it.
TEST(JoinedStrParts, ARaisedPartEndsWithItsError) {
    expect_joined("",
                  {
                      {"f'{1}a'", "; Raised3"},
                      {"f'a{1}'", "; Raised3"},
                      {"f'ab{1}{2}'", "; Raised3"},
                      {"f'ab'", "ab ; Done"},
                  },
                  {.at_depth_limit = true});
}

TEST(FirstCallResult, AtTheDepthLimitGivesRecursionWithoutCalling) {
    with_source_module("def f(): return 1\n", [](ModuleGraph& graph, ModId m) {
        const Value f =
            Value::node_ref({m, *find_node_at(graph, m, {1, 0, NodeKind::FunctionDef})});
        graph.infer.depth = graph.env.max_depth;
        FirstValue first = first_call_result(graph, f, std::nullopt, new_inference_context());
        EXPECT_FALSE(first.value);
        EXPECT_EQ(first.error, InferenceErrorKind::Recursion);
        EXPECT_EQ(graph.infer.depth, graph.env.max_depth);
        // One level below the limit the call runs, and its `return` value needs one more.
        graph.infer.depth = graph.env.max_depth - 2;
        first = first_call_result(graph, f, std::nullopt, new_inference_context());
        ASSERT_TRUE(first.value);
        EXPECT_EQ(value_dump_text(graph, *first.value), "Const:int:1");
        EXPECT_TRUE(first.value);
        EXPECT_EQ(graph.infer.depth, graph.env.max_depth - 2);
        graph.infer.depth = 0;
    });
}

TEST(ClassesAsInstances, OnlyClassesChangeAndOnlyWithTheFlag) {
    with_source_module("class C: pass\ndef f(): pass\n", [](ModuleGraph& graph, ModId m) {
        const Value cls = Value::node_ref({m, *find_node_at(graph, m, {1, 0, NodeKind::ClassDef})});
        const Value fn =
            Value::node_ref({m, *find_node_at(graph, m, {2, 0, NodeKind::FunctionDef})});
        for (bool flag : {false, true}) {
            ValueList out;
            CollectValue collect{out};
            bool stopped = false;
            ClassesAsInstances adapter{flag, graph, collect, stopped};
            for (const Value& v : {cls, fn, Value::uninferable()})
                EXPECT_EQ(adapter(v), Flow::Go);
            ASSERT_EQ(out.size(), 3u);
            EXPECT_EQ(value_dump_text(graph, out[0]), flag ? "Inst:m.C" : "Class:m.C");
            EXPECT_EQ(value_key(out[1]), value_key(fn));
            EXPECT_TRUE(out[2].is_uninferable());
            EXPECT_FALSE(stopped);
        }
        std::optional<Value> slot;
        KeepFirstValue keep{slot};
        bool stopped = false;
        const bool flag = false;
        ClassesAsInstances adapter{flag, graph, keep, stopped};
        EXPECT_EQ(adapter(fn), Flow::Stop);
        EXPECT_TRUE(stopped);
    });
}

} // namespace
} // namespace vexorin
