/*
 * Tests the Python helper process that judges whether sources parse. parse_oracle_reply() turns
 * one JSON reply into an OracleVerdict; run_syntax_oracle() sends a batch and returns one verdict
 * per request in the same order; a SyntaxOracle worker, used through oracle_verdict_message(),
 * answers for one file at a time. VEXORIN_PYTHON picks the interpreter, so a test sets it before
 * its first request. Some tests compare with a real CPython, others put a missing or fake
 * interpreter in its place to see how failures are reported.
 */
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "cli/oracle.h"
#include "support/fake_python.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

bool is_library_error(const OracleVerdict& v) {
    return std::holds_alternative<OracleLibraryError>(v);
}

TEST(OracleReply, EveryShapeOfReply) {
    auto ok = parse_oracle_reply(R"({"ok": true})");
    ASSERT_TRUE(std::holds_alternative<OracleOk>(ok));
    EXPECT_FALSE(std::get<OracleOk>(ok).tokenize);

    auto tok = parse_oracle_reply(R"({"ok": true, "tokenize": {"line": 4, "col": 2, "msg": "m"}})");
    ASSERT_TRUE(std::get<OracleOk>(tok).tokenize);
    EXPECT_EQ(std::get<OracleOk>(tok).tokenize->line, 4);
    EXPECT_EQ(std::get<OracleOk>(tok).tokenize->col, 2);
    EXPECT_EQ(std::get<OracleOk>(tok).tokenize->msg, "m");
    // A malformed tokenize part costs only itself: the verdict stays OracleOk and the part is
    // empty. The third row's line is 2^63, one more than a signed 64-bit integer can hold.
    for (const char* bad : {R"({"ok": true, "tokenize": {"line": 1.5, "col": 2, "msg": "m"}})",
                            R"({"ok": true, "tokenize": {"line": 1, "col": 2}})",
                            R"({"ok": true, "tokenize": {"line": 9223372036854775808, "col": 2,
                               "msg": "m"}})",
                            R"({"ok": true, "tokenize": [1, 2, "m"]})"})
        EXPECT_FALSE(std::get<OracleOk>(parse_oracle_reply(bad)).tokenize) << bad;

    auto se = parse_oracle_reply(R"({"kind": "syntax-error", "line": 3, "offset": 5, "msg": "x"})");
    ASSERT_TRUE(std::holds_alternative<OracleSyntaxError>(se));
    EXPECT_EQ(std::get<OracleSyntaxError>(se).line, 3);
    EXPECT_EQ(std::get<OracleSyntaxError>(se).offset, 5);
    EXPECT_EQ(std::get<OracleSyntaxError>(se).msg, "x");
    auto bare = std::get<OracleSyntaxError>(
        parse_oracle_reply(R"({"kind": "syntax-error", "line": "3", "offset": null})"));
    EXPECT_EQ(bare.line, 0);
    EXPECT_EQ(bare.offset, std::nullopt);
    EXPECT_EQ(bare.msg, "");

    auto le = parse_oracle_reply(R"({"kind": "parse-error", "msg": 7})");
    ASSERT_TRUE(std::holds_alternative<OracleLoadError>(le));
    EXPECT_EQ(std::get<OracleLoadError>(le).msg, "");

    // The ok field must be the JSON value true; the number 1 does not count.
    for (const char* lib :
         {R"({"kind": "nimbrel-error"})", "garbage", "[1]", R"({"ok": 1})", R"({"ok": false})", ""})
        EXPECT_TRUE(is_library_error(parse_oracle_reply(lib))) << lib;
}

// CPython's verdict on a source text, computed here.
std::string cpython_error(const std::string& path, const std::string& modname) {
    RunResult r = run_python("import ast, sys\n"
                             "try: ast.parse(open(sys.argv[1]).read() + '\\n', sys.argv[2])\n"
                             "except SyntaxError as e: print(e.lineno, e.offset, e)\n",
                             {path, modname});
    return r.out;
}

