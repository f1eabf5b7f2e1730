// The scan of emitted message ids and its gate check: the ids a source tree names
// by string and by constant, and the build stopping where a hook called under a
// gate reaches a message the gate does not list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/python.h"

namespace vexorin {
namespace {

// Three messages, two gates, and the rows the data reader requires.
const std::string kMessages = "msg\tC0103\tinvalid-name\tdrop\tnode\t-\tName\n"
                              "msg\tW0611\tunused-import\tdrop\tnode\t-\tUnused\n"
                              "msg\tW0612\tunused-variable\tdrop\tnode\t-\tUnused\n"
                              "checker\tbasic\tC0103 W0611 W0612\n"
                              "gate\tNames\tkeep\tC0103\n"
                              "gate\tImports\tkeep\tW0611 W0612\n"
                              "gate\tRun\tdrop\t\n"
                              "moved\tW0699\tmoved-away\tref\n";

// Hooks of one file: a local helper, and one of the same name in another file that
// only that file sees.
const std::string kHooks = "namespace vexorin {\n"
                           "namespace {\n"
                           "void helper(Ctx& ctx) { report(ctx, msg::unused_variable); }\n"
                           "} // namespace\n"
                           "void check_names(Ctx& ctx) { report(ctx, msg::invalid_name); }\n"
                           "void check_imports(Ctx& ctx) {\n"
                           "    report(ctx, msg::unused_import);\n"
                           "    helper(ctx);\n"
                           "}\n"
                           "void check_anything(Ctx& ctx) { report(ctx, \"C0103\"); }\n"
                           "} // namespace vexorin\n";
// This helper shares its name with the one in kHooks but reaches C0103 through a constant table.
// If the scan joined local functions of different files by name, check_imports would seem to reach
// C0103, which gate Imports does not list, and the passing test below would fail.
const std::string kOther = "namespace {\n"
                           "constexpr MsgIndex kNames[] = {msg::invalid_name};\n"
                           "void helper() { use(kNames); }\n"
                           "} // namespace\n";

// out is filled only when the tool exits with 0; after a failure it stays empty and run.err holds
// the reason.
struct Scan {
    testing::RunResult run;
    std::string out;
};

Scan scan(const std::string& walker, const std::string& data_rows = "",
          const std::string& hooks = kHooks) {
    const std::string dir = testing::make_temp_dir();
    std::filesystem::create_directories(dir + "/src/walk");
    testing::write_file(dir + "/messages.txt", kMessages + data_rows);
    testing::write_file(dir + "/src/hooks.cpp", hooks);
    testing::write_file(dir + "/src/other.cpp", kOther);
    testing::write_file(dir + "/src/walk/walker.cpp", walker);
    Scan s;
    s.run = testing::run_command({std::string(VEXORIN_BINARY_DIR) + "/vexorin_emitscan",
                                  dir + "/messages.txt", dir + "/ids.cpp", dir + "/src", "--gated",
                                  dir + "/src/walk/walker.cpp"});
    if (s.run.exit_code == 0)
        s.out = testing::read_file(dir + "/ids.cpp");
    return s;
}

std::string walker_calling(const std::string& body) {
    return "void run(Gates& g, Ctx& ctx) {\n" + body + "}\n";
}

TEST(EmittedIdScan, CollectsStringsAndConstantsOutsideComments) {
    // W0612 shows up here in a line comment, a block comment and a raw string, and none of the
    // three may count. The constant gives C0103 and the quoted string W0611. A constant that
    // matches no message is passed over without an error.
    const std::string hooks = "// msg::unused_variable in a comment\n"
                              "/* \"W0612\" */\n"
                              "auto a = msg::invalid_name;\n"
                              "auto b = \"W0611\";\n"
                              "auto c = R\"(W0612)\";\n"
                              "auto d = msg::no_such_message;\n";
    const Scan s = scan("", "", hooks);
    ASSERT_EQ(s.run.exit_code, 0) << s.run.err;
    // The closing brace is part of the pattern, so an extra id would fail the test. C0103 is named
    // in other.cpp as well, yet it is listed once.
    EXPECT_NE(s.out.find("kIds[] = {\n    \"C0103\", \"W0611\",\n};"), std::string::npos) << s.out;
}

TEST(GateCheck, PassesHooksThatStayInTheirGates) {
    // A gate test joined to another condition by && still governs its block, and check_imports
    // stays within Imports even through its helper. The else branch is not under the gate:
    // check_anything names C0103 there, which Imports does not list. Gate Run has an empty list
    // and still stops nothing. In the last line the gate test is an argument of the call, not a
    // condition around it.
    const Scan s = scan(walker_calling("    if (g.is_open(Gate::Names))\n"
                                       "        check_names(ctx);\n"
                                       "    if (g.is_open(Gate::Imports) && ready(ctx)) {\n"
                                       "        check_imports(ctx);\n"
                                       "    } else {\n"
                                       "        check_anything(ctx);\n"
                                       "    }\n"
                                       "    if (g.is_open(Gate::Run))\n"
                                       "        check_imports(ctx);\n"
                                       "    check_hook(ctx, g.is_open(Gate::Names));\n"));
    EXPECT_EQ(s.run.exit_code, 0) << s.run.err;
}

TEST(GateCheck, StopsTheBuildOnAMessageTheGateDoesNotList) {
    struct Case {
        std::string body;
        std::string reason;
    };
    // In the second case check_names is allowed by Names, and only check_imports after it breaks
    // the gate. In the third the inner gate Names lists C0103, but the outer Imports does not, and
    // that is enough to stop. The fourth fails on the gate's name alone.
    const Case cases[] = {
        // Named by the hook itself, as a string.
        {"    if (g.is_open(Gate::Imports))\n        check_anything(ctx);\n",
         "walker.cpp:3: check_anything, called under gate Imports, reaches messages the gate "
         "does not list:\n    C0103 (invalid-name), named by check_anything at "},
        // Named by the local helper of the hook's file.
        {"    if (g.is_open(Gate::Names)) {\n        check_names(ctx);\n"
         "        check_imports(ctx);\n    }\n",
         "W0612 (unused-variable), named by helper at "},
        // Every gate around the call counts.
        {"    if (g.is_open(Gate::Imports)) {\n        if (g.is_open(Gate::Names))\n"
         "            check_names(ctx);\n    }\n",
         "check_names, called under gate Imports"},
        {"    if (g.is_open(Gate::Lost))\n        check_names(ctx);\n", "no gate Lost in the data"},
    };
    for (const Case& c : cases) {
        const Scan s = scan(walker_calling(c.body));
        EXPECT_NE(s.run.exit_code, 0) << c.body;
        // Reasons that end in "at " stop before the location, which contains the temporary
        // directory and changes from run to run.
        EXPECT_NE(s.run.err.find(c.reason), std::string::npos) << c.reason << "\n" << s.run.err;
    }
}

TEST(GateCheck, StopsOnAGateTestItCannotRead) {
    // With !, || or ?: the branch can run while the gate is closed, and inside f() the outcome is
    // unknown. The tool refuses such a test instead of guessing; only the && form is shown to pass
    // above.
    for (const std::string cond : {"!g.is_open(Gate::Names)", "a || g.is_open(Gate::Names)",
                                   "g.is_open(Gate::Names) ? a : b", "f(g.is_open(Gate::Names))"}) {
        const Scan s = scan(walker_calling("    if (" + cond + ")\n        check_names(ctx);\n"));
        EXPECT_NE(s.run.exit_code, 0) << cond;
        EXPECT_NE(s.run.err.find("line 2: a gate test this scan cannot read"), std::string::npos)
            << cond << "\n"
            << s.run.err;
    }
}

TEST(GateCheck, UnlistedRowsExcuseNamedMessagesAndMustStayTrue) {
    // Names lists only C0103, while check_imports reaches W0611 itself and W0612 through helper,
    // so both ids need an excuse.
    const std::string body = "    if (g.is_open(Gate::Names))\n        check_imports(ctx);\n";
    const Scan excused =
        scan(walker_calling(body), "unlisted\tNames\tcheck_imports\tW0611 W0612\n");
    EXPECT_EQ(excused.run.exit_code, 0) << excused.run.err;
    const Scan partly = scan(walker_calling(body), "unlisted\tNames\tcheck_imports\tW0611\n");
    EXPECT_NE(partly.run.exit_code, 0);
    EXPECT_NE(partly.run.err.find("W0612 (unused-variable), named by helper"), std::string::npos)
        << partly.run.err;
    EXPECT_EQ(partly.run.err.find("W0611 (unused-import)"), std::string::npos) << partly.run.err;
    // The row also excuses check_names, which is never called under Names in this walker. An
    // excuse that matches no call is an error, so a row has to go when its call goes.
    const Scan stale =
        scan(walker_calling(body), "unlisted\tNames\tcheck_imports check_names\tW0611 W0612\n");
    EXPECT_NE(stale.run.exit_code, 0);
    EXPECT_NE(stale.run.err.find("data line 9: no call of check_names under gate Names reaches "
                                 "W0611 (unused-import): the unlisted row is out of date"),
              std::string::npos)
        << stale.run.err;
}

TEST(GateCheck, RejectsUnlistedRowsThatCannotStand) {
    struct Case {
        std::string row;
        std::string reason;
    };
    // W0699 is unknown because it stands in a moved row, not a msg row. The last case is refused
    // although its two rows name different ids: a hook gets one row per gate.
    const Case cases[] = {
        {"unlisted\tLost\tcheck_names\tW0611\n", "names no gate declared above it: Lost"},
        {"unlisted\tNames\tcheck_names\tC0103\n", "gate Names lists C0103"},
        {"unlisted\tNames\tcheck-names\tW0611\n", "bad hook name check-names"},
        {"unlisted\tNames\tcheck_names\tW0611 W0611\n", "message W0611 is twice"},
        {"unlisted\tNames\tcheck_names\tW0699\n", "unknown message id W0699"},
        {"unlisted\tNames\tcheck_names\tW0611\nunlisted\tNames\tcheck_names\tW0612\n",
         "hook check_names is in two unlisted rows of gate Names"},
    };
    for (const Case& c : cases) {
        // The walker is empty, so the failure can only come from the row.
        const Scan s = scan("", c.row);
        EXPECT_NE(s.run.exit_code, 0) << c.row;
        EXPECT_NE(s.run.err.find(c.reason), std::string::npos) << c.reason << "\n" << s.run.err;
    }
}

} // namespace
} // namespace vexorin
