// The checkers' shared caches: the LRU tables' eviction order and the cached single-value
// and all-values answers the families ask through the context.
#include <gtest/gtest.h>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/stamp_lru.h"
#include "pyinfer/infer/dump_text.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

// The value of the module's last statement, an expression statement.
GNode last_expression(const ModuleGraph& graph, ModId m) {
    // The body must not be empty and must end in an expression statement, since the last node is
    // read as one. Statement ids are local to the module, so each is paired with m again.
    const auto& body = graph_node(graph, {m, 0}).as<nodes::Module>().body;
    return {m, graph_node(graph, {m, body.back()}).as<nodes::Value>().value};
}

// The dump text of the value; a node reference also gives the node's line.
std::string dump_or_none(const ModuleGraph& graph, const std::optional<Value>& v) {
    if (!v)
        return "<none>";
    // The dump takes a list of values, so the single value is passed as a span of length one.
    std::string text = dump_values_joined(graph, std::span<const Value>(&*v, 1));
    if (v->kind() == ValueKind::NodeRef)
        text += "@" + std::to_string(graph_position(graph, v->node()).lineno);
    return text;
}

// Fills the table to its 1024 entries, then checks which key each further insert pushes out. The
// lookup of node 0 moves it to the recent end, so node 1 goes first and node 2 next.
TEST(CheckerLruTable, EvictsTheLeastRecentlyUsedCountingLookups) {
    CheckerLru<int> lru(1024);
    for (NodeId n = 0; n < 1024; ++n)
        lru.insert({0, n}, static_cast<int>(n));
    EXPECT_EQ(lru.get({0, 0}), 0); // node 0 is now the most recent
    EXPECT_FALSE(lru.get({0, 5000}));
    // Read after the hit and the miss, so the difference checked below is the tick of the one
    // insert.
    const std::uint64_t clock = lru.clock();
    lru.insert({0, 1024}, 1024);
    EXPECT_EQ(lru.clock(), clock + 1);
    EXPECT_EQ(lru.size(), 1024u);
    EXPECT_TRUE(lru.contains({0, 0}));
    EXPECT_FALSE(lru.contains({0, 1}));
    lru.insert({0, 1025}, 1025);
    EXPECT_FALSE(lru.contains({0, 2}));
}

// A full table makes room before it looks whether the key is already there. Inserting a present
// key can therefore shrink the table by one, as here from 3 entries to 2.
TEST(CheckerLruTable, InsertingAPresentKeyIntoAFullTableEvictsFirst) {
    CheckerLru<int> lru(3);
    lru.insert({0, 1}, 1);
    lru.insert({0, 2}, 2);
    lru.insert({0, 3}, 3);
    lru.insert({0, 3}, 30); // evicts node 1, then replaces node 3
    EXPECT_EQ(lru.size(), 2u);
    EXPECT_FALSE(lru.contains({0, 1}));
    EXPECT_EQ(lru.get({0, 3}), 30);
    // The table holds nodes 2 and 3 at this point, so node 4 fills the free place and nothing is
    // evicted. Node 2 is left as the least recent, because node 3 was just looked up.
    lru.insert({0, 4}, 4);
    lru.insert({0, 2}, 20); // node 2 is the least recent: evicted, then entered again
    EXPECT_EQ(lru.size(), 3u);
    EXPECT_EQ(lru.get({0, 2}), 20);
}

// The loop makes 3000 lookups over three keys, and each leaves the key's earlier stamp out of
// date. The count must stay within 513 instead of growing with the lookups, and node 0, not used
// since its insert, must still be the one evicted.
TEST(CheckerLruTable, StaleStampsAreCompactedWithoutChangingTheOrder) {
    CheckerLru<int> lru(4);
    for (NodeId n = 0; n < 4; ++n)
        lru.insert({0, n}, 0);
    for (int round = 0; round < 1000; ++round)
        for (NodeId n : {1u, 2u, 3u})
            lru.get({0, n});
    EXPECT_LE(lru.stamp_count(), 8u * 64u + 1);
    lru.insert({0, 9}, 9);
    EXPECT_FALSE(lru.contains({0, 0}));
    EXPECT_TRUE(lru.contains({0, 1}));
}

