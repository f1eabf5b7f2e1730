/*
 * Checks is_dummy_variable_name against names it must accept and names it must refuse, near pairs
 * included: _io and ignored_x pass, _abc_ and a bare ignored do not.
 */
#include "pycheckers/common/name_rules.h"

#include <gtest/gtest.h>

namespace vexorin {
namespace {

TEST(DummyNames, FollowTheBuiltInRule) {
    for (const char* yes : {"_", "__", "_io", "_bz2", "_1", "__x1", "dummy", "dummy_threading",
                            "ignored_x", "unused_", "_sha1"})
        EXPECT_TRUE(is_dummy_variable_name(yes)) << yes;
    for (const char* no :
         {"", "x", "_abc_", "_private_", "dumm", "ignored", "unused", "_\u00e9", "x_"})
        EXPECT_FALSE(is_dummy_variable_name(no)) << no;
}

} // namespace
} // namespace vexorin