TEST(SyntaxOracle, BatchVerdictsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    std::string dir = make_temp_dir();
    write_file(dir + "/a.py", "x = 1\ny = 2\nif x $ y:\n    pass\n");
    write_file(dir + "/b.py", "x = 1\n");
    write_file(dir + "/c.py", "# coding: utf-8\nx = '\xff'\n");
    write_file(dir + "/\u00e9t\u00e9.py", "x = 1\n");
    // d.py is never written, so its request stands for a file that cannot be loaded.
    std::vector<OracleRequest> items{{dir + "/a.py", "pkg.a"},
                                     {dir + "/b.py", "b"},
                                     {dir + "/c.py", "c"},
                                     {dir + "/d.py", "d"},
                                     {dir + "/\u00e9t\u00e9.py", "\u00e9t\u00e9"}};
    auto verdicts = run_syntax_oracle(items);
    ASSERT_EQ(verdicts.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<OracleOk>(verdicts[4])); // a non-ASCII path is found
    auto& se = std::get<OracleSyntaxError>(verdicts[0]);
    std::string want = cpython_error(dir + "/a.py", "pkg.a");
    // Rebuilds the line that cpython_error() prints. The prefix "Parsing failed: '" is 17
    // characters and the closing quote 1, so the size - 18 characters from position 17 are
    // Python's own text.
    EXPECT_EQ(std::to_string(se.line) + " " + std::to_string(*se.offset) + " " +
                  se.msg.substr(17, se.msg.size() - 18) + "\n",
              want);
    EXPECT_TRUE(se.msg.starts_with("Parsing failed: '"));
    EXPECT_TRUE(std::holds_alternative<OracleOk>(verdicts[1]));
    EXPECT_EQ(std::get<OracleLoadError>(verdicts[2]).msg,
              "Wrong or no encoding specified for " + dir + "/c.py.");
    EXPECT_TRUE(std::get<OracleLoadError>(verdicts[3]).msg.starts_with("Unable to load file "));
}

// A verdict as one text, for comparing two of them.
std::string verdict_text(const OracleVerdict& v) {
    // Library errors all give the same text, so two of them compare equal; a test that compares
    // texts has to rule them out separately.
    if (const auto* ok = std::get_if<OracleOk>(&v))
        return ok->tokenize ? "ok, tokenize " + std::to_string(ok->tokenize->line) + ":" +
                                  std::to_string(ok->tokenize->col) + " " + ok->tokenize->msg
                            : "ok";
    if (const auto* e = std::get_if<OracleSyntaxError>(&v))
        return "syntax-error " + std::to_string(e->line) + ":" +
               (e->offset ? std::to_string(*e->offset) : "-") + " " + e->msg;
    if (const auto* e = std::get_if<OracleLoadError>(&v))
        return "load-error " + e->msg;
    return "library-error";
}

