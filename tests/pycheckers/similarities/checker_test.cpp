/*
 * Checks the duplicate-code search stage by stage: string and tuple hashes, stripping files to
 * kept lines, matching windows of four lines, and the report text. Files pass through
 * build_stripped_lines into LineSets, whose windows find_similar_windows joins into groups, and
 * close_similarities delivers a report for each duplicate it finds. Hashes are compared with a
 * real CPython and the matcher with the plain one in the literal namespace, on random input from
 * fixed seeds so that a failure repeats. Tests on random files also count their hits, so that they
 * cannot pass by finding nothing.
 */
#include "pycheckers/similarities/checker.h"

#include <random>
#include <sstream>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyast/build.h"
#include "pycheckers/common/pyset.h"
#include "pycheckers/messages/raw_message.h"
#include "pycheckers/similarities/literal.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::python312;
using testing::run_command;

// ---------------------------------------------------------------------------
// Hashes against CPython (hash randomisation off through the environment, so the
// interpreter runs without -I and -E).

TEST(PythonHash, StrAndFourTupleHashesAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // CPython stores a string with 1, 2 or 4 bytes per character, chosen by its widest character,
    // and hashes that storage rather than the UTF-8 bytes. The texts therefore mix characters of
    // different widths, and lengths on both sides of eight bytes.
    std::vector<std::string> texts = {"",
                                      "a",
                                      "abcdefg",
                                      "abcdefgh",
                                      "abcdefghi",
                                      "x = 1",
                                      "return self._value",
                                      "\xc3\xa9",
                                      "caf\xc3\xa9 = 1",
                                      "\xe2\x82\xac",
                                      "price = '\xe2\x82\xac 5'",
                                      "\xf0\x9f\x98\x80",
                                      "emoji = '\xf0\x9f\x98\x80' + '\xc3\xa9'",
                                      "\x7f\xc2\x80\xc3\xbf",
                                      "\xc4\x80",
                                      "\xef\xbf\xbf",
                                      "\xf4\x8f\xbf\xbf",
                                      std::string(1000, 'q'),
                                      "\x1c",
                                      "\t"};
    std::mt19937 rng(7);
    const char* pieces[] = {
        "a", "Z", "_", " ", "(", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xd7\x90", "0"};
    for (int n = 0; n < 200; ++n) {
        std::string t;
        // The count is drawn once, so a text has 0 to 23 pieces and may be empty.
        for (int k = int(rng() % 24); k > 0; --k)
            t += pieces[rng() % std::size(pieces)];
        texts.push_back(t);
    }
    // The order of the output is a contract with the two loops below: first one hash per text,
    // then one per run of four neighbouring texts. With 20 fixed and 200 random texts that makes
    // 220 lines followed by 217.
    const char* script = R"(
import json, sys
texts = json.load(sys.stdin)
for t in texts:
    print(hash(t))
for i in range(len(texts) - 3):
    print(hash(tuple(texts[i:i + 4])))
)";
    // The texts travel as JSON on standard input, and dump() throws on invalid UTF-8, so each
    // entry above must be valid UTF-8.
    testing::RunResult r = run_command({python312(), "-c", script}, nlohmann::json(texts).dump(),
                                       {"PYTHONHASHSEED=0"});
    // Stop here if the interpreter failed, because the loops below would find no numbers to
    // compare with.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream out(r.out);
    std::vector<std::int64_t> line_hashes;
    for (const std::string& t : texts) {
        std::int64_t expected;
        out >> expected;
        EXPECT_EQ(python_str_hash(t), expected) << t;
        line_hashes.push_back(python_str_hash(t));
    }
    // Writing the bound as i + 4 <= size avoids an unsigned subtraction that would wrap for fewer
    // than four texts.
    for (std::size_t i = 0; i + 4 <= texts.size(); ++i) {
        std::int64_t expected;
        out >> expected;
        // The tuple hash is built from the element hashes computed above, so a wrong string hash
        // makes the windows containing it fail as well.
        EXPECT_EQ(python_tuple_hash(std::span<const std::int64_t>(line_hashes).subspan(i, 4)),
                  expected)
            << i;
    }
}

TEST(PythonHash, TupleHashFixedPoints) {
    // hash(()) and the -1 guard's neighbourhood do not need an interpreter.
    EXPECT_EQ(python_tuple_hash({}), 5740354900026072187LL);
    EXPECT_EQ(python_str_hash(""), 0);
}