// The table must evict exactly what a stamped table evicts when every use, hit or
// miss, takes the next tick, whatever mix of hits, misses, fresh keys and
// replacements reaches it.
TEST(CheckerLruTable, EvictsAsAStampedTableDoesOverMixedUses) {
    // Capacity 1 is the edge case where each insert into a filled table evicts its sole entry.
    for (std::uint64_t cap : {1u, 3u, 16u, 64u}) {
        CheckerLru<int> lru(cap);
        StampLru<GNode, int> stamped(cap);
        std::uint64_t clock = 0;
        std::uint32_t seed = 12345;
        // A small generator with a fixed seed, so each run replays the same steps. It relies on
        // unsigned wraparound and returns 15 bits from the upper half, as the low bits of such a
        // generator repeat with short periods.
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        // More keys than places, for example 5 keys for capacity 1 and 194 for capacity 64, so
        // that misses and evictions keep happening.
        const NodeId keys = static_cast<NodeId>(3 * cap + 2);
        for (int step = 0; step < 4000; ++step) {
            const GNode key{0, next() % keys};
            // About one step in three is a lookup and the rest are inserts. Either branch advances
            // the reference clock exactly once, which keeps both tables on the same tick.
            if (next() % 3 == 0) {
                EXPECT_EQ(lru.get(key), stamped.hit(key, ++clock)) << cap << " " << step;
            } else {
                lru.insert(key, step);
                stamped.insert(key, step, ++clock);
            }
            // Stops at the first difference, since one wrong eviction would make the later steps
            // differ too.
            ASSERT_EQ(lru.size(), stamped.size()) << cap << " " << step;
            for (NodeId n = 0; n < keys; ++n)
                ASSERT_EQ(lru.contains({0, n}), stamped.peek({0, n}) != nullptr)
                    << cap << " " << step << " " << n;
        }
        // The reference clock counted lookups and inserts alone, so the many contains calls above
        // must not have advanced the table's own clock.
        EXPECT_EQ(lru.clock(), clock);
    }
}

// One Python source whose last line is the name to infer, with the expected dump text for each way
// of asking.
struct SingleCase {
    const char* source;
    const char* plain;        // infer_single_value without a comparator
    const char* const_differ; // with const_values_differ
};

TEST(InferSingleValue, AmbiguityByTypeNameSignatureAndComparator) {
    const SingleCase cases[] = {
        // Two ints share a type name; only the comparator tells 1 from 2.
        {"if c:\n    x = 1\nelse:\n    x = 2\nx\n", "Const:int:1@2", "<none>"},
        {"if c:\n    x = 1\nelse:\n    x = 1\nx\n", "Const:int:1@2", "Const:int:1@2"},
        {"if c:\n    x = 1\nelse:\n    x = 'a'\nx\n", "<none>", "<none>"},
        // A function and a class: different type names.
        {"if c:\n    def x(): pass\nelse:\n    class x: pass\nx\n", "<none>", "<none>"},
        // Two classes have one type name and no test objects.
        {"if c:\n    class x: pass\nelse:\n    class x(int): pass\nx\n", "Class:m.x@2",
         "Class:m.x@2"},
        {"if c:\n    def x(a, b=1): pass\nelse:\n    def x(a, b=2): pass\nx\n", "<none>", "<none>"},
        {"if c:\n    def x(a, b=1): pass\nelse:\n    def x(a, b=1): pass\nx\n", "Func:m.x@2",
         "Func:m.x@2"},
        {"x = 3\nx\n", "Const:int:3@1", "Const:int:3@1"},
        {"undefined_name\n", "<none>", "<none>"},
    };
    for (const SingleCase& c : cases) {
        testing::with_source_module(c.source, [&](ModuleGraph& graph, ModId m) {
            GNode node = last_expression(graph, m);
            auto plain = infer_single_value(graph, new_inference_context(), node);
            // Compares the constants' values, which the plain query ignores: 1 and 2 are both int,
            // so the plain query answers 1 and the compared one gives no answer.
            auto differ = [&](GNode a, GNode b) { return const_values_differ(graph, a, b); };
            auto compared =
                infer_single_value(graph, new_inference_context(), node, NodeComparator(differ));
            std::string plain_text = dump_or_none(graph, plain);
            std::string compared_text = dump_or_none(graph, compared);
            EXPECT_EQ(plain_text, c.plain) << c.source;
            EXPECT_EQ(compared_text, c.const_differ) << c.source;
        });
    }
}

// In f the name y may be the unknown parameter or 1, which is ambiguous and gives no value. In g
// the parameter is the sole candidate, so the answer is present and is itself the uninferable
// value.
TEST(InferSingleValue, UninferableFirstIsItsOwnAnswerOnlyWhenAlone) {
    testing::with_source_module(
        "def f(p):\n    if c:\n        y = p\n    else:\n        y = 1\n"
        "    return y\ndef g(p):\n    return p\n",
        [&](ModuleGraph& graph, ModId m) {
            // Preorder visits f before g, so index 0 is the return in f and index 1 the one in g.
            std::vector<GNode> returns;
            for (NodeId n : module_nodes_preorder(graph, m))
                if (graph_node(graph, {m, n}).kind == NodeKind::Return)
                    returns.push_back({m, *graph_node(graph, {m, n}).as<nodes::OptValue>().value});
            ASSERT_EQ(returns.size(), 2u);
            auto both = infer_single_value(graph, new_inference_context(), returns[0]);
            EXPECT_FALSE(both);
            auto alone = infer_single_value(graph, new_inference_context(), returns[1]);
            ASSERT_TRUE(alone);
            EXPECT_TRUE(alone->is_uninferable());
        });
}

