/*
 * Tests how path arguments turn into a list of files with module names, and the path helpers
 * behind that. Most discovery cases build a tree of empty files in a temporary directory, run the
 * program there with --dump-fileitems and compare its JSON lines; one calls expand_files directly
 * to see fields that the dump does not print. The path helpers are compared with Python's own
 * results or with fixed lists.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/discover.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

namespace fs = std::filesystem;

// Makes the files (and their directories) under `root`; a name ending in '/' is a
// directory.
void make_tree(const std::string& root, const std::vector<std::string>& entries) {
    for (const auto& e : entries) {
        fs::path p = fs::path(root) / e;
        // back() needs a non-empty string, so an entry must never be empty.
        if (e.back() == '/') {
            fs::create_directories(p);
        } else {
            fs::create_directories(p.parent_path());
            write_file(p.string(), "");
        }
    }
}

std::string dump_fileitems(const std::string& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> argv{vexorin_binary(), "--dump-fileitems"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Running inside the tree keeps the printed paths relative, so the expected lines do not
    // depend on the temporary directory's name.
    RunResult r = run_command(argv, {}, {}, cwd);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

std::string line(const std::string& name, const std::string& path) {
    // Nothing is escaped here, so it suits only names and paths without quotes, backslashes or
    // control characters.
    return "{\"name\":\"" + name + "\",\"path\":\"" + path + "\"}\n";
}

TEST(Discovery, PackagesNamespacesAndDuplicates) {
    std::string root = make_temp_dir();
    make_tree(root,
              {"pkg/__init__.py", "pkg/a.py", "pkg/sub/x.py", "pkg/notes.txt", "pkg/m.so",
               "pkg/s.pyi", "pkg/.#lock.py", "pkg/CVS/c.py", "a/__init__.py", "a/b/__init__.py",
               "a/b/c.py", "mod.py", "ns/one.py", "ns/deep/two.py", "notes.txt", "CVS/x.py"});
    // Listing order is the directory's own; compare as a set where more than one file
    // of a directory is involved.
    std::string out = dump_fileitems(root, {"pkg"});
    // The package's __init__.py is listed first and carries the package's own name, pkg.
    EXPECT_EQ(out.substr(0, line("pkg", "pkg/__init__.py").size()), line("pkg", "pkg/__init__.py"));
    EXPECT_NE(out.find(line("pkg.a", "pkg/a.py")), std::string::npos);
    EXPECT_NE(out.find(line("pkg.s", "pkg/s.pyi")), std::string::npos);
    // pkg/sub has no __init__.py, so its x.py is not listed with the package.
    EXPECT_EQ(out.find("sub"), std::string::npos);
    EXPECT_EQ(out.find("notes"), std::string::npos);
    EXPECT_EQ(out.find("m.so"), std::string::npos);
    EXPECT_EQ(out.find("lock"), std::string::npos);
    EXPECT_EQ(out.find("CVS"), std::string::npos);

    // Both a and a/b hold an __init__.py, so the name is built from the outermost package down.
    EXPECT_EQ(dump_fileitems(root, {"a/b/c.py"}), line("a.b.c", "a/b/c.py"));
    // A missing path and the ignored CVS directory add no line, and the exit code stays 0, as
    // dump_fileitems checks.
    EXPECT_EQ(dump_fileitems(root, {"mod.py", "missing.py", "CVS"}), line("mod", "mod.py"));
    // A file named as an argument is listed whatever its suffix, though the same kind of file
    // inside a package is left out.
    EXPECT_EQ(dump_fileitems(root, {"notes.txt"}), line("notes", "notes.txt"));
    // Two spellings of one file give a single line, with the leading ./ removed.
    EXPECT_EQ(dump_fileitems(root, {"./mod.py", "mod.py"}), line("mod", "mod.py"));

    std::string dup = dump_fileitems(root, {"pkg/a.py", "pkg"});
    // The file named first keeps its place at the front, ahead of the package that also contains
    // it.
    EXPECT_EQ(dup.substr(0, line("pkg.a", "pkg/a.py").size()), line("pkg.a", "pkg/a.py"));
    EXPECT_NE(dup.find(line("pkg", "pkg/__init__.py")), std::string::npos);

    // A namespace directory is its own search root.
    std::string ns = dump_fileitems(root, {"ns"});
    EXPECT_NE(ns.find(line("one", "ns/one.py")), std::string::npos);
    EXPECT_NE(ns.find(line("deep.two", "ns/deep/two.py")), std::string::npos);
    EXPECT_NE(dump_fileitems(root + "/ns", {"."}).find(line("deep.two", "deep/two.py")),
              std::string::npos);
    // Exactly the two files under ns are listed, with no line for the directories themselves.
    EXPECT_EQ(std::count(ns.begin(), ns.end(), '\n'), 2);
}

TEST(Discovery, ItemsCarryArgumentFacts) {
    std::string root = make_temp_dir();
    make_tree(root, {"pkg/__init__.py", "pkg/a.py"});
    std::string cwd = fs::current_path().string();
    // expand_files is called in this process, so the working directory has to be changed for the
    // relative paths to resolve. It is set back before the ASSERT, which could otherwise leave the
    // test early and upset later ones.
    fs::current_path(root);
    auto items = expand_files({"pkg", "pkg/a.py"}, default_ignore_settings());
    fs::current_path(cwd);
    // pkg/a.py is reached through pkg and also named itself, yet gives one item, which is still
    // marked as an argument.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, "pkg/__init__.py");
    EXPECT_TRUE(items[0].is_argument);
    EXPECT_EQ(items[1].path, "pkg/a.py");
    EXPECT_TRUE(items[1].is_argument);
    EXPECT_EQ(items[1].arg_module_name, "pkg");
}

TEST(Discovery, SymlinkedDirectoriesAreNotFollowed) {
    std::string root = make_temp_dir();
    make_tree(root, {"pkg/__init__.py", "pkg/real/__init__.py", "pkg/real/r.py"});
    fs::create_directory_symlink(fs::path(root) / "pkg/real", fs::path(root) / "pkg/link");
    // This link points back to its own ancestor, so following it would descend without end.
    fs::create_directory_symlink(fs::path(root) / "pkg", fs::path(root) / "pkg/real/loop");
    std::string out = dump_fileitems(root, {"pkg"});
    EXPECT_NE(out.find(line("pkg.real.r", "pkg/real/r.py")), std::string::npos);
    EXPECT_EQ(out.find("link"), std::string::npos);
    EXPECT_EQ(out.find("loop"), std::string::npos);
}

TEST(Discovery, JsonEscapes) {
    // Control characters are escaped, with the short form for the tab, but the two UTF-8 bytes of
    // the accented letter pass through unchanged.
    FileItem item{"a\"b", "d\\e\x01\t/\xc3\xa9", "", true};
    EXPECT_EQ(file_item_json_line(item),
              "{\"name\":\"a\\\"b\",\"path\":\"d\\\\e\\u0001\\t/\xc3\xa9\"}\n");
}

TEST(PathHelpers, AgreeWithPosixpath) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<std::string> paths = {
        "",
        ".",
        "/",
        "//",
        "///",
        "//a",
        "///a",
        "a/./b/../c",
        "../a",
        "/../a",
        "a/",
        "a/..",
        "a/../..",
        "./",
        "x/../y",
        "a//b",
        "/a/b/../../..",
        "..",
        "../../x/./y",
        "a/b/c/../../d",
        "//a/../b",
        ".hidden/./x/",
    };
    // Each path is sent with a NUL after it, so the split leaves one empty piece at the end, which
    // [:-1] drops. The empty path in the list is still tested.
    std::string script = "import os, posixpath, sys\n"
                         "for p in sys.stdin.read().split('\\0')[:-1]:\n"
                         "    print(posixpath.normpath(p)); print(os.path.abspath(p))\n";
    std::string input;
    for (const auto& p : paths)
        input += p + '\0';
    // absolute_path keeps the directory it saw first; let Python run there too.
    RunResult r = run_command({python312(), "-c", script}, input, {}, absolute_path(""));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected;
    for (const auto& p : paths)
        expected += normalize_path(p) + "\n" + absolute_path(p) + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(PathHelpers, ModuleParts) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(relative_module_parts("/r", "/r/a/b.py"), (Parts{"a", "b"}));
    // /rx merely begins with the same characters as /r; the match has to end at a path separator.
    EXPECT_FALSE(relative_module_parts("/r", "/rx/a.py").has_value());
    EXPECT_EQ(relative_module_parts("/r/", "/r/a.py"), (Parts{"a"}));
    // The root itself gives an empty list, which is different from no result.
    EXPECT_EQ(relative_module_parts("/r", "/r"), Parts{});
    // Only the .py suffix is removed; the leading dot belongs to the name.
    EXPECT_EQ(relative_module_parts("/r", "/r/.hidden.py"), (Parts{".hidden"}));
}

} // namespace
} // namespace vexorin::testing
