#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/parse_phase.h"
#include "cli/run.h"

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

} // namespace
} // namespace vexorin
