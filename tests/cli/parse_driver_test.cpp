// The parse phase's driver: module identities, and what it keeps of a file for the
// syntax oracle.
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "cli/discover.h"
#include "cli/parse_driver.h"
#include "support/python.h"

namespace vexorin {
namespace {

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
TEST(ParseDriver, KeepsTheParsedBytesForTheOracle) {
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
        ASSERT_TRUE(std::holds_alternative<ParseAccepted>(outcome)) << c.label;
        const ParseAccepted& accepted = std::get<ParseAccepted>(outcome);
        EXPECT_EQ(tree_depth(*accepted.file.tree) >= MAX_TREE_DEPTH, c.kept) << c.label;
        EXPECT_EQ(accepted.oracle_source, c.kept ? std::optional(c.source) : std::nullopt)
            << c.label;
    }
}

// Duplicate-code detection reads the file's text with its line breaks as written, in
// the file's own codec, and only when it is on.
TEST(ParseDriver, KeepsTheTextDuplicateCodeDetectionReads) {
    struct Case {
        const char* label;
        std::string source;
        bool duplicates;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain text", "x = 1\ny = 2\n", true, "x = 1\ny = 2\n"},
        {"line breaks as written", "x = 1\r\ny = 2\rz = 3\n", true, "x = 1\r\ny = 2\rz = 3\n"},
        {"another codec", "# coding: latin-1\nx = '\xe9'\r\n", true,
         "# coding: latin-1\nx = '\xc3\xa9'\r\n"},
        {"checker off", "x = 1\r\n", false, std::nullopt},
    };
    const std::string dir = testing::make_temp_dir();
    for (const Case& c : cases) {
        const std::string path = dir + "/m.py";
        testing::write_file(path, c.source);
        ParsePhaseFlags flags;
        flags.duplicates_enabled = c.duplicates;
        ParseOutcome outcome = parse_and_scan_file(FileItem{"m", path, "m", true}, flags);
        ASSERT_TRUE(std::holds_alternative<ParseAccepted>(outcome)) << c.label;
        EXPECT_EQ(std::get<ParseAccepted>(outcome).file.findings.duplicate_text, c.expected)
            << c.label;
    }
}

} // namespace
} // namespace vexorin
