/*
 * Tests the command line at three levels: the built program run as a child process,
 * parse_command_line called directly, and the readers of single option values. The process cases
 * fix the exit code, the whole of standard error and the start of standard output. The parse cases
 * go through parse_ok, which expects the outcome Run, and then look at the resulting fields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cli/entry.h"
#include "cli/optvalues.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

struct ProcessCase {
    std::vector<std::string> args;
    int exit_code;
    std::string out_prefix; // standard output starts with this ("" = must be empty)
    std::string err;        // standard error, exactly
};

TEST(CommandLine, ProcessOutputsAndExitCodes) {
    const std::string usage = "usage: tevlor [options]\n";
    // Help and version win over an unrecognized option wherever it stands: both `--bogus -h` and
    // `--version -j4` exit with 0. Help also wins over version. A short option with its value
    // attached, such as -j4, is unrecognized, and each failing case here exits with 32.
    const std::vector<ProcessCase> cases = {
        {{"--version"}, 0, "vexorin 0.4.2\n", ""},
        {{"--bogus", "-h"}, 0, "usage: vexorin [options] <files-or-dirs>\n\n", ""},
        {{"--version", "--help"}, 0, "usage: vexorin [options] <files-or-dirs>\n\n", ""},
        {{"--version", "-j4"}, 0, "vexorin 0.4.2\n", ""},
        {{"-j4", "pkg"}, 32, "", usage + "tevlor: error: Unrecognized option found: -j4\n"},
        {{"-dW0611"}, 32, "", usage + "tevlor: error: Unrecognized option found: -dW0611\n"},
        {{"--"}, 32, "", usage + "tevlor: error: Unrecognized option found: --\n"},
        {{"--dump-infer=x"},
         32,
         "",
         usage + "tevlor: error: Unrecognized option found: --dump-infer=x\n"},
        {{"--jobs2=3"}, 32, "", usage + "tevlor: error: Unrecognized option found: --jobs2=3\n"},
        {{"--score=maybe", "pkg"},
         32,
         "",
         usage + "tevlor: error: argument --score: invalid yn value\n"},
        {{"pkg", "-s"}, 32, "", usage + "tevlor: error: argument -s: invalid yn value\n"},
        {{"--persistent="},
         32,
         "",
         usage + "tevlor: error: argument --persistent: invalid yn value\n"},
        {{"-s", " y"}, 32, "", usage + "tevlor: error: argument -s: invalid yn value\n"},
        {{"-j", "-1", "pkg"}, 32, "", "Jobs number (-1) should be greater than or equal to 0\n"},
        {{"-j", "100000000", "pkg"},
         32,
         "",
         usage + "tevlor: error: argument -j/--jobs: 100000000 jobs is more than the 4096 this "
                 "program can run\n"},
        {{}, 32, "No files to lint: exiting.\n", ""},
        {{"-d"}, 32, "No files to lint: exiting.\n", ""},
    };
    for (const auto& c : cases) {
        RunResult r = run_command([&] {
            std::vector<std::string> argv{vexorin_binary()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            return argv;
        }());
        std::string label = ::testing::PrintToString(c.args);
        // These are EXPECT checks, so one failing case does not hide the later ones; the label
        // tells which arguments failed.
        EXPECT_EQ(r.exit_code, c.exit_code) << label;
        // An empty prefix would match any output, so here the whole output is compared instead.
        if (c.out_prefix.empty())
            EXPECT_EQ(r.out, "") << label;
        else
            EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
}

TEST(CommandLine, HelpTextColumns) {
    RunResult r = run_command({vexorin_binary(), "--help"});
    ASSERT_EQ(r.exit_code, 0);
    // The line feed at the start of the searched text ties the match to the beginning of a line,
    // so the indentation is checked as well.
    EXPECT_NE(r.out.find("\n  -E, --errors-only       only report error (E) messages\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n  -h, --help             show this help and exit\n"),
              std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 1), "\n");
}

CommandLine parse_ok(const std::vector<std::string>& args) {
    CommandLineParse p = parse_command_line(args);
    // A wrong outcome is reported with its arguments, but the command line is still returned and
    // the calling test goes on.
    EXPECT_EQ(p.outcome, CommandLineParse::Run) << ::testing::PrintToString(args);
    return p.command_line;
}

TEST(CommandLine, OptionValues) {
    CommandLine cl = parse_ok({"-d", "W0611,,C0114", "-d", "unused-import", "pkg"});
    // Repeated -d options add up, and the empty item between the two commas is dropped.
    EXPECT_EQ(cl.disable, (std::vector<std::string>{"W0611", "C0114", "unused-import"}));
    EXPECT_EQ(cl.files, (std::vector<std::string>{"pkg"}));

    // The last -j decides even when it cannot be read: 2 followed by x leaves no value, not 2.
    EXPECT_FALSE(parse_ok({"-j", "2", "-j", "x", "pkg"}).jobs.has_value());
    EXPECT_EQ(parse_ok({"-j", "+3", "pkg"}).jobs, 3);
    // The parser lets a negative number through; the process test above shows -1 being refused
    // with its own message.
    EXPECT_EQ(parse_ok({"--jobs=-2"}).jobs, -2);
    // A final -j without a value clears the 3 given before it.
    EXPECT_FALSE(parse_ok({"-j", "3", "-j"}).jobs.has_value());

    cl = parse_ok({"--fail-under=abc", "pkg"});
    // An unreadable number gives 10.0 and still counts as given, whereas the option without a
    // value does not count as given.
    EXPECT_EQ(cl.fail_under, 10.0);
    EXPECT_TRUE(cl.fail_under_given);
    cl = parse_ok({"--fail-under"});
    EXPECT_FALSE(cl.fail_under_given);

    cl = parse_ok({"--score=YES", "--persistent=False"});
    EXPECT_TRUE(cl.score && cl.score_given);
    EXPECT_FALSE(cl.persistent);
    EXPECT_TRUE(cl.persistent_given);

    // The short -r leaves pkg as a file, while the long --reports takes pkg as its value, so no
    // file remains.
    EXPECT_EQ(parse_ok({"-r", "pkg"}).files, (std::vector<std::string>{"pkg"}));
    EXPECT_TRUE(parse_ok({"--reports", "pkg"}).files.empty());
    // A lone dash and an empty argument are kept as files, in the order given.
    EXPECT_EQ(parse_ok({"-", "pkg", ""}).files, (std::vector<std::string>{"-", "pkg", ""}));
    EXPECT_TRUE(parse_ok({"-d"}).disable.empty());

    cl = parse_ok({"--rcfile", "a.toml", "--rcfile"});
    // As with -j, a last --rcfile without a value drops the earlier a.toml.
    EXPECT_FALSE(cl.rcfile.has_value());
    cl = parse_ok({"--rcfile=b.toml", "--init-hook", "import a, b", "--init-hook=x=1"});
    EXPECT_EQ(cl.rcfile, "b.toml");
    // Hooks are code, so they are not split at commas, and only the first equals sign ends the
    // option name: `--init-hook=x=1` gives x=1.
    EXPECT_EQ(cl.init_hooks, (std::vector<std::string>{"import a, b", "x=1"}));

    cl = parse_ok({"-e", "W1,W2", "--enable=W3", "--dump-infer", "t.json", "--dump-fileitems"});
    // An ASSERT, because the lines below index element 2. W1,W2 splits into two entries, which
    // puts W3 third.
    ASSERT_EQ(cl.enable.size(), 3u);
    EXPECT_TRUE(cl.enable[2].from_command_line);
    EXPECT_EQ(cl.enable[2].name, "W3");
    EXPECT_EQ(cl.dump_infer_target, "t.json");
    EXPECT_TRUE(cl.dump_fileitems);
    // A separate value is taken whatever it looks like.
    EXPECT_EQ(parse_ok({"--disable", "-x"}).disable, (std::vector<std::string>{"-x"}));
}

TEST(Options, ValueReaders) {
    EXPECT_EQ(parse_yn("Y"), YesNo::Yes);
    EXPECT_EQ(parse_yn("True"), YesNo::Yes);
    EXPECT_EQ(parse_yn("nO"), YesNo::No);
    // Case is ignored, but white space is not trimmed, and neither digits nor shortened words are
    // accepted.
    for (const char* bad : {"", " y", "1", "yes ", "t"})
        EXPECT_EQ(parse_yn(bad), YesNo::Invalid) << bad;

    // Items are trimmed and those left blank are dropped, so four commas' worth of fields gives
    // two names.
    EXPECT_EQ(split_csv_option("W0611, ,C0114,"), (std::vector<std::string>{"W0611", "C0114"}));
    EXPECT_TRUE(split_csv_option(",,,").empty());
    EXPECT_TRUE(split_csv_option("").empty());
    // Tabs, newlines and no-break spaces are Unicode white space; U+001F is not.
    EXPECT_EQ(split_csv_option("\t a\n,\xc2\xa0"
                               "b\x1f"),
              (std::vector<std::string>{"a", "b\x1f"}));

    // Both ends of the 64-bit range are read, and one past the upper end is refused instead of
    // wrapping. The lower end is written as a subtraction because 9223372036854775808 does not fit
    // in a long long literal.
    EXPECT_EQ(parse_jobs_value("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(parse_jobs_value("-9223372036854775808"), (-9223372036854775807LL - 1));
    for (const char* bad : {"", "+", "-", "4x", " 4", "9223372036854775808", "0x10"})
        EXPECT_FALSE(parse_jobs_value(bad).has_value()) << bad;

    // These values are all exact in binary, so they can be compared with EXPECT_EQ without a
    // tolerance.
    for (auto [text, value] : std::vector<std::pair<const char*, double>>{
             {"5", 5}, {"9.5", 9.5}, {".5", .5}, {"5.", 5}, {"1e1", 10}, {"-2.5E-1", -0.25}}) {
        auto v = parse_float_value(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, value) << text;
    }
    EXPECT_TRUE(std::isinf(*parse_float_value("-Infinity")));
    EXPECT_TRUE(std::isnan(*parse_float_value("NaN")));
    // The whole text must be a number: no white space around it, no exponent without digits, no
    // hexadecimal form, and no mere start of a word such as "in" for "inf".
    for (const char* bad : {"", ".", "e5", "1e", " 1", "1 ", "0x1p3", "abc", "in"})
        EXPECT_FALSE(parse_float_value(bad).has_value()) << bad;
}

} // namespace
} // namespace vexorin::testing