// A request that carries the parsed bytes is judged on them, whatever the file holds
// by then, and gets the verdict that reading those bytes from the file gives: the same
// texts, naming the file the same way.
TEST(SyntaxOracle, BatchVerdictIsOnTheBytesGiven) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    struct Case {
        const char* name;
        std::string parsed;
        std::optional<std::string> on_disk; // none: the file is gone
    };
    // In each row the two contents must lead to different verdicts, or the test could not tell
    // which was judged. In latin.py both have a stray $, but it is the 10th character of its line
    // in the parsed bytes and the 5th on disk.
    const std::vector<Case> cases = {
        {"unclosed.py", "x = (\n", "x = 1\n"},
        {"fixed.py", "x = 1\n", "x = (\n"},
        {"gone.py", "x = 1\n", std::nullopt},
        {"codec.py", "# coding: no-such-codec\nx = 1\n", "x = 1\n"},
        {"undecodable.py", "# coding: utf-8\nx = '\xff'\n", "x = 1\n"},
        {"latin.py", "# coding: latin-1\nx = '\xe9\xe9' $\n", "# coding: latin-1\nx = $\n"},
        {"token.py", "x = 1\n\\\n", "x = 1\n"},
        {"\xe9t\xe9.py", "x = (\n", "x = 1\n"},
    };
    const std::string dir = make_temp_dir();
    std::vector<OracleRequest> from_file, from_bytes, from_disk;
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        // from_file and from_disk hold equal requests; what differs is when they are run. Only
        // from_bytes carries the contents along.
        from_file.push_back({path, "m"});
        from_bytes.push_back({path, "m", c.parsed});
        from_disk.push_back({path, "m"});
        write_file(path, c.parsed);
    }
    // This batch has to run before the loop below replaces or removes the files, since it supplies
    // the verdicts on the parsed bytes as read from disk.
    auto want = run_syntax_oracle(from_file);
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        if (c.on_disk)
            write_file(path, *c.on_disk);
        else
            std::remove(path.c_str());
    }
    auto got = run_syntax_oracle(from_bytes);
    auto stale = run_syntax_oracle(from_disk);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(verdict_text(got[i]), verdict_text(want[i])) << cases[i].name;
        // The file as it is now would have another verdict: the bytes made this one.
        EXPECT_NE(verdict_text(stale[i]), verdict_text(want[i])) << cases[i].name;
        // Without this check, got and want could agree merely because the oracle failed for both.
        EXPECT_FALSE(is_library_error(got[i])) << cases[i].name;
    }
}

TEST(SyntaxOracle, NoItemsStartsNothing) {
    // Starting this interpreter would put a notice on stderr, so the empty output below shows that
    // an empty batch starts no process.
    ScopedEnv env("VEXORIN_PYTHON", "/nonexistent/python");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run_syntax_oracle({}).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SyntaxOracle, MissingInterpreterGivesLibraryErrors) {
    ScopedEnv env("VEXORIN_PYTHON", "/nonexistent/python");
    std::vector<OracleRequest> items{{"a.py", "a"}, {"b.py", "b"}};
    ::testing::internal::CaptureStderr();
    auto verdicts = run_syntax_oracle(items);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_TRUE(is_library_error(verdicts[0]) && is_library_error(verdicts[1]));
    EXPECT_TRUE(
        err.starts_with("vexorin: cannot run the python syntax oracle (/nonexistent/python: "))
        << err;
    // Searching from position 1 skips the notice at the start, so a hit would be a second one.
    EXPECT_EQ(err.find("vexorin:", 1), std::string::npos); // once

    // The worker starts its process on the first request. Once that has failed, start_failed is
    // set, and the second request must not add another notice.
    SyntaxOracle worker;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(oracle_verdict_message(worker, "a.py", "a"), std::nullopt);
    EXPECT_EQ(oracle_verdict_message(worker, "b.py", "b"), std::nullopt);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("vexorin:", 1), std::string::npos) << err;
    EXPECT_TRUE(worker.start_failed);
}

TEST(SyntaxOracle, ShortAndGarbledBatches) {
    // The fake reads two requests and exits. It prints one good reply, two blank lines and one
    // line that is not JSON: the blank lines are not counted, the garbled one is, which makes 2 of
    // 5.
    std::string fake = fake_interpreter("read a; echo '{\"ok\": true}'\n"
                                        "read b; printf '\\n\\nnot json\\n'\n");
    ScopedEnv env("VEXORIN_PYTHON", fake);
    std::vector<OracleRequest> items(5, OracleRequest{"x.py", "x"});
    ::testing::internal::CaptureStderr();
    auto verdicts = run_syntax_oracle(items);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(verdicts.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<OracleOk>(verdicts[0]));
    // Item 1 got the garbled line and items 2 to 4 got nothing; both end as library errors, so the
    // result still has one verdict per request.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(is_library_error(verdicts[i])) << i;
    EXPECT_EQ(err, "vexorin: syntax oracle returned 2 of 5 verdicts\n");

    // Here the process exits without reading its input; the batch must still come back and report
    // its count.
    ScopedEnv dead("VEXORIN_PYTHON", fake_interpreter("exit 0\n"));
    ::testing::internal::CaptureStderr();
    verdicts = run_syntax_oracle(items);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vexorin: syntax oracle returned 0 of 5 verdicts\n");
}

