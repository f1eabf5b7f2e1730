#include <gtest/gtest.h>

#include "support/python.h"

namespace vexorin::testing {
namespace {

TEST(Version, PrintsVersionLineAndExitsZero) {
    RunResult r = run_command({vexorin_binary(), "--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "vexorin 0.4.2\n");
    EXPECT_EQ(r.err, "");
}

TEST(Allocator, MimallocServesTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds use the system allocator";
#else
    // mimalloc prints its statistics at exit only when it is the process allocator.
    RunResult r = run_command({vexorin_binary(), "--version"}, {}, {"MIMALLOC_SHOW_STATS=1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("heap stats"), std::string::npos) << r.err;
#endif
}

} // namespace
} // namespace vexorin::testing
