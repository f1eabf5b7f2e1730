#include "pycheckers/similarities/shelf.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

struct Module {
    std::string name;
    std::string text;
};

// Texts whose kept lines lie in every position a line can: after each kind of line
// break, after a docstring, beside comments, with non-ASCII and undecodable bytes, and
// none at all.
const std::vector<Module> kModules = {
    {"plain", "x = 1\ny = 2  # note\n\n    z = x + y\n"},
    {"crlf", "a = 1\r\nb = 2\r\n\r\nc = 3"},
    {"cr", "a = 1\rb = 2\r\rc = 3\r"},
    {"doc", "\"\"\"doc\nmore\n\"\"\"\nimport os\ndef f(a,\n      b):\n    return a\n"},
    {"bytes", "s = 'caf\xc3\xa9'\nt = '\xff\xfe'\n  # only a comment\n"},
    {"empty", ""},
    {"blank", "\n\n  \n"},
    {"m1", "one = 1\n"},
    {"m2", "two = 2\n"},
    {"m3", "three = 3\n"},
    {"m4", "four = 4\n"},
    {"gaps", "a = 1\n" + std::string(300, '\n') + std::string(200, ' ') + "b = '" +
                 std::string(70000, 'x') + "'\n" + std::string(20000, '#') + "\nc\n"},
};

std::vector<LineSet> built_sets(const std::vector<Module>& modules) {
    std::vector<LineSet> sets;
    for (const Module& m : modules)
        build_stripped_lines(sets, m.name, m.text, {4}, {5, 6},
                             [](std::uint32_t line) { return line != 2; });
    return sets;
}

LineSetShelf::Taken shelved_and_taken(LineSetShelf shelf, const std::vector<Module>& modules) {
    for (const Module& m : modules)
        shelf.add(m.name, m.text, stripped_lines_of(m.text, {4}, {5, 6}, [](std::uint32_t line) {
                      return line != 2;
                  }));
    EXPECT_EQ(shelf.empty(), modules.empty());
    LineSetShelf::Taken taken = shelf.take();
    EXPECT_TRUE(shelf.empty());
    return taken;
}

// The sets and texts as built; the texts are asked in an order that goes round the
// store's few kept texts more than once.
void expect_same_sets(const LineSetShelf::Taken& got, const std::vector<LineSet>& want) {
    ASSERT_EQ(got.sets.size(), want.size());
    for (std::size_t round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ(got.texts->source((k * 7 + round) % want.size()),
                      want[(k * 7 + round) % want.size()].source);
    const std::string_view first = got.texts->source(0), second = got.texts->source(1);
    EXPECT_EQ(first, want[0].source) << "a text stays valid while one other is asked";
    EXPECT_EQ(second, want[1].source);
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got.sets[k].name, want[k].name);
        EXPECT_EQ(got.sets[k].source, "");
        const std::vector<StrippedLine>& lines = got.sets[k].stripped;
        ASSERT_EQ(lines.size(), want[k].stripped.size()) << want[k].name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].line_index, want[k].stripped[i].line_index);
            EXPECT_EQ(lines[i].begin, want[k].stripped[i].begin);
            EXPECT_EQ(lines[i].size, want[k].stripped[i].size);
        }
    }
}

// Whether the texts went to a file or stayed in memory, the sets come back as
// build_stripped_lines makes them, in the order they were shelved: lines with long
// gaps between them and long lines among them.
TEST(LineSetShelf, GivesBackTheSetsAsBuilt) {
    const std::vector<LineSet> want = built_sets(kModules);
    struct Case {
        const char* what;
        SpillFile file;
    };
    Case cases[] = {
        {"temporary directory", SpillFile()},
        {"no file", SpillFile({}, true)},
        {"directory that does not exist", SpillFile("/nonexistent/vexorin-shelf-test")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_same_sets(shelved_and_taken(LineSetShelf(std::move(c.file)), kModules), want);
    }
}

TEST(LineSetShelf, EmptyShelfGivesNoSets) {
    LineSetShelf shelf;
    EXPECT_TRUE(shelf.empty());
    EXPECT_TRUE(shelf.take().sets.empty());
}

TEST(SpillFile, ReadsBackEachExtent) {
    SpillFile file;
    const std::vector<std::string> texts = {"first", "", std::string(100000, 'x'), "last\n"};
    std::vector<SpillFile::Extent> extents;
    for (const std::string& t : texts) {
        std::optional<SpillFile::Extent> at = file.append(t);
        ASSERT_TRUE(at) << "no temporary file could be made";
        extents.push_back(*at);
    }
    for (std::size_t k = texts.size(); k-- > 0;) {
        std::string got;
        EXPECT_EQ(file.read(extents[k], got), std::nullopt);
        EXPECT_EQ(got, texts[k]);
    }
}

TEST(SpillFile, ReadOfAMovedFromFileFails) {
    SpillFile file;
    std::optional<SpillFile::Extent> at = file.append("text");
    ASSERT_TRUE(at);
    SpillFile taker = std::move(file);
    std::string got;
    EXPECT_NE(file.read(*at, got), std::nullopt); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(taker.read(*at, got), std::nullopt);
    EXPECT_EQ(got, "text");
}

TEST(SpillFile, DisabledFileTakesNothing) {
    SpillFile file({}, true);
    EXPECT_EQ(file.append("text"), std::nullopt);
}

} // namespace
} // namespace vexorin