TEST(SyntaxOracle, WorkerAnswersFromItsMemo) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    std::string dir = make_temp_dir();
    write_file(dir + "/bad.py", "def f(:\n");
    write_file(dir + "/good.py", "x = 1\n");
    SyntaxOracle worker;
    ASSERT_TRUE(ensure_syntax_oracle(worker));
    auto msg = oracle_verdict_message(worker, dir + "/bad.py", "bad");
    ASSERT_TRUE(msg);
    std::string want = cpython_error(dir + "/bad.py", "bad");
    // Skips the line and the offset, up to and including the second space, because the worker's
    // message is only Python's text; the newline is the one print() added.
    EXPECT_EQ(want.substr(want.find(' ', want.find(' ') + 1) + 1), *msg + "\n");
    EXPECT_EQ(oracle_verdict_message(worker, dir + "/bad.py", "bad"), msg);
    EXPECT_EQ(oracle_verdict_message(worker, dir + "/good.py", "good"), std::nullopt);
    EXPECT_EQ(oracle_verdict_message(worker, dir + "/good.py", "good"), std::nullopt);
    // Four questions about two files send two requests. The good file has to be remembered as
    // well, although its answer is nullopt; otherwise this would be 3.
    EXPECT_EQ(worker.requests_sent, 2);
}

TEST(SyntaxOracle, OracleScriptFromTheEnvironment) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    std::string script = make_temp_dir() + "/oracle.py";
    // The script answers without opening the file, so p.py need not exist. It flushes each reply
    // because the worker waits for it while the script's input is still open. The number it prints
    // is sys.flags.isolated, 1 under -I and 0 otherwise.
    write_file(script, "import sys\nfor line in sys.stdin:\n"
                       "    print('{\"kind\": \"syntax-error\", \"line\": %d, \"msg\": "
                       "\"Parsing failed: \\'safe %d\\'\"}' % (sys.flags.isolated, "
                       "sys.flags.isolated), flush=True)\n");
    ScopedEnv oracle("VEXORIN_ORACLE", script);
    SyntaxOracle worker;
    EXPECT_EQ(oracle_verdict_message(worker, "p.py", "p"), "safe 0"); // run without -I
}

TEST(SyntaxOracle, TwoThreadsStartOraclesAtOnce) {
    VEXORIN_REQUIRE_PYTHON();
    ScopedEnv python("VEXORIN_PYTHON", python312());
    std::string dir = make_temp_dir();
    write_file(dir + "/bad.py", "x = (\n");
    std::vector<OracleRequest> items(3, OracleRequest{dir + "/bad.py", "bad"});
    // Three rounds give a race between the starting processes more chances to show.
    for (int round = 0; round < 3; ++round) {
        std::vector<OracleVerdict> a, b;
        std::optional<std::string> c;
        // Each thread writes a variable of its own, and these are read only after the joins. The
        // environment is set before the threads start, because changing it while another thread
        // reads it is a data race.
        std::thread t1([&] { a = run_syntax_oracle(items); });
        std::thread t2([&] { b = run_syntax_oracle(items); });
        std::thread t3([&] {
            SyntaxOracle worker;
            c = oracle_verdict_message(worker, dir + "/bad.py", "bad");
        });
        t1.join();
        t2.join();
        t3.join();
        // The assertions that can leave the test come after all the joins: destroying a thread
        // that is still joinable ends the program.
        ASSERT_EQ(a.size(), 3u);
        ASSERT_EQ(b.size(), 3u);
        for (auto& v : a)
            EXPECT_TRUE(std::holds_alternative<OracleSyntaxError>(v));
        for (auto& v : b)
            EXPECT_TRUE(std::holds_alternative<OracleSyntaxError>(v));
        EXPECT_TRUE(c);
    }
}

} // namespace
} // namespace vexorin::testing
