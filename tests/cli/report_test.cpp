/*
 * Checks what a run reports and how it exits. A TextReporter takes messages one by one, writes
 * module headers and lines, and keeps counts and exit bits; compute_score() and rating_line()
 * supply the rating for the footer; decide_exit_code() weighs --fail-on hits, the score and the
 * bits. The CrashReport fixture covers where statistics and crash reports are kept. That depends
 * on environment variables, so it clears them before each test and restores them after it.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "cli/report.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::Captured;

CollectedMessage message(std::string_view module, std::string_view path, MsgIndex msg,
                         std::string_view text, std::uint64_t line, std::int64_t column) {
    // The struct takes the text before the message index, the other way round from the parameters.
    return {module, path, text, msg, line, column};
}

using SymbolCounts = std::vector<std::pair<std::string_view, std::uint64_t>>;

TEST(TextReporter, HeadersOnceLinesAndCounters) {
    Captured out;
    std::uint32_t bits = 0;
    SymbolCounts counts;
    {
        // The captured text is compared only after this block has destroyed the reporter; whatever
        // is asked of the reporter itself has to be copied out or checked inside.
        TextReporter r(out.file());
        r.handle_message(
            message("pkg.mod", "pkg/mod.py", msg::unused_import, "Unused import os", 3, 0));
        r.handle_message(
            message("pkg.mod", "pkg/mod.py", msg::unused_import, "Unused import sys", 4, 0));
        r.handle_message(message("other", "other.py", msg::duplicate_code,
                                 "Similar lines in 2 files\n==a:[1:3]\n==b:[1:3]", 1, 0));
        // This goes back to pkg.mod after a message for another module: the header was already
        // printed and must not appear again.
        r.handle_message(message("pkg.mod", "pkg/mod.py", msg::locally_disabled,
                                 "Locally disabling x (y)", 9, 12));
        bits = r.exit_bits();
        counts = r.symbol_counts();
        EXPECT_EQ(r.printed_counts()[msg::unused_import], 2u);
    }
    EXPECT_EQ(out.text(), "************* Module pkg.mod\n"
                          "pkg/mod.py:3:0: W0611: Unused import os (unused-import)\n"
                          "pkg/mod.py:4:0: W0611: Unused import sys (unused-import)\n"
                          "************* Module other\n"
                          "other.py:1:0: R0801: Similar lines in 2 files\n==a:[1:3]\n==b:[1:3] "
                          "(duplicate-code)\n"
                          "pkg/mod.py:9:12: I0011: Locally disabling x (y) (locally-disabled)\n");
    EXPECT_EQ(bits, 4u | 8u);
    // By symbol, not by id: the stats file lists them so.
    EXPECT_EQ(counts,
              (SymbolCounts{{"duplicate-code", 1}, {"locally-disabled", 1}, {"unused-import", 2}}));
}

TEST(TextReporter, ExitBitsPerCategory) {
    const std::pair<MsgIndex, std::uint32_t> cases[] = {
        {msg::nimbrel_error, 1},  {msg::undefined_variable, 2},        {msg::unused_import, 4},
        {msg::duplicate_code, 8}, {msg::missing_module_docstring, 16}, {msg::locally_disabled, 0}};
    std::uint32_t all = 0;
    for (auto [i, bit] : cases) {
        // Each row needs a fresh reporter, since the exit bits add up over the messages a reporter
        // has handled.
        Captured out;
        TextReporter r(out.file());
        r.handle_message(message("m", "m.py", i, "text", 1, 0));
        EXPECT_EQ(r.exit_bits(), bit) << message_def(i).msgid;
        all |= bit;
    }
    // 1 + 2 + 4 + 8 + 16 = 31, so the five categories that count have separate bits.
    EXPECT_EQ(all, 31u);
}

TEST(TextReporter, LongReportsPassThroughTheBuffer) {
    Captured out;
    std::string expected = "************* Module m\n";
    {
        TextReporter r(out.file());
        // Even the shortest line has 55 bytes, so 2000 of them make more than 110,000 bytes, and
        // none may be lost or repeated on the way.
        for (int i = 1; i <= 2000; ++i) {
            // The text is a temporary string that lives only until this call returns, so the
            // reporter must not keep a view of it.
            r.handle_message(message("m", "m.py", msg::line_too_long,
                                     "Line too long (" + std::to_string(i) + "/100)",
                                     static_cast<std::uint64_t>(i), 0));
            expected += "m.py:" + std::to_string(i) + ":0: C0301: Line too long (" +
                        std::to_string(i) + "/100) (line-too-long)\n";
        }
        r.write_footer(5.0, std::nullopt);
    }
    expected += "\n" + std::string(35, '-') + "\nYour code has been rated at 5.00/10\n\n";
    EXPECT_EQ(out.text(), expected);
}

TEST(Score, Rules) {
    MessageCounts c;
    // With false as the last argument no score is given, which is not the same as a score of 0.
    EXPECT_FALSE(compute_score(c, 10, false).has_value());
    c.warning = 1;
    // One warning in 10 costs a tenth of the 10 points and leaves 9; an error weighs five times as
    // much.
    EXPECT_EQ(compute_score(c, 10, true), 9.0);
    c = {};
    c.error = 1;
    EXPECT_EQ(compute_score(c, 1, true), 0.0); // 10 - 50 is raised to 0
    c = {};
    c.convention = 1;
    c.refactor = 1;
    c.info = 7;
    // Convention and refactor together make 2, and 10 - 2 / 40 * 10 = 9.5; the seven info messages
    // cost nothing.
    EXPECT_EQ(compute_score(c, 40, true), 9.5);
    c.fatal = 1;
    // The other counts are still set and would give 9.5, yet one fatal message brings the score to
    // 0.
    EXPECT_EQ(compute_score(c, 40, true), 0.0);
}

TEST(Footer, RatingLines) {
    EXPECT_EQ(rating_line(9.0, std::nullopt), "Your code has been rated at 9.00/10");
    // The difference is this run minus the previous one, 7.5 - 10 = -2.50, and it carries a sign
    // even when it is zero.
    EXPECT_EQ(rating_line(7.5, 10.0),
              "Your code has been rated at 7.50/10 (previous run: 10.00/10, -2.50)");
    EXPECT_EQ(rating_line(7.5, 7.5),
              "Your code has been rated at 7.50/10 (previous run: 7.50/10, +0.00)");
    // 8.125 is exact in binary and lies halfway between 8.12 and 8.13; the tie goes to the even
    // digit.
    EXPECT_EQ(rating_line(8.125, 0.0),
              "Your code has been rated at 8.12/10 (previous run: 0.00/10, +8.12)");
    Captured out;
    {
        TextReporter r(out.file());
        r.write_footer(9.0, std::nullopt);
    }
    EXPECT_EQ(out.text(),
              "\n" + std::string(35, '-') + "\nYour code has been rated at 9.00/10\n\n");
}

// Two-decimal rounding and signs compared with CPython's format().
TEST(Footer, TwoDecimalsMatchPython) {
    VEXORIN_REQUIRE_PYTHON();
    // hex() carries the exact double across, so both sides round the same number. The steps of
    // 0.005 put many values at or next to a tie, and the fixed seed makes the random ones
    // repeatable.
    testing::RunResult r = testing::run_python(
        "import random\nrandom.seed(7)\n"
        "vals = [i / 1000 for i in range(0, 10001, 5)] + [random.uniform(0, 10) for _ in "
        "range(500)]\n"
        "for i in range(0, len(vals) - 1, 2):\n"
        "    a, b = vals[i], vals[i + 1]\n"
        "    print(a.hex(), b.hex(), f'Your code has been rated at {a:.2f}/10 (previous run: "
        "{b:.2f}/10, {a - b:+.2f})')\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::string a, b, rest;
    int lines = 0;
    // Reading b stops before the blank, so rest begins with it and substr(1) below takes it off.
    while (in >> a >> b && std::getline(in, rest)) {
        double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
        EXPECT_EQ(rating_line(x, y), rest.substr(1)) << a << " " << b;
        ++lines;
    }
    // 2001 steps and 500 random values make 1250 pairs; this check notices when the loop ended
    // early because a line could not be read.
    EXPECT_GT(lines, 1000);
}

TEST(ExitCode, Table) {
    FailOnMessages none, fail_w0611, fail_c;
    fail_w0611.set(msg::unused_import);
    fail_c.set(msg::missing_module_docstring);
    PrintedCounts w0611{}, only_r{};
    w0611[msg::unused_import] = 1;
    only_r[msg::no_else_return] = 2;
    // Comparisons with NaN are false, so the rule has to ask whether the score has reached
    // fail-under. Asking whether it is below would let the NaN row pass with 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ExitInputs in;
        int expected;
    };
    // The inputs are, in order: exit-zero, the messages to fail on, the printed counts, the score,
    // fail-under and the exit bits. The bits are picked to show which rule decided and need not
    // match the printed messages.
    const Case cases[] = {
        {"exit-zero beats everything", {true, &fail_w0611, &w0611, 0.0, 10.0, 3}, 0},
        {"fail-on hit gives the bits", {false, &fail_w0611, &w0611, 9.0, 5.0, 4}, 4},
        {"fail-on hit without bits gives 1", {false, &fail_w0611, &w0611, 9.0, 5.0, 0}, 1},
        {"fail-on miss falls to the score", {false, &fail_c, &only_r, 9.0, 5.0, 8}, 0},
        {"score at fail-under passes", {false, &none, &w0611, 10.0, 10.0, 0}, 0},
        {"score below fail-under gives the bits", {false, &none, &w0611, 9.5, 10.0, 24}, 24},
        {"score below without bits gives 1", {false, &none, &w0611, 9.0, 10.0, 0}, 1},
        {"score above a lowered fail-under", {false, &none, &w0611, 9.5, 9.0, 24}, 0},
        {"a NaN fail-under is never reached", {false, &none, &w0611, 10.0, nan, 0}, 1},
        {"no score gives the bits", {false, &none, &w0611, std::nullopt, 10.0, 6}, 6},
        {"no score, no bits", {false, &none, &w0611, std::nullopt, 10.0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_exit_code(c.in), c.expected) << c.what;
}

class CrashReport : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            // An unset variable is saved as nullopt and an empty one as "", so TearDown() can tell
            // them apart. The value is copied, because the pointer from getenv() may not stay
            // valid after the unsetenv() below.
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    // Tests should set only variables from this list: others are neither cleared before a test nor
    // put back after it.
    static constexpr const char* kVars[] = {"TEVLORHOME", "TEVLOR_HOME", "XDG_CACHE_HOME", "HOME"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(CrashReport, StatsDirectoryFallbacks) {
    // With nothing set, the missing HOME acts as an empty prefix.
    EXPECT_EQ(crash_report_directory(), "/.cache/tevlor");
    setenv("HOME", "/h", 1);
    EXPECT_EQ(crash_report_directory(), "/h/.cache/tevlor");
    setenv("XDG_CACHE_HOME", "/x", 1);
    EXPECT_EQ(crash_report_directory(), "/x/tevlor");
    // An empty value counts as not set here, so the choice falls through to XDG_CACHE_HOME.
    setenv("TEVLORHOME", "", 1);
    EXPECT_EQ(crash_report_directory(), "/x/tevlor");
    setenv("TEVLOR_HOME", "/t2", 1);
    EXPECT_EQ(crash_report_directory(), "/t2");
    // TEVLORHOME wins over TEVLOR_HOME, which is still set.
    setenv("TEVLORHOME", "/t1", 1);
    EXPECT_EQ(crash_report_directory(), "/t1");
    setenv("TEVLORHOME", "/bad\xff", 1); // not valid UTF-8: skipped
    EXPECT_EQ(crash_report_directory(), "/t2");
}

// The stats file's reader keeps rules of its own; each row sets the variables it
// names (the others unset) and shows where the two readers part.
TEST_F(CrashReport, StatsFileDirectoryDiffersFromTheCrashReportOne) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        std::optional<std::string> stats_file;
        std::string crash_report;
    };
    // Without HOME the stats reader gives no directory even when XDG_CACHE_HOME is set, while
    // TEVLORHOME alone is enough. It also takes an empty TEVLORHOME as it is, and TEVLOR_HOME does
    // not change its answer.
    const Case cases[] = {
        {{}, std::nullopt, "/.cache/tevlor"},
        {{{"XDG_CACHE_HOME", "/x"}}, std::nullopt, "/x/tevlor"},
        {{{"HOME", "/h"}, {"XDG_CACHE_HOME", "/x"}}, "/x/tevlor", "/x/tevlor"},
        {{{"HOME", "/h"}, {"TEVLORHOME", ""}}, "", "/h/.cache/tevlor"},
        {{{"HOME", "/h"}, {"TEVLOR_HOME", "/t2"}}, "/h/.cache/tevlor", "/t2"},
        {{{"TEVLORHOME", "/t1"}}, "/t1", "/t1"},
        {{{"HOME", "/h"}, {"TEVLORHOME", "/bad\xff"}}, "/h/.cache/tevlor", "/h/.cache/tevlor"},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        // SetUp() runs once for the whole test, so each row has to clear what the row before it
        // set.
        for (const char* v : kVars)
            unsetenv(v);
        for (const auto& [name, value] : cases[row].vars)
            setenv(name, value, 1);
        EXPECT_EQ(stats_file_directory(), cases[row].stats_file) << "row " << row;
        EXPECT_EQ(crash_report_directory(), cases[row].crash_report) << "row " << row;
    }
}

TEST_F(CrashReport, WritesTheFileItsNoticeNames) {
    // The sub directory does not exist yet, so writing the report has to create it.
    std::string dir = testing::make_temp_dir() + "/sub";
    setenv("TEVLORHOME", dir.c_str(), 1);
    std::string source = testing::make_temp_dir() + "/a.py";
    testing::write_file(source, "x = 1\n");
    std::string notice = write_crash_report(source);
    std::string head = source + ": Fatal error while checking '" + source +
                       "'. Please open an issue in our bug tracker so we address this. There is "
                       "a pre-filled template that you can use in '" +
                       dir + "/tevlor-crash-";
    ASSERT_EQ(notice.rfind(head, 0), 0u) << notice;
    ASSERT_TRUE(notice.ends_with(".txt'."));
    // The time stamp is what is left between the head and the 6 characters of ".txt'." at the end;
    // the two assertions above make sure that both are there.
    std::string stamp = notice.substr(head.size(), notice.size() - head.size() - 6);
    ASSERT_EQ(stamp.size(), 19u) << stamp; // YYYY-MM-DD-HH-MM-SS
    for (std::size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE((i == 4 || i == 7 || i == 10 || i == 13 || i == 16) ? stamp[i] == '-'
                                                                        : std::isdigit(stamp[i]))
            << stamp;
    std::string report = dir + "/tevlor-crash-" + stamp + ".txt";
    ASSERT_TRUE(std::filesystem::exists(report));
    // The report must contain the source that was being checked, not only name it.
    EXPECT_NE(testing::read_file(report).find("x = 1"), std::string::npos);
}

} // namespace
} // namespace vexorin
