// The transform pass's order and groups, the cache wipe, and the wipe and text-build
// statistics.  The chains themselves are pinned end to end by the trace goldens.
#include "pyinfer/transforms/transforms.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/build.h"
#include "pyast/children.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/cmodule.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/wipe.h"
#include "support/engine.h"
#include "support/infer_at.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::boot_fixture_engine;
using testing::fixture_probe;
using testing::on_engine_thread;
using testing::ScopedEnv;

// Parses and builds a tree without a graph, so no transform has touched it. If the build fails,
// the error message is recorded and an empty tree is returned in place of dereferencing a missing
// one.
Tree parse_tree(std::string_view source) {
    BuildOutcome built = parse_and_build(source, ModuleFacts{"m", "/t/m.py", false});
    EXPECT_TRUE(built.tree) << built.error_message;
    return built.tree ? std::move(*built.tree) : Tree{};
}

// "Kind@line" for each node of the visiting order that is not an expression leaf.
std::vector<std::string> visited(const Tree& tree) {
    std::vector<std::string> out;
    for (NodeId n : post_order(tree)) {
        const Node& node = tree.node(n);
        // Module belongs to no group, so it is let through by name; without that the test could
        // not show that the root comes last.
        if (transform_group_of(node.kind) != TransformGroup::NoGroup ||
            node.kind == NodeKind::Module)
            out.push_back(std::string(node_kind_name(node.kind)) + "@" +
                          std::to_string(tree.position(n).lineno));
    }
    return out;
}

TEST(TransformPass, PostOrderVisitsInnerNodesFirstAndTheModuleLast) {
    const Tree tree = parse_tree("class A:\n"
                                 "    class B: pass\n"
                                 "@d()\n"
                                 "def f(x=g): pass\n"
                                 "h(a.b)\n");
    EXPECT_EQ(visited(tree),
              (std::vector<std::string>{"ClassDef@2", "ClassDef@1", "Name@3", "Call@3", "Name@4",
                                        "FunctionDef@4", "Name@5", "Name@5", "Attribute@5",
                                        "Call@5", "Module@0"}));
    const std::vector<NodeId> order = post_order(tree);
    // The order has as many entries as the tree has nodes, including those that `visited` filters
    // out. The equal capacity shows that the vector was sized once for the node count and never
    // grew beyond it.
    EXPECT_EQ(order.size(), tree.nodes.size());
    EXPECT_EQ(order.capacity(), tree.nodes.size());
}

TEST(TransformPass, GroupOfEachKind) {
    // Async functions share the group of plain ones, but a lambda has none. Assignment targets are
    // separate kinds from Name and Attribute and stay out of their groups.
    const std::pair<NodeKind, TransformGroup> rows[] = {
        {NodeKind::Module, TransformGroup::NoGroup},
        {NodeKind::MatchClass, TransformGroup::NoGroup},
        {NodeKind::AssignName, TransformGroup::NoGroup},
        {NodeKind::AssignAttr, TransformGroup::NoGroup},
        {NodeKind::EmptyNode, TransformGroup::NoGroup},
        {NodeKind::Call, TransformGroup::CallGroup},
        {NodeKind::ClassDef, TransformGroup::ClassGroup},
        {NodeKind::FunctionDef, TransformGroup::FunctionGroup},
        {NodeKind::AsyncFunctionDef, TransformGroup::FunctionGroup},
        {NodeKind::Lambda, TransformGroup::NoGroup},
        {NodeKind::Name, TransformGroup::NameGroup},
        {NodeKind::Attribute, TransformGroup::AttributeGroup},
        {NodeKind::Subscript, TransformGroup::SubscriptGroup},
        {NodeKind::Unknown, TransformGroup::AnnotatedFieldGroup},
    };
    for (auto [kind, group] : rows)
        EXPECT_EQ(transform_group_of(kind), group) << node_kind_name(kind);
    // The sweep over the whole enumeration covers kinds that the table above does not list. The
    // table has eight grouped kinds, so giving a group to a further kind fails here until the
    // count is changed.
    int grouped = 0;
    for (std::size_t k = 0; k < kNodeKindCount; ++k)
        grouped += transform_group_of(static_cast<NodeKind>(k)) != TransformGroup::NoGroup;
    EXPECT_EQ(grouped, 8);
}