// ---------------------------------------------------------------------------
// Line collection

LineSet stripped_of(
    std::string_view text, const LineNumberSet& imports = {}, const LineNumberSet& signatures = {},
    std::function<bool(std::uint32_t)> enabled = [](std::uint32_t) { return true; }) {
    // build_stripped_lines appends to a vector, so the one set it adds is moved out of a temporary
    // one.
    std::vector<LineSet> sets;
    build_stripped_lines(sets, "m", std::string(text), imports, signatures, enabled);
    return std::move(sets.back());
}

// Writes each kept line as "index:text|" with zero-based indices, so gaps in the numbers show
// which lines were dropped.
std::string describe(const LineSet& set) {
    std::string out;
    for (const StrippedLine& l : set.stripped)
        out += std::to_string(l.line_index) + ":" + std::string(set.text(l)) + "|";
    return out;
}

TEST(BuildStrippedLines, RulesPerLine) {
    struct Case {
        std::string source;
        std::string expected;
    };
    // In the first case the comment and blank lines vanish but still count, so y has index 3, and
    // its text is cut at the first '#' even though that stands in a string. The docstring cases
    // show that only a lower-case r may precede the quotes, and that quotes followed by a comment
    // do not close the docstring.
    const Case cases[] = {
        {"x = 1  # note\n# only a comment\n\n  y = '#' + z\n", "0:x = 1|3:y = '|"},
        {"\"\"\"one line doc\"\"\"\nx = 1\n", "1:x = 1|"},
        {"\"\"\"\ninside\n  more\"\"\"\nx = 1\n", "3:x = 1|"},
        {"''''''\nx = 1\n", "1:x = 1|"},
        {"r'''raw\nin\n'''\nx\n", "3:x|"},
        {"R'''no\nb'''no\n", "0:R'''no|1:b'''no|"},
        {"\"\"\"open\nstill \"\"\" # comment\nin\n\"\"\"\nout\n", "4:out|"},
        // Five quotes: the rest is two quotes, too short to close.
        {"\"\"\"\"\"\nx\n\"\"\"\ny\n", "3:y|"},
        {"a\r\nb\rc\n\td \x0b\n", "0:a|1:b|2:c|3:d|"},
        {"\xc2\xa0x\xe3\x80\x80\n\x1cy\n", "0:x|1:\x1cy|"},
        {"last", "0:last|"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(stripped_of(c.source)), c.expected) << c.source;
    // A docstring that is never closed swallows the rest of the file.
    EXPECT_EQ(describe(stripped_of("\"\"\"doc\n")), "");
}

TEST(BuildStrippedLines, ImportSignatureAndDisabledLines) {
    // The import and signature sets hold one-based line numbers, while the kept lines carry
    // zero-based indices: {2} drops b at index 1 and {3} drops c at index 2.
    EXPECT_EQ(describe(stripped_of("a\nb\nc\nd\n", {2}, {3})), "0:a|3:d|");
    // A disabled line is dropped before the docstring state sees it: it neither opens
    // nor closes a docstring.
    auto not_line_2 = [](std::uint32_t line) { return line != 2; };
    EXPECT_EQ(describe(stripped_of("x\n\"\"\"\ny\n", {}, {}, not_line_2)), "0:x|2:y|");
    EXPECT_EQ(describe(stripped_of("\"\"\"\n\"\"\"\ny\n\"\"\"\nz\n", {}, {}, not_line_2)), "4:z|");
}

Tree tree_of(std::string_view source) {
    BuildOutcome built = parse_and_build(source, ModuleFacts{"m", "/m.py"});
    EXPECT_TRUE(built.tree.has_value());
    return std::move(*built.tree);
}

std::vector<std::uint32_t> sorted(const LineNumberSet& set) {
    return set.sorted();
}

TEST(LineSets, ImportLines) {
    Tree t = tree_of("import os\nfrom a import (b,\n    c)\ndef f():\n    import sys\n"
                     "    return sys\nx = 1\n");
    // An import covers every line it spans, here 2 and 3, and one nested in a function counts too.
    EXPECT_EQ(sorted(import_line_ranges(t)), (std::vector<std::uint32_t>{1, 2, 3, 5}));
}

TEST(LineSets, LineNumberSetsHoldLinesAcrossWordEdges) {
    struct Row {
        std::vector<std::uint32_t> inserted;
        std::vector<std::uint32_t> absent;
    } rows[] = {
        {{}, {0, 1, 64, 1000}},       {{1}, {0, 2, 65}},
        {{63, 64}, {62, 65, 0, 128}}, {{128, 0, 127, 5, 5}, {1, 126, 129, 192}},
        {{1000}, {999, 1001, 0, 64}},
    };
    for (const Row& r : rows) {
        LineNumberSet set;
        for (std::uint32_t line : r.inserted)
            set.insert(line);
        // sorted() must return ascending lines without duplicates, so the expectation is brought
        // into that form: {128, 0, 127, 5, 5} becomes {0, 5, 127, 128}.
        std::vector<std::uint32_t> want = r.inserted;
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(set.sorted(), want);
        for (std::uint32_t line : r.inserted)
            EXPECT_TRUE(set.contains(line)) << line;
        for (std::uint32_t line : r.absent)
            EXPECT_FALSE(set.contains(line)) << line;
    }
}

TEST(LineSets, SignatureLines) {
    Tree t = tree_of("@deco\n"                // 1
                     "def f(a,\n"             // 2
                     "      b):\n"            // 3
                     "    return a\n"         // 4
                     "def g():\n"             // 5
                     "    \"\"\"Only a\n"     // 6
                     "    docstring.\"\"\"\n" // 7
                     "def h():\n"             // 8
                     "    class C:\n"         // 9
                     "        def m(self):\n" // 10
                     "            pass\n"     // 11
                     "    return C\n"         // 12
                     "if x:\n"                // 13
                     "    def hidden():\n"    // 14
                     "        pass\n");       // 15
    EXPECT_EQ(sorted(signature_line_set(t)), (std::vector<std::uint32_t>{1, 2, 3, 5, 6, 7, 8, 10}));
}

TEST(LineSets, ContentTest) {
    // One word character is enough, as in ")a", and it need not be ASCII.
    for (std::string_view yes : {"x", "_", "9", ")a", "\xc3\xa9", "\xd9\xa3", "\xe2\x85\xa0",
                                 "\xc2\xbd", "\xe2\x93\x90", "\xe0\xa4\xbe"})
        EXPECT_TRUE(line_has_content(yes)) << yes;
    for (std::string_view no : {"", ")", "}, {", "...", "\xe2\x82\xac", "+= -", "\xcc\x81"})
        EXPECT_FALSE(line_has_content(no)) << no;
}

// ---------------------------------------------------------------------------
// Matcher

// Window-hash sequences over a small alphabet, so that windows repeat a lot.
std::vector<std::uint64_t> random_hashes(std::mt19937& rng, std::size_t max_len, unsigned kinds) {
    // The length runs from 0 to max_len inclusive, so empty sequences are covered too.
    std::vector<std::uint64_t> v(rng() % (max_len + 1));
    for (auto& h : v)
        h = rng() % kinds;
    return v;
}

TEST(WindowChains, HeadRuleMatchesTheLiteralMerge) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 20000; ++round) {
        // With a single kind all windows are equal and every position of one side pairs with every
        // position of the other.
        const unsigned kinds = 1 + rng() % 4;
        auto a = random_hashes(rng, 24, kinds), b = random_hashes(rng, 24, kinds);
        ASSERT_EQ(window_chains(a, b), literal::merged_chains(a, b)) << "round " << round;
    }
    // The extreme case: 300 equal windows on each side give 90000 couples, which merge into one
    // chain per diagonal, 599 in all.
    std::vector<std::uint64_t> same(300, 7);
    EXPECT_EQ(window_chains(same, same), literal::merged_chains(same, same));
}

