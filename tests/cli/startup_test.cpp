/*
 * Exercises the start-up driver on two levels. The StartupDriver tests own a driver object and
 * send it JSON requests, using shell scripts as fake interpreters to provoke failures and a real
 * Python for the actual operations. The remaining tests call free functions that use a driver
 * shared by the process, so they set VEXORIN_PYTHON before the first call. A request that cannot
 * be answered yields an empty optional, and the tests check that the next one can still work.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "cli/startup.h"
#include "support/fake_python.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using Json = nlohmann::ordered_json;

Json op(const char* name) {
    return Json{{"op", name}};
}

TEST(StartupDriver, MissingInterpreterGivesNothingSilently) {
    StartupDriver driver("/nonexistent/vexorin-python");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(driver.request(op("probe")), std::nullopt);
    EXPECT_EQ(driver.request(op("probe")), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A start that fails is not counted, and the second request fails just as quietly as the
    // first.
    EXPECT_EQ(driver.starts(), 0);
}

TEST(StartupDriver, RepliesAfterBlankLinesAndSurvivesGarbage) {
    // Requests arrive on descriptor 3 and replies leave on standard output. The last read has no
    // request to answer; it keeps the script alive after its third reply, so that the count of
    // starts stays at 1.
    std::string fake = fake_interpreter("read l <&3; printf '\\n   \\n {\"n\": 1} \\n'\n"
                                        "read l <&3; echo 'not json'\n"
                                        "read l <&3; echo '{\"n\": 3}'\n"
                                        "read l <&3\n");
    StartupDriver driver(fake);
    EXPECT_EQ(driver.request(op("a")), Json({{"n", 1}}));
    // A line that is not JSON costs only the request it answers; the same process serves the next
    // one.
    EXPECT_EQ(driver.request(op("b")), std::nullopt);
    EXPECT_EQ(driver.request(op("c")), Json({{"n", 3}}));
    EXPECT_EQ(driver.starts(), 1);
}

// Waits until the child process `pid` has ended, leaving it to be reaped by its
// owner; false when it is no child of this process.
bool wait_for_end(pid_t pid) {
    siginfo_t info{};
    int rc;
    // A signal can interrupt the wait with EINTR, which says nothing about the child, so only that
    // error repeats the call.
    while ((rc = waitid(P_PID, pid, &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
    }
    return rc == 0;
}

TEST(StartupDriver, DeadDriverIsRestartedForTheNextRequest) {
    // The fake leaves its process id beside itself, answers once and ends.
    std::string fake = fake_interpreter("echo $$ > \"$0.pid\"\n"
                                        "read l <&3; echo '{\"ok\": true}'\n");
    StartupDriver driver(fake);
    EXPECT_EQ(driver.request(op("a")), Json({{"ok", true}}));
    // Without this wait the second request could reach a process that is still on its way out. The
    // script writes its id before it replies, so the file is there by now.
    ASSERT_TRUE(wait_for_end(std::stoi(read_file(fake + ".pid"))));
    EXPECT_EQ(driver.request(op("b")), Json({{"ok", true}}));
    EXPECT_EQ(driver.starts(), 2);
}

TEST(StartupDriver, ChildThatDiesAtOnceGivesNothing) {
    std::string fake = fake_interpreter("exit 1\n");
    StartupDriver driver(fake);
    // Unlike a missing interpreter, this child does start, but it ends before it can reply.
    EXPECT_EQ(driver.request(op("a")), std::nullopt);
}

TEST(StartupDriver, RealDriverServesEveryOperation) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    StartupDriver driver(python312());
    auto probe = driver.request(op("probe"));
    ASSERT_TRUE(probe && probe->is_object());
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order they arrived, so the comparison below checks their
    // order as well as their names.
    for (auto& [k, v] : probe->items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"sys_path", "builtin", "stdlib", "ext_suffixes",
                                              "os_path_file", "frozen_specs"}));
    EXPECT_EQ(driver.request(op("frobnicate")), Json({{"err", "unknown op"}}));

    std::string dir = make_temp_dir();
    // The hook is one of the section's settings, but the parse reply returns it under "init_hooks"
    // and leaves only "disable" among the options.
    write_file(dir + "/setup.cfg", "[tevlor]\ninit-hook = \"print('noise'); import sys; "
                                   "sys.path.append('/hook/dir')\"\ndisable = W0611\n");
    auto found = driver.request(Json{{"op", "discover"}, {"cwd", dir}});
    ASSERT_TRUE(found);
    std::string path = (*found)["path"].get<std::string>();
    EXPECT_TRUE(path.ends_with("/setup.cfg"));
    auto parsed = driver.request(Json{{"op", "parse"}, {"path", path}});
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["options"], Json::parse(R"({"disable": ["W0611"]})"));
    auto hooks = (*parsed)["init_hooks"];
    ASSERT_EQ(hooks.size(), 1u);
    // The hook prints; the reply still comes through intact.
    auto ran = driver.request(Json{{"op", "inithook"}, {"hooks", hooks}});
    EXPECT_EQ(ran, Json::parse(R"({"ok": true, "added": ["/hook/dir"]})"));
    // Five requests, among them an unknown operation and a hook that prints, were all served by
    // one process.
    EXPECT_EQ(driver.starts(), 1);
}

TEST(StatsFile, SavedScoreLoadsBackThroughTheProcessDriver) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    // The directory "sub" does not exist yet: loading from it gives no score, and saving has to
    // create it.
    std::string path = make_temp_dir() + "/sub/pkg_1.stats";
    EXPECT_EQ(load_previous_score(path), std::nullopt);
    Json state = Json::parse(R"({"global_note": 7.25, "statement": 4,
                                "dependencies": {"__set__": ["a"]}})");
    EXPECT_EQ(save_stats_file(path, state), std::nullopt);
    EXPECT_EQ(load_previous_score(path), 7.25);
    std::string bytes = read_file(path);
    // Pinning the first bytes reveals a change of the stored format even when saving and loading
    // still agree with each other.
    EXPECT_EQ(bytes.substr(0, 3), "\x80\x04\x95");
    // A file cut in half must read as having no previous score, not as an error.
    write_file(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(load_previous_score(path), std::nullopt);
}

TEST(StartupRequests, ConfigurationProbeAndHooksThroughTheProcessDriver) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    std::string dir = make_temp_dir();
    // Finding no configuration file is not a failure, so both fields stay empty.
    EXPECT_EQ(discover_config_file(dir).path, std::nullopt);
    EXPECT_EQ(discover_config_file(dir).failure, std::nullopt);
    // The quotes around the hook are removed in the reply, while the score stays the plain text
    // "no" inside a list.
    write_file(dir + "/tox.ini", "[tevlor]\ninit-hook='import sys'\nscore = no\n");
    auto found = discover_config_file(dir).path;
    ASSERT_TRUE(found);
    auto parsed = parse_config_file(*found);
    ASSERT_EQ(parsed.status, ConfigReply::Status::Parsed);
    EXPECT_EQ(parsed.init_hooks, std::vector<std::string>{"import sys"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(*parsed.options, Json::parse(R"({"score": ["no"]})"));

    auto missing = parse_config_file(dir + "/absent.toml");
    EXPECT_EQ(missing.status, ConfigReply::Status::Error);
    EXPECT_EQ(missing.kind, "FileNotFoundError");
    EXPECT_FALSE(missing.err.empty());

    {
        // With the variable unset, the call has to run the probe and set the variable itself.
        ScopedEnv unset("VEXORIN_PYENV_JSON", std::nullopt);
        ASSERT_TRUE(publish_probe_reply());
        std::string text = std::getenv("VEXORIN_PYENV_JSON");
        EXPECT_EQ(text.find(", "), std::string::npos); // compact
        EXPECT_TRUE(text.starts_with(R"({"sys_path":[)")) << text;
    }
    {
        // An empty value that is already set is left as it is, and the call still reports success.
        ScopedEnv preset("VEXORIN_PYENV_JSON", "");
        EXPECT_TRUE(publish_probe_reply());
        EXPECT_EQ(std::string(std::getenv("VEXORIN_PYENV_JSON")), "");
    }

    auto added = run_init_hooks({"import sys; sys.path.append('rel/dir'); print('chat')"});
    // The added path is reported as the hook wrote it, still relative, and the hook's own output
    // does not end up in the reply.
    EXPECT_EQ(added, std::vector<std::string>{"rel/dir"});
    // A hook that raises gives no list at all, which callers can tell from an empty list of
    // additions.
    EXPECT_EQ(run_init_hooks({"raise ValueError('no')"}), std::nullopt);
}

} // namespace
} // namespace vexorin::testing
