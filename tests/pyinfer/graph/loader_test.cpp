/*
 * Checks the module loader's helpers: the texts of load failures, the outcome for source bytes
 * that cannot be decoded, the module name and package flag derived from a path, and the base name
 * of a relative import. Relative names are tested in two ways. Modules with a made-up path are
 * compared with importlib's resolve_name, run once in a Python process over a JSON list of cases.
 * Modules with real files in a temporary directory show how a directory without __init__.py
 * changes the answer.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyinfer/graph/loader.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(LoaderTexts, TheFailureTexts) {
    EXPECT_EQ(load_text::no_source_file("a/b.txt"), "Unable to build an AST for a/b.txt.");
    EXPECT_EQ(load_text::unreadable("/p/m.py", "[Errno 13] Permission denied: '/p/m.py'"),
              "Unable to load file /p/m.py:\n[Errno 13] Permission denied: '/p/m.py'");
    EXPECT_EQ(load_text::parse_failed("invalid syntax", "pkg.m", 3),
              "Parsing Python code failed:\ninvalid syntax (pkg.m, line 3)");
    // The helper adds the closing full stop itself; unreadable above passes its reason through
    // unchanged.
    EXPECT_EQ(load_text::import_failed("a.b", "No module named a.b"),
              "Failed to import module a.b with error:\nNo module named a.b.");
    EXPECT_EQ(load_text::no_snapshot("_ctypes"),
              "Loading _ctypes failed with:\nsnapshot unavailable");
    EXPECT_EQ(load_text::compiled_only("m"), "Unable to load compiled module m.");
    EXPECT_EQ(load_text::no_file_for_module("m"), "Can't find a file for module m.");
}

TEST(LoaderTexts, DecodingFailuresAsOutcomes) {
    auto outcome = [](std::string_view bytes) {
        auto decoded = read_source(bytes, "/p/x.py");
        EXPECT_TRUE(std::holds_alternative<SourceError>(decoded)) << bytes;
        // The EXPECT above does not stop the lambda, so an input that decodes would make std::get
        // throw std::bad_variant_access.
        return source_error_outcome(std::get<SourceError>(decoded), "/p/x.py", "x");
    };
    const std::string prefix = "Python 3 encoding specification error or unknown encoding:\n";
    EXPECT_EQ(outcome("# coding: foo\n"),
              LoadOutcome(LoadSyntaxFailed{prefix + "unknown encoding for '/p/x.py': foo",
                                           "/p/x.py", "x"}));
    // The byte order mark already says UTF-8, so a latin-1 declaration contradicts it, and the
    // message names utf-8 instead of the declared codec.
    EXPECT_EQ(outcome("\xEF\xBB\xBF# coding: latin-1\n"),
              LoadOutcome(LoadSyntaxFailed{prefix + "encoding problem for '/p/x.py': utf-8",
                                           "/p/x.py", "x"}));
    EXPECT_EQ(
        outcome("# coding: rot13\n"),
        LoadOutcome(LoadSyntaxFailed{
            prefix + "'rot13' is not a text encoding; use codecs.open() to handle arbitrary codecs",
            "/p/x.py", "x"}));
    // With no declaration the source counts as UTF-8, where the byte 0xFF can never occur.
    EXPECT_EQ(
        outcome("\xff = 1\n"),
        LoadOutcome(LoadSyntaxFailed{
            prefix + "invalid or missing encoding declaration for '/p/x.py'", "/p/x.py", "x"}));
    // Here the codec is known and the declaration valid, but 0x80 lies outside ASCII's 0 to 127.
    // That is a LoadFailed, not a LoadSyntaxFailed.
    EXPECT_EQ(outcome("# coding: ascii\n\x80\n"),
              LoadOutcome(LoadFailed{"Wrong or no encoding specified for /p/x.py."}));
}

TEST(LoaderNames, BuildNameAndDottedPrefix) {
    // Columns are the given name, the path, the expected name and the expected package flag. A
    // trailing .__init__ is cut, even down to an empty name, but a bare __init__ stays. The flag
    // follows the file's whole stem, so __init__x.py is no package.
    const std::vector<std::tuple<std::string, std::string, std::string, bool>> rows = {
        {"pkg.__init__", "/p/pkg/__init__.py", "pkg", true},
        {".__init__", "/p/__init__.py", "", true},
        {"pkg", "/p/pkg/__init__.py", "pkg", true},
        {"pkg", "/p/pkg/__init__.pyi", "pkg", true},
        {"pkg.mod", "/p/pkg/mod.py", "pkg.mod", false},
        {"__init__", "/p/x/__init__", "__init__", true},
        {"m", "/p/__init__x.py", "m", false},
    };
    for (const auto& [name, path, built, package] : rows) {
        BuildName got = build_name_for(name, path);
        EXPECT_EQ(got.name, built) << name << " " << path;
        EXPECT_EQ(got.package, package) << name << " " << path;
    }
    EXPECT_EQ(dotted_prefix("a.b.c", 1), "a.b");
    EXPECT_EQ(dotted_prefix("a.b.c", 2), "a");
    // Asking to drop more parts than there are still leaves the first one.
    EXPECT_EQ(dotted_prefix("a.b.c", 5), "a");
    EXPECT_EQ(dotted_prefix("a", 1), "a");
    EXPECT_EQ(dotted_prefix("a.b", 0), "a.b");
    EXPECT_EQ(dotted_prefix("", 1), "");
}

// Explicit levels from modules with no file to look beside: CPython's own
// resolution of "." * level + name against the module's package.
TEST(LoaderNames, RelativeNamesAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    struct Module {
        std::string name;
        bool package;
    };
    const std::vector<Module> modules = {{"pkg.mod", false}, {"pkg", true},  {"a.b.c", false},
                                         {"a.b", true},      {"mod", false}, {"a.b.c.d", false},
                                         {"a.b.c", true}};
    const std::vector<std::string> names = {"", "x", "x.y"};
    Json cases = Json::array();
    for (const Module& m : modules)
        for (std::uint32_t level = 1; level <= 4; ++level)
            for (const std::string& name : names) {
                std::string package = m.package ? m.name : std::string(dotted_prefix(m.name, 1));
                // dotted_prefix keeps a lone part, so mod would come out as its own package; a
                // top-level module has an empty one.
                if (!m.package && m.name.find('.') == std::string::npos)
                    package.clear();
                cases.push_back({std::string(level, '.') + name, package});
            }
    auto py = run_python(R"(
import importlib.util, json, sys
out = []
for name, package in json.loads(sys.stdin.read()):
    try:
        out.append(importlib.util.resolve_name(name, package))
    except ImportError:
        out.append(None)
print(json.dumps(out))
)",
                         {}, cases.dump());
    ASSERT_EQ(py.exit_code, 0) << py.err;
    Json want = Json::parse(py.out);
    // Walks the answers in step with the loops below, which must nest exactly as the ones that
    // built the cases.
    std::size_t i = 0;
    for (const Module& m : modules)
        for (std::uint32_t level = 1; level <= 4; ++level)
            for (const std::string& name : names) {
                auto got = relative_import_base({m.name, "<?>", m.package}, name, level);
                SCOPED_TRACE(m.name + " level " + std::to_string(level) + " '" + name + "'");
                // null stands for CPython's ImportError, raised when the dots climb above the top
                // package or there is no package.
                if (want[i].is_null())
                    EXPECT_EQ(got, std::nullopt);
                else
                    EXPECT_EQ(got, want[i].get<std::string>());
                ++i;
            }
}

TEST(LoaderNames, ImplicitLevelsAndDirectoriesWithoutInit) {
    // Level 0 tries the package first; no level is the name as written.
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "x", 0), "pkg.x");
    EXPECT_EQ(relative_import_base({"pkg", "<?>", true}, "x", 0), "pkg.x");
    EXPECT_EQ(relative_import_base({"mod", "<?>", false}, "x", 0), "mod.x");
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "x", std::nullopt), "x");
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "", 1), "pkg");
    // One dot from pkg.mod is pkg; a second has nothing above to reach.
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "", 2), std::nullopt);

    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/loose/sub");
    write_file(d + "/loose/mod.py", "");
    std::filesystem::create_directories(d + "/pkg/sub");
    write_file(d + "/pkg/__init__.py", "");
    write_file(d + "/pkg/mod.py", "");
    const std::string loose = d + "/loose/mod.py";
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub", 1), "sub");
    // sub.x is accepted though nothing called x exists below sub.
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub.x", 1), "sub.x");
    // The directory itself exists, so the empty name stays empty.
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "", 1), "");
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "nothere", 1), std::nullopt);
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub", 2), std::nullopt);
    // This directory has a sub as well, but its __init__.py rules out the lookup beside the file.
    // With the name pkg.mod below, the name itself gives the base.
    EXPECT_EQ(relative_import_base({"mod", d + "/pkg/mod.py", false}, "sub", 1), std::nullopt);
    EXPECT_EQ(relative_import_base({"pkg.mod", d + "/pkg/mod.py", false}, "sub", 1), "pkg.sub");
    // Not created yet when first asked: the test is not cached.
    std::filesystem::create_directories(d + "/loose/later");
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "later", 1), "later");
}

} // namespace
} // namespace vexorin::testing