// A LineSet whose stripped lines come from a small vocabulary with blank lines between
// them, so that spans, contentless lines and repeats all occur.
LineSet random_line_set(std::mt19937& rng, std::string name, std::size_t max_lines) {
    static const char* vocab[] = {"a = 1", "b = 2", "c()", ")", "]", "return x", "d = [", "e"};
    std::string text;
    const std::size_t n = rng() % max_lines;
    for (std::size_t k = 0; k < n; ++k) {
        // A blank line is not kept but moves the later line indices, so a run's span in the file
        // can exceed its count of kept lines.
        if (rng() % 4 == 0)
            text += "\n";
        // Half of the draws use only the first three entries, which all have content, so that long
        // common runs turn up often enough.
        text += vocab[rng() % (rng() % 2 ? 3 : std::size(vocab))];
        text += "\n";
    }
    std::vector<LineSet> sets;
    build_stripped_lines(sets, name, std::string(text), {}, {}, [](std::uint32_t) { return true; });
    return std::move(sets.back());
}

TEST(FindSimilarWindows, MatchesTheLiteralMatcher) {
    // Short files, many rounds; then files long enough that runs cross the 64-line
    // words of the matcher's content bits.
    struct Shape {
        int rounds;
        std::size_t max_lines;
        // The number of rounds that must be exceeded by those finding at least one group.
        int min_with_groups;
    };
    for (Shape shape : {Shape{4000, 40, 200}, Shape{150, 400, 50}}) {
        // Each shape starts from the same seed, so changing the rounds of one leaves the input of
        // the other as it was.
        std::mt19937 rng(99);
        int with_groups = 0;
        for (int round = 0; round < shape.rounds; ++round) {
            std::vector<LineSet> sets;
            // The loop runs down to 0 inclusive and so makes one to five sets. Their names come
            // from just three letters, so different sets often share a name.
            for (int k = int(rng() % 5); k >= 0; --k)
                sets.push_back(
                    random_line_set(rng, std::string(1, char('k' + rng() % 3)), shape.max_lines));
            std::vector<DuplicateGroup> groups = find_similar_windows(sets);
            // The whole vectors are compared, so the order of the groups must agree as well as
            // their content.
            ASSERT_EQ(groups, literal::find_similar_windows(sets))
                << "round " << round << " of at most " << shape.max_lines << " lines";
            with_groups += !groups.empty();
        }
        EXPECT_GT(with_groups, shape.min_with_groups); // the cases are not vacuous
    }
}

