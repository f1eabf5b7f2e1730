/*
 * Checks how the description of a Python installation is obtained and parsed. A JSON reply is
 * taken from VEXORIN_PYENV_JSON when that is usable, otherwise from running an interpreter, which
 * VEXORIN_PYTHON names or which is found in a directory above the working one. An unusable reply
 * leads to a note on stderr and a small fallback environment. The tests steer these choices
 * through scoped environment variables, which must be in place before probe_python_env runs.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyinfer/pyenv.h"
#include "support/fake_python.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using Json = nlohmann::ordered_json;

// A probe reply with every key the engines read, its search path `sys_path` (JSON),
// and `frozen` standing in for its last member.
std::string complete_reply(const std::string& sys_path,
                           const std::string& frozen = "\"frozen_specs\": {}") {
    // The fixed part contains no single quotes, so a test can wrap the reply in a shell `echo
    // '...'` as long as its own arguments contain none.
    return "{\"sys_path\": " + sys_path +
           ", \"builtin\": [], \"stdlib\": [], \"ext_suffixes\": [], \"os_path_file\": \"\", " +
           frozen + "}";
}

// Misfits are dropped one by one instead of failing the reply: the 3 and the null vanish from
// their lists, and a string where a list belongs leaves `builtin` empty. A frozen module whose
// value is no string keeps its entry but has no filename.
TEST(PythonEnv, ReadsTheSixKeysAndSkipsWhatDoesNotFit) {
    auto env = read_python_env_json(Json::parse(R"({
        "sys_path": ["/a", 3, "/b"], "builtin": "sys", "stdlib": ["os"],
        "ext_suffixes": [".so", null], "os_path_file": "/lib/posixpath.py",
        "frozen_specs": {"os": "<frozen os>", "zipimport": null, "x": 1}})"));
    EXPECT_EQ(env.sys_path, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(env.builtin.empty());
    EXPECT_EQ(env.stdlib, (std::vector<std::string>{"os"}));
    EXPECT_EQ(env.ext_suffixes, (std::vector<std::string>{".so"}));
    EXPECT_EQ(env.os_path_file, "/lib/posixpath.py");
    ASSERT_EQ(env.frozen_specs.size(), 3u);
    EXPECT_EQ(env.find_frozen("os")->filename, "<frozen os>");
    EXPECT_EQ(env.find_frozen("zipimport")->filename, std::nullopt);
    EXPECT_EQ(env.find_frozen("x")->filename, std::nullopt);
    // A null pointer means the module is not frozen, which differs from an entry without a
    // filename such as zipimport.
    EXPECT_EQ(env.find_frozen("nope"), nullptr);

    auto empty = read_python_env_json(Json::array());
    EXPECT_TRUE(empty.sys_path.empty() && empty.ext_suffixes.empty() &&
                empty.frozen_specs.empty() && empty.os_path_file.empty());
}

// The interpreter path cannot run, so the silent stderr shows that it was not needed. A reply
// given this way may omit keys; the same gap in an interpreter's reply counts as a failed probe in
// the next test.
TEST(PythonEnv, EnvironmentReplyNeedsNoInterpreter) {
    ScopedEnv python("VEXORIN_PYTHON", "/nonexistent/python");
    ScopedEnv reply("VEXORIN_PYENV_JSON", R"({"sys_path": ["/x"], "ext_suffixes": []})");
    ::testing::internal::CaptureStderr();
    auto env = probe_python_env();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(env.sys_path, (std::vector<std::string>{"/x"}));
    EXPECT_TRUE(env.ext_suffixes.empty());
}

TEST(PythonEnv, FailedProbeFallsBackWithANote) {
    // Text that does not parse is passed over, so the probe goes on to the interpreter named
    // below.
    ScopedEnv reply("VEXORIN_PYENV_JSON", "not json");
    // The failures range from a program that cannot start, through a bad exit code, cut-off JSON
    // and two documents in one reply, to a `frozen_specs` of the wrong type.
    for (std::string python :
         {std::string("/nonexistent/python"), fake_interpreter("exit 1\n"),
          fake_interpreter("echo '{'\n"), fake_interpreter("echo '{} {}'\n"),
          // Replies that describe no interpreter: an error, and one without the keys.
          fake_interpreter("echo '{\"err\": \"no _frozen_module_names\"}'\n"),
          fake_interpreter("echo '{\"sys_path\": [\"/p\"]}'\n"),
          fake_interpreter("echo '" + complete_reply("[\"/p\"]", "\"frozen_specs\": []") +
                           "'\n")}) {
        ScopedEnv env("VEXORIN_PYTHON", python);
        ::testing::internal::CaptureStderr();
        auto got = probe_python_env();
        EXPECT_EQ(
            ::testing::internal::GetCapturedStderr(),
            "vexorin: cannot probe the python environment (" + python +
                " failed to run); install python3 or set VEXORIN_PYTHON. Module resolution "
                "is limited to the project root (stdlib/site-packages imports unresolved).\n");
        // The fallback still has one extension suffix, unlike the empty environment that parsing a
        // non-object yields.
        EXPECT_EQ(got.ext_suffixes, (std::vector<std::string>{".so"}));
        EXPECT_TRUE(got.sys_path.empty() && got.frozen_specs.empty());
    }
}

TEST(PythonEnv, ProjectInterpreterThreeLevelsUp) {
    ScopedEnv reply("VEXORIN_PYENV_JSON", std::nullopt);
    ScopedEnv python("VEXORIN_PYTHON", std::nullopt);
    std::string root = make_temp_dir();
    std::filesystem::create_directories(root + "/.venv-tevlor/bin");
    std::filesystem::create_directories(root + "/a/b/c");
    std::string fake = fake_interpreter("echo '" + complete_reply("[\"/venv\"]") + "'\n");
    std::filesystem::copy_file(fake, root + "/.venv-tevlor/bin/python");
    auto old = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the
    // expectation. From a/b/c the walk climbs three levels to reach the root that holds the
    // interpreter.
    std::filesystem::current_path(root + "/a/b/c");
    auto env = probe_python_env();
    std::filesystem::current_path(old);
    EXPECT_EQ(env.sys_path, std::vector<std::string>{"/venv"});
}

TEST(PythonEnv, ProbeReportsTheInterpretersOwnValues) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    ScopedEnv reply("VEXORIN_PYENV_JSON", std::nullopt);
    auto env = probe_python_env();
    // The script prints one array, so want[0] to want[3] are the search path, built-in names,
    // suffixes and the file of os.path, in that order.
    RunResult r = run_python("import sys, os, json, importlib.machinery as m\n"
                             "print(json.dumps([sys.path, list(sys.builtin_module_names),"
                             " m.EXTENSION_SUFFIXES, os.path.__file__]))");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto want = Json::parse(r.out);
    EXPECT_EQ(Json(env.sys_path), want[0]);
    EXPECT_EQ(Json(env.builtin), want[1]);
    EXPECT_EQ(Json(env.ext_suffixes), want[2]);
    EXPECT_EQ(env.os_path_file, want[3].get<std::string>());
    EXPECT_NE(env.find_frozen("os"), nullptr);
    EXPECT_FALSE(env.stdlib.empty());
}

} // namespace
} // namespace vexorin::testing
