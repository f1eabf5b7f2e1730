/*
 * Covers the three layers used to talk to child processes: writing an embedded script to a file
 * named by its content hash, choosing the Python command, and starting programs through Coprocess
 * or run_to_completion. The calls that can fail return a variant, with the result at index 0 and
 * the error at index 1, so the tests check the index before they take a value. The children are
 * mostly small shell commands that provoke one edge case each, such as overlong lines, a closed
 * pipe or endless output.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/childproc.h"
#include "support/fake_python.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Script files are named by their content, so a text that is new for each call gives a file that
// no earlier run or round has left behind.
std::string unique_text(std::string_view tag) {
    static std::atomic<int> n{0};
    return "# " + std::string(tag) + " " + std::to_string(getpid()) + " " +
           std::to_string(n.fetch_add(1)) + " " + std::to_string(time(nullptr)) + "\nprint(1)\n";
}

TEST(ScriptFiles, NameIsPrefixHashAndSuffix) {
    std::string name = script_file_name({"x = 1\n", "vexorin-test-"});
    // 13 characters of prefix, 16 hex digits for a 64-bit hash, and 3 for ".py".
    ASSERT_EQ(name.size(), 13u + 16u + 3u);
    EXPECT_TRUE(name.starts_with("vexorin-test-"));
    EXPECT_TRUE(name.ends_with(".py"));
    EXPECT_EQ(name.substr(13, 16).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(script_content_hash("a"), script_content_hash("b"));
    // The hash covers the text plus a closing FF byte, so the empty text is hashed as FF and this
    // one as FF FF; they must not collide.
    EXPECT_NE(script_content_hash(""), script_content_hash(std::string(1, '\xFF')));
}

TEST(ScriptFiles, HashIsSipHash13WithZeroKeys) {
    // CPython hashes bytes with the same function; a hash seed of 0 makes its keys 0.
    VEXORIN_REQUIRE_PYTHON();
    // With the closing byte added, the lengths are 1, 2, 8, 9 and 1001, which covers both sides of
    // the 8-byte words that SipHash works in.
    for (std::string text : {std::string(), std::string("x"), std::string("0123456"),
                             std::string("01234567"), std::string(1000, 'q')}) {
        // Python's hash is signed; the modulo turns it into the unsigned 64-bit value that
        // script_content_hash returns.
        RunResult r = run_command({python312(), "-c",
                                   "import sys; print(hash(sys.argv[1].encode() + b'\\xff') "
                                   "% 2**64)",
                                   text},
                                  {}, {"PYTHONHASHSEED=0"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(std::to_string(script_content_hash(text)) + "\n", r.out) << text;
    }
}

TEST(ScriptFiles, WrittenOnceThenReusedAndRepairedWhenChanged) {
    std::string text = unique_text("reuse");
    EmbeddedScript script{text, "vexorin-test-"};
    auto first = materialise_script(script);
    ASSERT_EQ(first.index(), 0u) << std::get<1>(first);
    std::string path = std::get<0>(first);
    EXPECT_EQ(read_file(path), text);

    struct stat dir {};
    // lstat does not follow links, so a symbolic link in place of the directory would fail the
    // check below.
    ASSERT_EQ(lstat(path.substr(0, path.rfind('/')).c_str(), &dir), 0);
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(dir.st_uid, getuid());

    struct stat before {
    }, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    auto again = materialise_script(script);
    ASSERT_EQ(std::get<0>(again), path);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // reused, not rewritten

    // The name still matches the hash, so the repair works only if the content itself is compared
    // before a file is reused.
    write_file(path, "tampered");
    ASSERT_EQ(std::get<0>(materialise_script(script)), path);
    EXPECT_EQ(read_file(path), text);
    unlink(path.c_str());
}

TEST(ScriptFiles, ConcurrentMaterialisationNeverFails) {
    // Each round uses a new text, so the threads race to create a missing file every time and not
    // just in the first round.
    for (int round = 0; round < 5; ++round) {
        std::string text = unique_text("race");
        EmbeddedScript script{text, "vexorin-test-"};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 12; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 5; ++i) {
                    auto r = materialise_script(script);
                    // Reading the file straight after the call also catches a path that is
                    // returned before its content is complete.
                    if (r.index() != 0 || read_file(std::get<0>(r)) != text)
                        ++failures;
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        unlink(std::get<0>(materialise_script(script)).c_str());
    }
}

TEST(PythonCommand, DefaultAndOverride) {
    {
        ScopedEnv env("VEXORIN_PYTHON", std::nullopt);
        EXPECT_EQ(python_command(), default_python());
    }
    {
        ScopedEnv env("VEXORIN_PYTHON", "/opt/py/bin/python3.12");
        EXPECT_EQ(python_command(), "/opt/py/bin/python3.12");
    }
    {
        // An empty value is still a value: it is returned as it is and does not fall back to the
        // default.
        ScopedEnv env("VEXORIN_PYTHON", "");
        EXPECT_EQ(python_command(), "");
    }
    {
        // The byte FF makes the value invalid as UTF-8, and it is then treated as if it were
        // unset.
        ScopedEnv env("VEXORIN_PYTHON", "bad\xff");
        EXPECT_EQ(python_command(), default_python());
    }
}

TEST(Coprocess, StartFailuresSayWhetherTheProgramIsMissing) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/not-executable", "#!/bin/sh\n");
    write_file(dir + "/no-format", "neither a script nor a binary\n");
    // The execute bit gets this file past the permission check, so the failure comes from its
    // format. It must be reported and not handed to a shell as a script.
    chmod((dir + "/no-format").c_str(), 0755);
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string text;
        bool missing;
    };
    // The flag is true when the command itself cannot be run, whatever the reason, and false when
    // only the arguments are at fault. 200 << 10 is 204800 bytes, more than Linux accepts for a
    // single argument.
    const Case cases[] = {
        {"/nonexistent/vexorin-python", {}, "No such file or directory", true},
        {"", {}, "No such file or directory", true},
        {"vexorin-no-such-program", {}, "No such file or directory", true},
        {dir, {}, "Permission denied", true},
        {dir + "/not-executable", {}, "Permission denied", true},
        {dir + "/no-format", {}, "Exec format error", true},
        // A program that is there, with more than the system passes to one.
        {"/bin/true", {std::string(200 << 10, 'x')}, "Argument list too long", false},
    };
    for (const Case& c : cases) {
        auto r = Coprocess::start(c.command, c.args);
        ASSERT_EQ(r.index(), 1u) << c.command;
        EXPECT_EQ(std::get<1>(r).text, c.text) << c.command;
        EXPECT_EQ(std::get<1>(r).program_missing, c.missing) << c.command;
        // Both ways of starting a program must classify the failure alike.
        auto run = run_to_completion(c.command, c.args);
        ASSERT_EQ(run.index(), 1u) << c.command;
        EXPECT_EQ(std::get<1>(run).program_missing, c.missing) << c.command;
    }
}

TEST(Coprocess, ProgramsAreLookedUpOnPathLikeTheShellDoes) {
    const std::string skipped = make_temp_dir(), found = make_temp_dir();
    // Not executable in the first directory: the search goes on to the next one.
    write_file(skipped + "/vexorin-test-tool", "#!/bin/sh\necho skipped\n");
    write_file(found + "/vexorin-test-tool", "#!/bin/sh\necho found\n");
    chmod((found + "/vexorin-test-tool").c_str(), 0755);
    ScopedEnv path("PATH", "/nonexistent-dir:" + skipped + ":" + found + ":/bin:/usr/bin");
    auto r = run_to_completion("vexorin-test-tool", {});
    ASSERT_EQ(r.index(), 0u);
    EXPECT_EQ(std::get<0>(r).out, "found\n");
    EXPECT_EQ(std::get<0>(r).status, 0);
}

TEST(Coprocess, ChildrenGetNoneOfTheVariablesKeptForTheEngines) {
    // Each is over the length the system allows one variable of a child's environment.
    const std::string long_value(200 << 10, 'p');
    ScopedEnv extra("VEXORIN_EXTRA_SYSPATH", long_value);
    ScopedEnv probe("VEXORIN_PYENV_JSON", long_value);
    ScopedEnv kept("VEXORIN_TEST_KEPT", "yes");
    auto r = run_to_completion("/usr/bin/env", {});
    // This is a check in itself: had either long variable been passed on, the program could not
    // have started.
    ASSERT_EQ(r.index(), 0u);
    const std::string& env = std::get<0>(r).out;
    EXPECT_EQ(env.find("VEXORIN_EXTRA_SYSPATH"), std::string::npos);
    EXPECT_EQ(env.find("VEXORIN_PYENV_JSON"), std::string::npos);
    EXPECT_NE(env.find("VEXORIN_TEST_KEPT=yes\n"), std::string::npos);
}

TEST(Coprocess, LinesBlankSkippingAndEndOfOutput) {
    // The first line loses its "\r\n". read_reply_line then skips the empty line and the one with
    // only blanks, and trims " b " to "b". The last text has no newline but is still delivered
    // before the end is reported.
    auto r = Coprocess::start("/bin/sh", {"-c", "printf 'a\\r\\n\\n  \\t\\n b \\nlast'"});
    ASSERT_EQ(r.index(), 0u);
    auto& p = std::get<0>(r);
    EXPECT_EQ(p.output().read_line(), "a");
    EXPECT_EQ(p.output().read_reply_line(), "b");
    EXPECT_EQ(p.output().read_line(), "last");
    EXPECT_EQ(p.output().read_line(), std::nullopt);
    p.close();
    EXPECT_FALSE(p.running());
}

TEST(Coprocess, LongLinesArriveWholeAndOverlongOnesEndTheOutput) {
    // The first line is large but allowed. The third is a single byte over the limit, so it and
    // everything after it are given up.
    std::string cmd = "head -c 3000000 /dev/zero | tr '\\0' x; echo; echo next; head -c " +
                      std::to_string(kMaxLineBytes + 1) + " /dev/zero; echo; echo after";
    auto r = Coprocess::start("/bin/sh", {"-c", cmd});
    ASSERT_EQ(r.index(), 0u);
    auto& p = std::get<0>(r);
    auto first = p.output().read_line();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first == std::string(3000000, 'x'));
    EXPECT_EQ(p.output().read_line(), "next");
    auto overlong = p.output().read_line();
    // The streamed text is evaluated only when the check fails, that is, when there is a value to
    // look at.
    EXPECT_FALSE(overlong.has_value()) << overlong->size();
    auto after = p.output().read_line();
    EXPECT_FALSE(after.has_value()) << *after; // "after" is never read
}

TEST(Coprocess, PipesAreNotInheritedByOtherChildren) {
    // If the second child inherited the first one's input pipe, the first would
    // never see the end of its input and this test would hang.
    auto a = Coprocess::start("/bin/cat", {});
    auto b = Coprocess::start("/bin/cat", {});
    ASSERT_EQ(a.index(), 0u);
    ASSERT_EQ(b.index(), 0u);
    auto& first = std::get<0>(a);
    ASSERT_TRUE(first.write_all("hello\n"));
    EXPECT_EQ(first.output().read_line(), "hello");
    // cat ends once its input is closed, while the second child is still running.
    first.close_input();
    EXPECT_EQ(first.output().read_line(), std::nullopt);
}

TEST(Coprocess, WritingToADeadChildFailsWithoutKillingUs) {
    auto r = Coprocess::start("/bin/true", {});
    ASSERT_EQ(r.index(), 0u);
    auto& p = std::get<0>(r);
    EXPECT_EQ(p.output().read_line(), std::nullopt); // it has gone
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default;
    // write_all has to report false instead.
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(p.write_all(big));
}

TEST(Coprocess, RunToCompletionCapturesOutputAndStatus) {
    auto r = run_to_completion("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    ASSERT_EQ(r.index(), 0u);
    // Only standard output is captured here; "err" went to standard error and must not be mixed
    // in.
    EXPECT_EQ(std::get<0>(r).out, "out\n");
    EXPECT_EQ(std::get<0>(r).status, 3);
    // A program that cannot be started gives an error, not a run with a special status.
    EXPECT_EQ(run_to_completion("/nonexistent/x", {}).index(), 1u);
}

TEST(Coprocess, RunToCompletionStopsAChildThatWritesWithoutEnd) {
    // It ignores the broken pipe, so only the kill ends it.
    auto r = run_to_completion("/bin/sh", {"-c", "trap '' PIPE; while :; do cat /dev/zero; done"});
    ASSERT_EQ(r.index(), 0u);
    const CapturedRun& run = std::get<0>(r);
    EXPECT_TRUE(run.over_cap);
    // Death by a signal is reported the way shells do it, as 128 plus the signal number, here 9
    // for SIGKILL.
    EXPECT_EQ(run.status, 128 + 9);
    // Output over the cap is dropped as a whole, so callers never get a truncated text.
    EXPECT_EQ(run.out, "");
}

TEST(Coprocess, InputOnDescriptorThreeLeavesStandardInputAlone) {
    // The last argument selects the descriptor on which the child receives its input; standard
    // input is then not used for it.
    auto r =
        Coprocess::start("/bin/sh", {"-c", "read a <&3; echo \"got $a\"; read b <&3; echo $b"}, 3);
    ASSERT_EQ(r.index(), 0u);
    auto& p = std::get<0>(r);
    // Both lines are sent at once, yet each read in the shell takes only its own line and leaves
    // the other in the pipe.
    ASSERT_TRUE(p.write_all("one\ntwo\n"));
    EXPECT_EQ(p.output().read_line(), "got one");
    EXPECT_EQ(p.output().read_line(), "two");
    // Descriptor 5 is refused with an error, even though the program itself exists.
    EXPECT_EQ(Coprocess::start("/bin/true", {}, 5).index(), 1u);
}

} // namespace
} // namespace vexorin::testing
