/*
 * Feeds DebugSwitches a fake variable lookup to check each entry of DEBUG_SWITCHES, then checks
 * the table's own names and descriptions.
 */
#include "platform/debug_switches.h"

#include <set>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

// Answers every variable with its own name, except the one left unset.
std::optional<std::string> echo_all_but_walk_plus(const char* name) {
    // The view compares text; == on the bare pointers would compare addresses.
    if (std::string_view(name) == "VEXORIN_WALK_PLUS")
        return std::nullopt;
    return std::string(name);
}

TEST(DebugSwitches, EachSwitchReadsItsOwnVariable) {
    const DebugSwitches switches(echo_all_but_walk_plus);
    for (const DebugSwitchInfo& info : DEBUG_SWITCHES) {
        if (info.id == DebugSwitch::WalkPlus) {
            EXPECT_FALSE(switches.on(info.id));
            continue;
        }
        // ASSERT leaves the test on failure, before the next line dereferences the value.
        ASSERT_TRUE(switches.on(info.id)) << info.name;
        // A switch reading another's variable would yield that variable's name here.
        EXPECT_EQ(*switches.value(info.id), info.name);
    }
}

TEST(DebugSwitches, NamesAreDistinctAndDescribed) {
    std::set<std::string_view> names;
    for (const DebugSwitchInfo& info : DEBUG_SWITCHES) {
        EXPECT_TRUE(info.name.starts_with("VEXORIN_")) << info.name;
        EXPECT_FALSE(info.purpose.empty()) << info.name;
        // A repeated name makes insert return false in second.
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
    }
}

} // namespace
} // namespace vexorin