// Files of many distinct lines, each later one copying stretches of the first: more
// distinct windows than one bucket of the matcher's index holds, so that runs are
// found across its buckets.
TEST(FindSimilarWindows, MatchesTheLiteralMatcherOverManyWindows) {
    std::mt19937 rng(7);
    std::vector<std::string> first;
    for (int k = 0; k < 3000; ++k)
        first.push_back("v = " + std::to_string(rng() % 100000));
    std::vector<LineSet> sets;
    for (int file = 0; file < 4; ++file) {
        std::string text;
        for (int k = 0; k < 3000; ++k) {
            if (file > 0 && rng() % 200 == 0) {
                // Leaving 20 lines of room keeps from + c inside the first file, since a stretch
                // has at most 17 lines.
                const std::size_t from = rng() % (first.size() - 20);
                // The bound is drawn anew at each step, so a stretch ends somewhere between 6 and
                // 17 lines.
                for (std::size_t c = 0; c < 6 + rng() % 12; ++c)
                    text += first[from + c] + "\n";
            }
            // Lines of the later files start with "w", which the first file never has, so they can
            // match the first file only in copied stretches.
            text += file == 0 ? first[k] : "w = " + std::to_string(rng() % 100000);
            text += "\n";
        }
        build_stripped_lines(sets, "m" + std::to_string(file), std::move(text), {}, {},
                             [](std::uint32_t) { return true; });
    }
    const std::vector<DuplicateGroup> groups = find_similar_windows(sets);
    EXPECT_EQ(groups, literal::find_similar_windows(sets));
    EXPECT_GT(groups.size(), 20u); // the case is not vacuous
}

std::vector<LineSet> line_sets(std::initializer_list<std::pair<std::string, std::string>> files) {
    std::vector<LineSet> sets;
    for (const auto& [name, text] : files)
        build_stripped_lines(sets, name, std::string(text), {}, {},
                             [](std::uint32_t) { return true; });
    return sets;
}

std::vector<DuplicateReport> reports_of(const std::vector<LineSet>& sets) {
    std::vector<DuplicateReport> out;
    // Keeps the reports in the order in which the callback receives them.
    close_similarities(sets, [&](DuplicateReport r) { out.push_back(std::move(r)); });
    return out;
}

