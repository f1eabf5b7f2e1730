/*
 * Runs the built binary with --dump-ast over good, broken and missing Python files and checks the
 * text that each kind of file leaves on stdout.
 */
#include <gtest/gtest.h>

#include "support/python.h"

namespace vexorin::testing {
namespace {

TEST(DumpAst, HeadersVerdictsAndStubSubstitution) {
    std::string dir = make_temp_dir();
    write_file(dir + "/ok.py", "x = 1\n");
    // The stub declares y and the module x, so the name found in the tree tells which of the two
    // files was parsed.
    write_file(dir + "/ok.pyi", "y: int\n");
    write_file(dir + "/bad.py", "x = )\n");
    write_file(dir + "/latin.py", "# coding: latin-1\ns = '\xe9'\n");
    write_file(dir + "/cookie.py", "# coding: bogus\n");
    write_file(dir + "/undecodable.py", "x = 1\ny = 2\ns = '\xff'\n");
    // The file names are relative and resolve against dir, passed last as the working directory;
    // the cookie error below still names the full path.
    RunResult r = run_command({vexorin_binary(), "--dump-ast", "--dump-fileitems", "ok.pyi",
                               "missing.py", "bad.py", "latin.py", "cookie.py", "undecodable.py"},
                              {}, {}, dir);
    // Broken and missing files show up as lines in the dump, not as a failing exit code.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The stub's header, the .py file's tree.
    EXPECT_EQ(r.out.rfind("=== ok.pyi\nModule ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("AssignName 1:0-1(1):1 name=x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("=== missing.py\nBUILDERROR NimbrelBuildingError\n"), std::string::npos);
    EXPECT_NE(r.out.find("=== bad.py\nSYNTAXERROR 1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("=== latin.py\nModule "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("=== cookie.py\nSYNTAXERROR None:None unknown encoding for '" + dir +
                         "/cookie.py': bogus\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("=== undecodable.py\nBUILDERROR NimbrelBuildingError\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("{\"name\""), std::string::npos); // only the first dump mode runs
}

TEST(DumpAst, NoFilesPrintsNothing) {
    RunResult r = run_command({vexorin_binary(), "--dump-ast"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace vexorin::testing
