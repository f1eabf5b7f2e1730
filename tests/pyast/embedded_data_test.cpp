/*
 * Compares each embedded file with its source under data/, and checks that the list is sorted and
 * that unknown paths find nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pyast/embedded_data.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

TEST(EmbeddedData, EveryDataFileIsEmbeddedByteForByte) {
    auto files = embedded_files();
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                               [](auto& a, auto& b) { return a.path < b.path; }));
    for (const auto& f : files) {
        EXPECT_EQ(f.bytes, read_file(source_dir() + "/data/" + std::string(f.path))) << f.path;
        auto found = embedded_file(f.path);
        ASSERT_TRUE(found.has_value()) << f.path;
        // Compares addresses, not contents: the lookup must return the listed bytes themselves,
        // not a copy.
        EXPECT_EQ(found->data(), f.bytes.data());
    }
    EXPECT_FALSE(embedded_file("no/such/file").has_value());
    EXPECT_FALSE(embedded_file("").has_value());
}

} // namespace
} // namespace vexorin::testing