TEST(TransformPass, DrawParameterRemovedByTheBuilderIsRecorded) {
    const Tree tree = parse_tree("@st.composite\ndef a(draw, lo): pass\n"
                                 "@st.composite\nasync def b(draw): pass\n"
                                 "def c(draw): pass\n");
    std::vector<std::string> stripped;
    for (NodeId n : tree.draw_stripped_functions())
        stripped.push_back(atom_text(tree, tree.node(n).as<nodes::FunctionDef>().name));
    // Only `a` is recorded: `b` has the same decorator but is async, and `c` has a `draw`
    // parameter but no decorator.
    EXPECT_EQ(stripped, std::vector<std::string>{"a"});
}

TEST(TextBuildExcerpt, FirstFiftyCharactersWithLineFeedsSpelled) {
    const std::string eighty = "ab\n" + std::string(77, 'x');
    const std::string accented = "\xc3\xa9t\xc3\xa9 = '\xe2\x82\xac'"; // 9 characters
    const std::string wide(60, 'y');
    const struct {
        // The limit counts characters of the source before line feeds are spelled out. The
        // 80-character text therefore keeps `ab`, the line feed and 47 x's. A multi-byte character
        // counts as one, so the four-byte character in the fourth row leaves room for 49 y's.
        // Malformed bytes pass through unchanged, and a carriage return stays raw while the line
        // feed after it is spelled.
        std::string source, excerpt;
    } rows[] = {
        {eighty, "ab\\n" + std::string(47, 'x')},
        {accented, accented},
        {std::string(20, '\xc3') + "\xa9", std::string(20, '\xc3') + "\xa9"},
        {"\xf0\x9f\x98\x80" + wide, "\xf0\x9f\x98\x80" + std::string(49, 'y')},
        {"a\r\nb\n", "a\r\\nb\\n"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text_build_excerpt(row.source), row.excerpt) << row.source;
    // Fifty characters become 51 bytes because the one line feed turns into a backslash and an
    // `n`: 2 + 2 + 47.
    EXPECT_EQ(text_build_excerpt(eighty).size(), 51u);
}

TEST(CacheWipe, EmptiesTheMemosKeepingTheirStorage) {
    testing::with_source_module("x = [1, 2]\nx\n", [](ModuleGraph& graph, ModId m) {
        const NodeId use = *testing::find_node_at(graph, m, {2, 0, NodeKind::Name});
        // The first inference fills the cache, and the second must give the same answer with the
        // cache already filled.
        EXPECT_EQ(testing::infer_field(graph, {m, use}), testing::infer_field(graph, {m, use}));
        ASSERT_FALSE(graph.infer.inference_cache.read()->empty());
        // Reserving gives these two sets a bucket array even if the inference put nothing into
        // them; otherwise the comparison of bucket counts below could hold trivially.
        graph.infer.seen_synthesised.write()->reserve(64);
        graph.infer.truncated_synthesised.write()->reserve(64);
        const std::size_t buckets[] = {graph.infer.inference_cache.read()->bucket_count(),
                                       graph.infer.seen_synthesised.read()->bucket_count(),
                                       graph.infer.truncated_synthesised.read()->bucket_count()};
        // The lookup cache is not part of the wipe, so its size is noted here to show that it
        // survives.
        const std::size_t lookups = graph.infer.lookup_cache.read()->size();
        const std::uint64_t before = wipe_count();
        wipe_inference_caches(graph);
        EXPECT_EQ(wipe_count(), before + 1);
        EXPECT_TRUE(graph.infer.inference_cache.read()->empty());
        EXPECT_TRUE(graph.infer.seen_synthesised.read()->empty());
        EXPECT_TRUE(graph.infer.truncated_synthesised.read()->empty());
        EXPECT_EQ(graph.infer.inference_cache.read()->bucket_count(), buckets[0]);
        EXPECT_EQ(graph.infer.seen_synthesised.read()->bucket_count(), buckets[1]);
        EXPECT_EQ(graph.infer.truncated_synthesised.read()->bucket_count(), buckets[2]);
        EXPECT_EQ(graph.infer.lookup_cache.read()->size(), lookups);
        // With the cache emptied, the value has to be inferred afresh, and it must still come out
        // right.
        EXPECT_EQ(testing::infer_field(graph, {m, use}), "List:2");
    });
}

// A cached list replayed to a consumer that builds a module (whose transforms wipe
// the cache): the replay goes on over its own reference to the list.
TEST(CacheWipe, WipeInsideACacheReplay) {
    const std::string root = testing::make_temp_dir();
    testing::write_file(root + "/m2.py", "len(x)\n");
    on_engine_thread([&] {
        ScopedEnv probe("VEXORIN_PYENV_JSON", fixture_probe("[\"" + root + "\"]"));
        auto graph = new_module_graph(root);
        // The name `c` is unbound, so neither branch of the conditional can be ruled out and `y`
        // has two values: the first element and the list itself.
        const ModId m =
            testing::register_source(*graph, "m", "x = [1, 2, 3]\ny = x[0] if c else x\ny\n");
        const NodeId use = *testing::find_node_at(*graph, m, {3, 0, NodeKind::Name});
        // This first inference stores the result list, which makes the later `infer_node` call a
        // replay from the cache.
        const std::string first = testing::infer_field(*graph, {m, use});
        std::vector<std::string> replayed;
        const std::uint64_t before = wipe_count();
        ASSERT_FALSE(graph->infer.inference_cache.read()->empty());
        infer_node(*graph, m, use, new_inference_context(), [&](Value v) {
            // The import happens at the first value only, so the cache is wiped while the second
            // value is still waiting to be delivered.
            if (replayed.empty()) {
                EXPECT_TRUE(
                    std::holds_alternative<Loaded>(import_module_by_name(*graph, "m2", true)));
            }
            replayed.push_back(std::to_string(static_cast<int>(v.kind())));
            return Flow::Go;
        });
        // Without this check the test would pass even if the import caused no wipe, and would then
        // prove nothing about the replay.
        EXPECT_GT(wipe_count(), before);
        std::string joined;
        for (const std::string& s : replayed)
            joined += (joined.empty() ? "" : " | ") + s;
        EXPECT_EQ(replayed.size(), 2u) << joined << " / " << first;
    });
}

// The tables belong to the thread. A new thread is used because earlier tests in the same process
// may have filled the tables of the threads they ran on.
TEST(WipeStatistics, AThreadThatNeverWipedHasEmptyTables) {
    std::thread([] {
        EXPECT_TRUE(wipe_counts_by_source().empty());
        EXPECT_TRUE(text_build_counts().empty());
    }).join();
}

// The switch is read once per process, so this runs in a process of its own.
TEST(WipeStatisticsDeathTest, CountsByModuleLabelAndByExcerpt) {
    // In this style the child process starts the test binary again and runs this test from its
    // beginning, so the switch has not been read yet when `run` sets the variable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string root = testing::make_temp_dir();
    testing::write_file(root + "/m2.py", "len(x)\n");
    auto run = [&] {
        ::setenv("VEXORIN_WIPESRC", "", 1);
        bool ok = true;
        // Failures are written to stderr and remembered in `ok`, because the parent judges the
        // child by its exit code and its stderr output alone.
        auto check = [&](bool cond, const std::string& what) {
            if (!cond)
                std::fprintf(stderr, "FAILED: %s\n", what.c_str());
            ok = ok && cond;
        };
        // A missing key counts as 0, so a comparison of before and after also works for a label
        // that has no row yet.
        auto count_of = [](const CountedTexts& rows, std::string_view key) {
            for (const auto& [text, n] : rows)
                if (text == key)
                    return n;
            return std::uint64_t{0};
        };
        on_engine_thread([&] {
            ScopedEnv probe("VEXORIN_PYENV_JSON", fixture_probe("[\"" + root + "\"]"));
            auto graph = new_module_graph(root);
            // Making the graph may already have wiped under the empty module name, so the check of
            // "tmpl:" below compares with this snapshot and expects one more.
            const CountedTexts labels_at_boot = wipe_counts_by_source();
            check(build_module_from_source(*graph, "len(a)\nlen(b)\nlen(c)\n", "m").has_value(),
                  "m builds");
            check(build_module_from_source(*graph, "str(1)\n", "").has_value(), "'' builds");
            // A source that does not parse is still counted as a text build; the order check
            // further down relies on finding its excerpt.
            check(!build_module_from_source(*graph, "first = (\n", "bad").has_value(),
                  "bad does not build");
            check(build_module_from_source(*graph, "second = 1\n", "s").has_value(), "s builds");
            for (const char* name : {"t1", "t2"})
                check(build_module_from_source(*graph, "third = 1\n", name).has_value(), name);
            check(std::holds_alternative<Loaded>(import_module_by_name(*graph, "m2", true)),
                  "m2 loads");
            // A wipe counts under the module the pass visited last: a snapshot
            // module is no text build.
            const std::optional<ModId> math = load_c_module(*graph, "math");
            check(math.has_value(), "math snapshot");
            // Loading the snapshot may itself have wiped under this label, hence the count is
            // taken after the load and only the increase is checked.
            const std::uint64_t math_wipes = count_of(wipe_counts_by_source(), "mod:math");
            // The position is set by hand to stand in for a pass that is visiting `math`, so the
            // wipe that follows is charged to "mod:math".
            set_transform_position({*math, 1, 1});
            wipe_inference_caches(*graph);
            check(count_of(wipe_counts_by_source(), "mod:math") == math_wipes + 1, "mod:math +1");
            // The module is already loaded, so this import runs no transforms again and "mod:m2"
            // stays at 1 below.
            check(std::holds_alternative<Loaded>(import_module_by_name(*graph, "m2", true)),
                  "m2 again");
            const CountedTexts labels = wipe_counts_by_source();
            check(labels == wipe_counts_by_source(), "reading twice");
            // Modules built from text are labelled "tmpl:" and modules loaded by name "mod:", each
            // followed by the module's name. The source of "m" has three `len` calls, and each
            // accounts for one wipe.
            check(count_of(labels, "tmpl:m") == 3, "tmpl:m 3");
            check(count_of(labels, "tmpl:") == count_of(labels_at_boot, "tmpl:") + 1, "tmpl: +1");
            check(count_of(labels, "mod:m2") == 1, "mod:m2 1");
            for (std::size_t i = 1; i < labels.size(); ++i)
                check(labels[i - 1].second >= labels[i].second, "labels sorted");
            const CountedTexts builds = text_build_counts();
            check(builds == text_build_counts(), "builds twice");
            // Both indexes start at the end of the table, so a missing excerpt makes the order
            // check fail instead of passing unnoticed.
            std::size_t first = builds.size(), second = builds.size();
            for (std::size_t i = 0; i < builds.size(); ++i) {
                if (builds[i].first == "first = (\\n")
                    first = i;
                if (builds[i].first == "second = 1\\n")
                    second = i;
            }
            check(first < second && second < builds.size(), "equal counts keep first-seen order");
            check(count_of(builds, "len(a)\\nlen(b)\\nlen(c)\\n") == 1, "excerpt counted");
            // The modules `t1` and `t2` have identical text, so they share one row with a count of
            // 2. The front row must then be at least 2, since the rows are sorted by falling
            // count.
            check(count_of(builds, "third = 1\\n") == 2 && builds.front().second >= 2,
                  "one excerpt per text");
        });
        std::fputs(ok ? "OK\n" : "BAD\n", stderr);
        // The child exits with 0 whatever the verdict and without running destructors or exit
        // handlers. The result lies in the last line of stderr, which the pattern below requires
        // to be `OK`.
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "OK\n$");
}

} // namespace
} // namespace vexorin
