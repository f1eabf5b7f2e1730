/*
 * Checks how recorded inference calls become a table of counts per node kind, and how that table
 * becomes text. The first test drives real inference: a case is a list of requests for one name,
 * made in order on one module so that cache and run log carry over, and the Name row is compared
 * with figures counted by hand. The second test fills an InferCounts directly, so its sums don't
 * depend on what inference does.
 */
#include "pyinfer/infer/infer_counts.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/transforms/wipe.h"
#include "support/infer_at.h"

namespace vexorin::testing {
namespace {

std::uint64_t answered(const InferCountRow& row, InferAnswer a) {
    return row.answers[static_cast<std::size_t>(a)];
}

// The pointer leads into `table.rows`, so it is good only while the table lives; null means that
// the kind has no row.
const InferCountRow* row_of(const InferCountTable& table, NodeKind kind) {
    for (const InferCountRow& row : table.rows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// Infers one use of `x` under each context in turn, with a cache wipe where the
// list says so, and gives the row of its kind.
struct UseRequest {
    bool wipe_first = false;
    bool lookup_name = false; // a context with a lookup name, another key of the node
};

InferCountRow name_row_after(const std::vector<UseRequest>& requests) {
    InferCountRow out;
    with_source_module("x = 1\ny = x\n", [&](ModuleGraph& graph, ModId m) {
        graph.infer.counts = std::make_unique<InferCounts>();
        const std::optional<NodeId> use = find_node_at(graph, m, {2, 4});
        // ASSERT leaves only the void lambda, so after a failure the helper still returns `out` as
        // it stands.
        ASSERT_TRUE(use);
        for (const UseRequest& r : requests) {
            if (r.wipe_first)
                wipe_inference_caches(graph);
            // With a new context per request, a hit can come only from the graph's cache and not
            // from state left in a context.
            ContextRef ctx = new_inference_context();
            if (r.lookup_name)
                ctx->lookup_name = intern_name(graph, "q");
            infer_all_values(graph, {m, *use}, ctx);
        }
        const InferCountTable table = tally_inference_counts(graph, *graph.infer.counts);
        const InferCountRow* row = row_of(table, NodeKind::Name);
        ASSERT_NE(row, nullptr);
        out = *row;
    });
    return out;
}

TEST(InferCounts, RunsThatRepeatARequestRunBefore) {
    struct Case {
        const char* what;
        std::vector<UseRequest> requests;
        std::uint64_t cached, runs, repeats, same_node;
    };
    // In the last case the plain request and the named one both run (one same_node). The wipe
    // makes both run again, each repeating its own key: 4 runs, 2 repeats, and 3 runs whose node
    // had run before.
    const Case cases[] = {
        {"once", {{}}, 0, 1, 0, 0},
        {"again from the cache", {{}, {}}, 1, 1, 0, 0},
        {"again after a wipe", {{}, {}, {true, false}}, 1, 2, 1, 1},
        {"under another key", {{}, {false, true}}, 0, 2, 0, 1},
        {"both keys after a wipe", {{}, {false, true}, {true, false}, {false, true}}, 0, 4, 2, 3},
    };
    for (const Case& c : cases) {
        const InferCountRow row = name_row_after(c.requests);
        EXPECT_EQ(row.calls(), c.requests.size()) << c.what;
        EXPECT_EQ(answered(row, InferAnswer::CacheHit), c.cached) << c.what;
        EXPECT_EQ(row.runs(), c.runs) << c.what;
        EXPECT_EQ(row.repeats, c.repeats) << c.what;
        EXPECT_EQ(row.same_node, c.same_node) << c.what;
    }
}

TEST(InferCounts, TheTableSortsByRunsAndAddsUp) {
    with_source_module("f(x)\n", [](ModuleGraph& graph, ModId m) {
        const GNode call{m, *find_node_at(graph, m, {1, 0, NodeKind::Call})};
        const GNode name{m, *find_node_at(graph, m, {1, 2, NodeKind::Name})};
        InferCounts counts;
        const auto set = [&](NodeKind k, InferAnswer a, std::uint64_t n) {
            counts.answers[static_cast<std::size_t>(k)][static_cast<std::size_t>(a)] = n;
        };
        set(NodeKind::Name, InferAnswer::CacheHit, 5);
        set(NodeKind::Name, InferAnswer::Rules, 2);
        set(NodeKind::Call, InferAnswer::Rules, 3);
        set(NodeKind::Const, InferAnswer::Tip, 4);
        set(NodeKind::Const, InferAnswer::DepthLimit, 1);
        // Each entry pairs a node with a key. An equal earlier pair makes a repeat; an earlier
        // entry of the same node, whatever its key, makes a same_node.
        counts.runs = {{name, 7}, {call, 1}, {call, 2}, {name, 7}, {call, 1}};

        const InferCountTable table = tally_inference_counts(graph, counts);
        std::vector<NodeKind> kinds;
        for (const InferCountRow& row : table.rows)
            kinds.push_back(row.kind);
        EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Call, NodeKind::Name, NodeKind::Const}));
        // Call ran with keys 1, 2, 1: only the third repeats a pair, while the second and third
        // both follow a run of that node.
        EXPECT_EQ(table.rows[0].repeats, 1u);
        EXPECT_EQ(table.rows[0].same_node, 2u);
        EXPECT_EQ(table.total.calls(), 15u);
        EXPECT_EQ(table.total.runs(), 5u);
        // Name's key 7 occurs twice and adds one to each sum: 1 + 1 repeats, 2 + 1 same_node.
        EXPECT_EQ(table.total.repeats, 2u);
        EXPECT_EQ(table.total.same_node, 3u);

        const std::string text = inference_counts_text(table);
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  "[infercounts] kind                       calls      cached        tips       "
                  "bound       depth        runs     repeats   same-node");
        EXPECT_NE(
            text.find("\n[infercounts] Call                           3           0           "
                      "0           0           0           3           1           2\n"),
            std::string::npos)
            << text;
        // The shares are taken of the 5 runs, not of the 15 calls: 2/5 and 3/5.
        EXPECT_TRUE(
            text.ends_with("\n[infercounts] repeats 40.0% of runs, same node 60.0% of runs\n"))
            << text;
    });
}

} // namespace
} // namespace vexorin::testing