TEST(CloseSimilarities, ReportText) {
    // Seven lines in the file but only five kept ones; the blank line and the comment still appear
    // in the report because they lie inside the range.
    const std::string run = "a = 1\nb = 2\n\n# note\nc = 3\nd = 4\ne = 5\n";
    auto reports = reports_of(line_sets(
        {{"zeta", "x = 0\n" + run + "tail_z = 1\n"}, {"alpha", "y = 0\r\ny2 = 0\r\n" + run}}));
    ASSERT_EQ(reports.size(), 1u);
    // Ranges are zero-based with an exclusive end. In zeta the run ends where the next kept line,
    // tail_z at index 8, begins; in alpha nothing follows, so the end is one past the last line,
    // index 8.
    EXPECT_EQ(reports[0].files, 2u);
    // The smaller name's lines are shown; its range ends with the file.
    EXPECT_EQ(reports[0].text, "==alpha:[2:9]\n==zeta:[1:8]\na = 1\nb = 2\n\n# note\nc = 3\n"
                               "d = 4\ne = 5");
    // Four equal lines do fill a window, but that is too short a duplicate to be reported.
    EXPECT_TRUE(reports_of(line_sets({{"a", "p\nq\nr\ns\n"}, {"b", "p\nq\nr\ns\n"}})).empty());
    // A single file has no other file to be compared with.
    EXPECT_TRUE(reports_of(line_sets({{"a", run}})).empty());
}

TEST(CloseSimilarities, EqualNamesShowTheSmallerStart) {
    const std::string run = "a = 1\r\nb = 2\r\nc = 3  \r\nd = 4\r\ne = 5";
    auto reports = reports_of(line_sets({{"m", "pad = 0\npad2 = 0\n" + run}, {"m", run}}));
    ASSERT_EQ(reports.size(), 1u);
    // With equal names the location starting at 0 comes before the one starting at 2, and the
    // spaces after "c = 3" are stripped from the shown text.
    EXPECT_EQ(reports[0].text, "==m:[0:5]\n==m:[2:7]\na = 1\nb = 2\nc = 3\nd = 4\ne = 5");
}

// The shown lines of a report, read straight from the file's split lines.
std::string plain_shown_lines(const std::vector<LineSet>& sets, const DuplicateGroup& group) {
    // The location shown is the smallest by name, then start, then end.
    const DuplicateLocation* shown = &group.locations.front();
    for (const DuplicateLocation& loc : group.locations)
        if (std::tie(sets[loc.lineset].name, loc.start, loc.end) <
            std::tie(sets[shown->lineset].name, shown->start, shown->end))
            shown = &loc;
    const std::vector<std::string_view> lines = line_views_keepends(sets[shown->lineset].source);
    std::string text;
    // The end of a range is also checked against the number of lines, so that an index past the
    // file is never read.
    for (std::uint64_t k = shown->start; k < shown->end && k < lines.size(); ++k)
        text += std::string(rstrip_white_space(lines[k])) + "\n";
    // Drops the newline after the last line, which the report does not have either. This needs at
    // least one shown line.
    text.pop_back();
    return text;
}

// The shown lines are found from the nearest kept line rather than by splitting the
// whole file: every line end ("\n", "\r\n", a lone "\r"), blank, indented, comment and
// docstring lines before and inside the run must give the same text.
TEST(CloseSimilarities, ShownLinesMatchTheSplitFile) {
    static const char* vocab[] = {"a = 1", "b = 2", "c()",     "  d = [1,", "# note",
                                  "",      "   ",   "x = 1  ", "\"\"\"doc", "more\"\"\""};
    static const char* ends[] = {"\n", "\r\n", "\r"};
    std::mt19937 rng(5);
    int reports = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<LineSet> sets;
        // Makes two to four sets, so there is always a pair to compare.
        for (int k = int(rng() % 3) + 1; k >= 0; --k) {
            std::string text;
            for (std::size_t n = rng() % 40; n > 0; --n)
                text += std::string(vocab[rng() % (rng() % 2 ? 3 : std::size(vocab))]) +
                        ends[rng() % (rng() % 4 ? 1 : 3)];
            build_stripped_lines(sets, std::string(1, char('m' + rng() % 2)), text, {}, {},
                                 [](std::uint32_t) { return true; });
        }
        for (const DuplicateGroup& group : find_similar_windows(sets)) {
            const std::string text = duplicate_report(sets, OwnTexts(sets), group).text;
            // The report starts with one header line per location. Each step moves past one
            // newline, which leaves headers_end at the first shown line.
            std::size_t headers_end = 0;
            for (std::size_t k = 0; k < group.locations.size(); ++k)
                headers_end = text.find('\n', headers_end) + 1;
            ASSERT_EQ(text.substr(headers_end), plain_shown_lines(sets, group))
                << "round " << round;
            ++reports;
        }
    }
    EXPECT_GT(reports, 100); // the cases are not vacuous
}

} // namespace
} // namespace vexorin
