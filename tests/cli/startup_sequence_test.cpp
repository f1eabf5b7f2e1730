/*
 * Runs the real program against a scripted start-up driver and checks which requests it sends, in
 * what order, and what it prints and returns for each set of replies. Replies travel to the fake
 * driver as JSON in the environment, and the requests come back through a log file read after the
 * program ends. The last test needs no process: it merges a parsed configuration into a command
 * line directly and checks which side wins.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/entry.h"
#include "support/fake_python.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using Json = nlohmann::ordered_json;

// The log holds one line for each request, made of the operation and its argument; it is empty
// when no log file could be read.
struct Sequence {
    RunResult result;
    std::string log;
};

// Runs the program with a fake start-up driver that answers from `replies`.
Sequence run_with_driver(const std::vector<std::string>& args, const Json& replies,
                         const std::vector<std::string>& extra_env = {}) {
    std::string dir = make_temp_dir();
    std::string log = dir + "/log";
    // The program passes its own driver script as the first argument. The shift drops it and the
    // fixture takes its place, while "$@" hands on the remaining arguments. With exec the fixture
    // replaces the shell in the same process, so it keeps the open descriptors.
    std::string fake = fake_interpreter("shift\nexec '" + python312() + "' '" + source_dir() +
                                        "/tests/cli/fixtures/fake_driver.py' \"$@\"\n");
    std::vector<std::string> env = {"VEXORIN_PYTHON=" + fake, "FAKE_DRIVER_LOG=" + log,
                                    "FAKE_DRIVER_REPLIES=" + replies.dump()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> argv{vexorin_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    Sequence s;
    // The probe is asked for unless a test publishes a reply itself.
    bool publishes = false;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test on the variable's name.
    for (const auto& e : extra_env)
        publishes = publishes || e.rfind("VEXORIN_PYENV_JSON=", 0) == 0;
    // A value inherited from the environment of the test process would make the program skip the
    // probe and change the log, so env -u removes it first.
    std::vector<std::string> full{"env"};
    if (!publishes)
        full.insert(full.end(), {"-u", "VEXORIN_PYENV_JSON"});
    full.insert(full.end(), argv.begin(), argv.end());
    s.result = run_command(full, {}, env, dir);
    // A run that never reaches the driver leaves no log file, and reading it throws; that case
    // counts as an empty log.
    try {
        s.log = read_file(log);
    } catch (...) {
        s.log.clear();
    }
    return s;
}

// Enough of an answer for tests that look only at the order of requests. It is not complete enough
// to be published, as OnlyAProbeReplyIsPublished checks.
const Json kProbe = {{"sys_path", Json::array()}};

TEST(StartupSequence, OrderOfRequests) {
    VEXORIN_REQUIRE_PYTHON();
    Json replies = {{"discover", {{"path", "/cfg/tevlorrc"}}},
                    {"parse",
                     {{"options", {{"disable", {"W0611"}}}},
                      {"init_hooks", {"import sys; sys.path.append('x')"}},
                      {"err", nullptr}}},
                    {"probe", kProbe},
                    {"inithook", {{"ok", true}, {"added", {"/abs", "rel"}}}}};
    Sequence s = run_with_driver({"--init-hook", "pass"}, replies);
    // The hooks from the configuration file come before the one from the command line, and both go
    // out in a single request after the probe.
    EXPECT_EQ(s.log, "discover \"<cwd>\"\nparse \"/cfg/tevlorrc\"\nprobe \"\"\n"
                     "inithook [\"import sys; sys.path.append('x')\", \"pass\"]\n");
    // No files were named, so the run ends with 32, but only after the whole start-up sequence has
    // been carried out.
    EXPECT_EQ(s.result.exit_code, 32);
    EXPECT_EQ(s.result.out, "No files to lint: exiting.\n");
    EXPECT_EQ(s.result.err,
              "vexorin: ran 2 init-hook(s); forwarded 2 sys.path addition(s). NOTE: any "
              "non-sys.path side effects of init-hook are NOT replicated (vexorin runs hooks in "
              "a probe subprocess, not in-process).\n");
}

TEST(StartupSequence, ConfigurationErrors) {
    VEXORIN_REQUIRE_PYTHON();
    Json missing = {{"options", Json::object()},
                    {"init_hooks", Json::array()},
                    {"err", "[Errno 2] No such file or directory: 'missing.toml'"},
                    {"kind", "FileNotFoundError"}};
    // A file named with --rcfile needs no discovery, and failing to read it is fatal: the log
    // stops at the parse request, with no probe after it.
    Sequence named = run_with_driver({"--rcfile", "missing.toml"}, {{"parse", missing}});
    EXPECT_EQ(named.log, "parse \"missing.toml\"\n");
    EXPECT_EQ(named.result.exit_code, 32);
    EXPECT_EQ(named.result.out, "");
    EXPECT_EQ(named.result.err, "Unable to read the config file missing.toml: [Errno 2] No such "
                                "file or directory: 'missing.toml'\n");

    // The same error for a discovered file is a note, and the run goes on.
    Sequence found = run_with_driver(
        {"-j", "-1", "pkg"},
        {{"discover", {{"path", "setup.cfg"}}}, {"parse", missing}, {"probe", kProbe}});
    EXPECT_EQ(found.log, "discover \"<cwd>\"\nparse \"setup.cfg\"\nprobe \"\"\n");
    // Here 32 comes from the job count of -1, which is rejected after the probe, and not from the
    // configuration error.
    EXPECT_EQ(found.result.exit_code, 32);
    EXPECT_EQ(found.result.err,
              "vexorin: config-parse-error in setup.cfg: [Errno 2] No such file or directory: "
              "'missing.toml'\nJobs number (-1) should be greater than or equal to 0\n");
}

TEST(StartupSequence, ProbeSkippedWhenPublishedAndHookFailure) {
    VEXORIN_REQUIRE_PYTHON();
    // The variable is set but empty, which still counts as published, so no probe is logged. The
    // null path means there is no file to parse either.
    Sequence s =
        run_with_driver({"--init-hook", "raise SystemExit"},
                        {{"discover", {{"path", nullptr}}}, {"inithook", {{"err", "boom"}}}},
                        {"VEXORIN_PYENV_JSON="});
    EXPECT_EQ(s.log, "discover \"<cwd>\"\ninithook [\"raise SystemExit\"]\n");
    EXPECT_EQ(s.result.err,
              "vexorin: init-hook execution failed; continuing without its effects.\n");
    EXPECT_EQ(s.result.exit_code, 32);
}

TEST(StartupSequence, OnlyAProbeReplyIsPublished) {
    VEXORIN_REQUIRE_PYTHON();
    const std::string file = make_temp_dir() + "/m.py";
    write_file(file, "x = 1\n");
    // These six keys make up a full probe reply. The cases below take keys away or add "err" to
    // see which replies are refused.
    const Json complete = {{"sys_path", Json::array()},       {"builtin", Json::array()},
                           {"stdlib", Json::array()},         {"ext_suffixes", Json::array()},
                           {"os_path_file", "/posixpath.py"}, {"frozen_specs", Json::object()}};
    Json with_error = complete;
    with_error["err"] = "module '_imp' has no attribute '_frozen_module_names'";
    struct Case {
        Json reply;
        bool published;
    };
    const Case cases[] = {
        {complete, true},
        {{{"err", "module '_imp' has no attribute '_frozen_module_names'"}}, false},
        {with_error, false},
        {kProbe, false}, // the engines read more than the search path
        {Json::array(), false},
    };
    for (const Case& c : cases) {
        // With a single message enabled and nothing in the file to trigger it, the exit code stays
        // 0 whether or not the reply was published; only the note on stderr tells the cases apart.
        Sequence s = run_with_driver(
            {"--persistent=n", "--score=n", "--disable=all", "--enable=W0611", file},
            {{"discover", {{"path", nullptr}}}, {"probe", c.reply}});
        EXPECT_EQ(s.result.exit_code, 0) << c.reply;
        // Without a published reply the engine probes by itself, and the stand-in
        // interpreter gives it nothing.
        const std::string note = "vexorin: cannot probe the python environment (";
        EXPECT_EQ(s.result.err.find(note) == std::string::npos, c.published) << c.reply << "\n"
                                                                             << s.result.err;
    }
}

TEST(StartupSequence, NoDriverStillEnds) {
    // With no interpreter to start, discovery fails with a note and the run goes on without a
    // configuration. The missing package is only noted as well, so the exit code is 0.
    RunResult r = run_command({vexorin_binary(), "pkg-that-does-not-exist", "--dump-fileitems"}, {},
                              {"VEXORIN_PYTHON=/nonexistent/python"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vexorin: could not look for a configuration file: the python start-up "
                     "driver did not answer; continuing without one.\n"
                     "vexorin: pkg-that-does-not-exist: No such file or directory; nothing to "
                     "lint there\n");
}

TEST(StartupSequence, MergeRules) {
    // Option values arrive as lists of strings, even for options that hold a single value.
    auto options = std::make_shared<const Json>(Json{{"disable", {"W0611"}},
                                                     {"enable", {"C1, C2"}},
                                                     {"fail-on", {"E"}},
                                                     {"score", {"n"}},
                                                     {"persistent", {"maybe"}},
                                                     {"fail-under", {"x", "7.5"}}});
    ConfigReply reply;
    reply.status = ConfigReply::Status::Parsed;
    reply.options = options;
    reply.init_hooks = {"file-hook"};

    CommandLine cl = parse_command_line({"-d", "C0114", "--init-hook", "cli-hook"}).command_line;
    merge_configuration(cl, reply);
    // Lists from both sides are joined with the file's entries first, so those from the command
    // line are applied after them.
    EXPECT_EQ(cl.disable, (std::vector<std::string>{"W0611", "C0114"}));
    EXPECT_EQ(cl.init_hooks, (std::vector<std::string>{"file-hook", "cli-hook"}));
    // The single string "C1, C2" is split at the comma into two entries, each marked by its
    // origin.
    ASSERT_EQ(cl.enable.size(), 2u);
    EXPECT_FALSE(cl.enable[0].from_command_line);
    EXPECT_EQ(cl.fail_on, (std::vector<std::string>{"E"}));
    EXPECT_FALSE(cl.score);
    EXPECT_TRUE(cl.persistent); // "maybe" is ignored silently
    // "x" is not a number and is passed over; "7.5" after it is used.
    EXPECT_EQ(cl.fail_under, 7.5);

    CommandLine given =
        parse_command_line({"--fail-on=W", "--score=y", "--fail-under=abc", "-E"}).command_line;
    merge_configuration(given, reply);
    // Unlike the disable list, fail-on is not joined: a value on the command line replaces the
    // file's "E".
    EXPECT_EQ(given.fail_on, (std::vector<std::string>{"W"}));
    EXPECT_TRUE(given.score);
    // The unusable "abc" leaves the default of 10.0, yet the option still counts as given, so the
    // file's 7.5 does not take over.
    EXPECT_EQ(given.fail_under, 10.0);
    // -E takes effect only here: score was still true after the merge, and the run options turn
    // both score and persistence off.
    RunOptions run = make_run_options(given);
    EXPECT_FALSE(run.score);
    EXPECT_FALSE(run.persistent);
}

} // namespace
} // namespace vexorin::testing