TEST(CachedInference, TablesAnswerRepeatsAndShareTheList) {
    testing::with_source_module(
        "if c:\n    x = 1\nelse:\n    x = 2\nx\nundefined_name\n",
        [&](ModuleGraph& graph, ModId m) {
            CheckerCache cache;
            GNode x = last_expression(graph, m);
            // Points x at the second statement, the use of "x", because the last statement is the
            // undefined name kept for the failing case.
            x.n = graph_node(graph, {m, graph_node(graph, {m, 0}).as<nodes::Module>().body[1]})
                      .as<nodes::Value>()
                      .value;
            AllValues first = infer_all_values_cached(graph, cache, x);
            AllValues again = infer_all_values_cached(graph, cache, x);
            EXPECT_FALSE(first.error);
            ASSERT_EQ(first.values->size(), 2u);
            // Equal serials show that the repeat returned the same stored list, not a new one with
            // equal contents.
            EXPECT_EQ(first.values.serial(), again.values.serial());
            // A failed inference sets the error flag and still gives a list, which is empty.
            AllValues failed = infer_all_values_cached(graph, cache, last_expression(graph, m));
            EXPECT_TRUE(failed.error);
            EXPECT_TRUE(failed.values->empty());
            auto single = infer_single_value_cached(graph, cache, x);
            EXPECT_TRUE(single);
            EXPECT_TRUE(cache.single_value.read()->contains(x));
            EXPECT_FALSE(infer_single_value_cached(graph, cache, last_expression(graph, m)));
            // The failed query is stored as well, so the table holds two nodes: x and the
            // undefined name.
            EXPECT_EQ(cache.single_value.read()->size(), 2u);
        });
}

// Makes one distinct node per assignment and asks for the first 1025 of them. Asking again for
// node 0 before the last one leaves node 1 as the oldest, and node 2 shows that no second entry
// was dropped.
TEST(CachedInference, The1025thNodeEvictsTheLeastRecentlyAsked) {
    std::string source;
    for (int i = 0; i < 1100; ++i)
        source += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    testing::with_source_module(source, [&](ModuleGraph& graph, ModId m) {
        CheckerCache cache;
        std::vector<GNode> values;
        for (NodeId n : graph_node(graph, {m, 0}).as<nodes::Module>().body)
            values.push_back({m, graph_node(graph, {m, n}).as<nodes::Assign>().value});
        for (int i = 0; i < 1024; ++i)
            infer_single_value_cached(graph, cache, values[i]);
        infer_single_value_cached(graph, cache, values[0]); // a lookup counts as a use
        infer_single_value_cached(graph, cache, values[1024]);
        auto table = cache.single_value.read();
        EXPECT_EQ(table->size(), 1024u);
        EXPECT_TRUE(table->contains(values[0]));
        EXPECT_FALSE(table->contains(values[1]));
        EXPECT_TRUE(table->contains(values[2]));
    });
}

// Differs means that both nodes are constants and their kind or value is unlike. Python holds 1,
// 1.0 and True equal, yet they differ here by kind. The name x and the call float('nan') are not
// constants, so pairs with them report no difference.
TEST(ConstValuesDiffer, KindAndPayload) {
    testing::with_source_module("(1, 1.0, True, 1, float('nan'), 'a', x)\n",
                                [&](ModuleGraph& graph, ModId m) {
                                    GNode t = last_expression(graph, m);
                                    const auto& e = graph_node(graph, t).as<nodes::Elts>().elts;
                                    auto at = [&](int i) { return GNode{m, e[i]}; };
                                    EXPECT_TRUE(const_values_differ(graph, at(0), at(1)));
                                    EXPECT_TRUE(const_values_differ(graph, at(0), at(2)));
                                    // Two separate literals 1, so the comparison goes by value and
                                    // not by node.
                                    EXPECT_FALSE(const_values_differ(graph, at(0), at(3)));
                                    EXPECT_FALSE(const_values_differ(graph, at(5), at(5)));
                                    EXPECT_FALSE(const_values_differ(graph, at(0), at(6)));
                                    EXPECT_FALSE(const_values_differ(graph, at(4), at(4)));
                                });
}

} // namespace
} // namespace vexorin
