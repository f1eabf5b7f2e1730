#include <new>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/discover.h"
#include "cli/parse_driver.h"
#include "cli/phase2.h"
#include "cli/run.h"
#include "support/python.h"

namespace vexorin {
namespace {

TEST(StatsFileName, PartsJoinedWithSeparatorsReplaced) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"pkg/mod.py", "pkg_mod.py_1.stats"},
        {"/a/b", "__a_b_1.stats"},
        {"", "_1.stats"},
        {".", "_1.stats"},
        {"a//b/", "a_b_1.stats"},
        {"c:d\\e", "c_d_e_1.stats"},
        {"mod", "mod_1.stats"},
    };
    for (auto [base, name] : cases)
        EXPECT_EQ(stats_file_name(base), name) << base;
}

TEST(ShardCount, OnlyValuesOfTwoOrMoreShard) {
    const std::pair<std::optional<std::string_view>, std::uint64_t> cases[] = {
        {std::nullopt, 1}, {"1", 1},  {"0", 1}, {"x", 1},  {"+", 1},
        {"-", 1},          {"+3", 3}, {"2", 2}, {"-2", 1}, {"99999999999999999999", 1},
        {"", 1},           {"4 ", 1},
    };
    for (auto [value, count] : cases)
        EXPECT_EQ(shard_count_of(value), count) << value.value_or("<unset>");
}

TEST(ModuleIdentity, PackagesByNameOrFileName) {
    EXPECT_EQ(module_identity("pkg.__init__", "pkg/__init__.py").name, "pkg");
    EXPECT_TRUE(module_identity("pkg.__init__", "pkg/__init__.py").is_package);
    EXPECT_TRUE(module_identity("pkg", "pkg/__init__.py").is_package);
    EXPECT_TRUE(module_identity("pkg", "pkg/__init__.pyi").is_package);
    EXPECT_FALSE(module_identity("m", "pkg/m.py").is_package);
    EXPECT_FALSE(module_identity("m", "pkg/.__init__").is_package);
}

// What the parse phase keeps of a file's bytes for the syntax oracle: the bytes it
// parsed, for a rejected file and for a tree too deep for phase 2, and none otherwise.
TEST(ParsePhase, KeepsTheParsedBytesForTheOracle) {
    // A module, its statement, a chain of unary minus and the name: the depth is the
    // chain's length plus 3.
    auto chain = [](std::size_t depth) { return "x = " + std::string(depth - 3, '-') + "a\n"; };
    struct Case {
        const char* label;
        std::string source;
        bool rejected;
        bool kept;
    };
    const Case cases[] = {
        {"syntax error", "x = (\n", true, true},
        {"bytes of another encoding", "# coding: latin-1\nx = '\xe9' (\n", true, true},
        {"shallow tree", "x = 1\n", false, false},
        {"one level short of the limit", chain(MAX_TREE_DEPTH - 1), false, false},
        {"at the limit", chain(MAX_TREE_DEPTH), false, true},
    };
    const std::string dir = testing::make_temp_dir();
    for (const Case& c : cases) {
        const std::string path = dir + "/m.py";
        testing::write_file(path, c.source);
        ParseOutcome outcome = parse_and_scan_file(FileItem{"m", path, "m", true}, {});
        testing::write_file(path, "changed = 1\n"); // what a later read would see
        if (c.rejected) {
            ASSERT_TRUE(std::holds_alternative<ParseRejected>(outcome)) << c.label;
            EXPECT_EQ(std::get<ParseRejected>(outcome).source, c.source) << c.label;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ParsedFile>(outcome)) << c.label;
        const ParsedFile& parsed = std::get<ParsedFile>(outcome);
        EXPECT_EQ(tree_depth(*parsed.tree) >= MAX_TREE_DEPTH, c.kept) << c.label;
        EXPECT_EQ(parsed.oracle_source, c.kept ? std::optional(c.source) : std::nullopt) << c.label;
    }
}

// A step of the engine that runs out of memory ends the run as an internal error that
// names the file: the engine may be half updated and cannot check another file.
TEST(EngineStep, OutOfMemoryEndsTheRunNamingTheFile) {
    EXPECT_EQ(engine_step("checking", "m.py", [] { return 7; }), 7);
    EXPECT_EXIT(engine_step("checking", "pkg/m.py", []() -> int { throw std::bad_alloc(); }),
                ::testing::ExitedWithCode(70),
                "^vexorin: internal error: out of memory while checking pkg/m.py\n$");
}

} // namespace
} // namespace vexorin
