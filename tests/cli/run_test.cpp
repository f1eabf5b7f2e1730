/*
 * Checks two text conversions against tables of cases: a base path becomes a flat stats file name,
 * and an optional text becomes a shard count that falls back to 1.
 */
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/discover.h"
#include "cli/run.h"

namespace vexorin {
namespace {

TEST(StatsFileName, PartsJoinedWithSeparatorsReplaced) {
    // A leading slash counts as a part of its own, so "/a/b" joins as "/", "a", "b" and gives
    // "__a_b"; empty parts vanish, so "a//b/" gives "a_b".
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

} // namespace
} // namespace vexorin
