/*
 * Checks how the loader turns names, paths and import statements into modules or failure outcomes.
 * The first tests call text and name helpers without an engine. The later ones boot an engine over
 * a temporary directory, load modules by path or by name, and compare LoadOutcome values or the
 * modules they lead to. An engine remembers its outcomes, failures included, so files are often
 * changed after a first answer to show that the answer stays. Trees handed over by the caller,
 * imports of a module's own name and a live interpreter probe are covered as well.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyast/build.h"
#include "pyast/source.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using Json = nlohmann::ordered_json;

// Whole strings are compared, so spacing and final stops are part of the contract. import_failed
// puts a stop after the error it is given, while unreadable passes its error text on unchanged.
TEST(LoaderTexts, TheFailureTexts) {
    EXPECT_EQ(load_text::no_source_file("a/b.txt"), "Unable to build an AST for a/b.txt.");
    EXPECT_EQ(load_text::unreadable("/p/m.py", "[Errno 13] Permission denied: '/p/m.py'"),
              "Unable to load file /p/m.py:\n[Errno 13] Permission denied: '/p/m.py'");
    EXPECT_EQ(load_text::parse_failed("invalid syntax", "pkg.m", 3),
              "Parsing Python code failed:\ninvalid syntax (pkg.m, line 3)");
    EXPECT_EQ(load_text::import_failed("a.b", "No module named a.b"),
              "Failed to import module a.b with error:\nNo module named a.b.");
    EXPECT_EQ(load_text::no_snapshot("_ctypes"),
              "Loading _ctypes failed with:\nsnapshot unavailable");
    EXPECT_EQ(load_text::compiled_only("m"), "Unable to load compiled module m.");
    EXPECT_EQ(load_text::no_file_for_module("m"), "Can't find a file for module m.");
}

TEST(LoaderTexts, DecodingFailuresAsOutcomes) {
    // The EXPECT reports a text that decoded after all but does not stop the lambda; std::get then
    // throws, because the variant holds no SourceError.
    auto outcome = [](std::string_view bytes) {
        auto decoded = read_source(bytes, "/p/x.py");
        EXPECT_TRUE(std::holds_alternative<SourceError>(decoded)) << bytes;
        return source_error_outcome(std::get<SourceError>(decoded), "/p/x.py", "x");
    };
    const std::string prefix = "Python 3 encoding specification error or unknown encoding:\n";
    EXPECT_EQ(outcome("# coding: foo\n"),
              LoadOutcome(LoadSyntaxFailed{prefix + "unknown encoding for '/p/x.py': foo",
                                           "/p/x.py", "x"}));
    // The byte order mark already fixes the encoding as UTF-8, so the latin-1 declaration
    // contradicts it. The message names utf-8, not the declared encoding.
    EXPECT_EQ(outcome("\xEF\xBB\xBF# coding: latin-1\n"),
              LoadOutcome(LoadSyntaxFailed{prefix + "encoding problem for '/p/x.py': utf-8",
                                           "/p/x.py", "x"}));
    // rot13 is a codec Python knows, but it does not turn bytes into text, so the message differs
    // from that for the unknown name foo.
    EXPECT_EQ(
        outcome("# coding: rot13\n"),
        LoadOutcome(LoadSyntaxFailed{
            prefix + "'rot13' is not a text encoding; use codecs.open() to handle arbitrary codecs",
            "/p/x.py", "x"}));
    // Without a declaration the bytes must be UTF-8, and 0xff cannot occur there. This counts as a
    // syntax failure although no encoding was named.
    EXPECT_EQ(
        outcome("\xff = 1\n"),
        LoadOutcome(LoadSyntaxFailed{
            prefix + "invalid or missing encoding declaration for '/p/x.py'", "/p/x.py", "x"}));
    // Here the declared encoding exists, but byte 0x80 is outside ASCII. That gives a plain
    // LoadFailed with its own text instead of LoadSyntaxFailed, so the two kinds must not be
    // merged.
    EXPECT_EQ(outcome("# coding: ascii\n\x80\n"),
              LoadOutcome(LoadFailed{"Wrong or no encoding specified for /p/x.py."}));
}

TEST(LoaderNames, BuildNameAndDottedPrefix) {
    // Whether a module is a package follows from the file name: a file called `__init__`, with or
    // without an extension, makes one, and `__init__x.py` does not. A trailing ".__init__" is cut
    // from the name, which leaves the empty name for ".__init__", while a bare "__init__" has no
    // dot and stays as it is.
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
    // The number says how many trailing parts to drop, and the first part is kept in any case:
    // dropping 2 or 5 from "a.b.c" both give "a".
    EXPECT_EQ(dotted_prefix("a.b.c", 1), "a.b");
    EXPECT_EQ(dotted_prefix("a.b.c", 2), "a");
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
    // Seven modules, four levels and three names make 84 cases, sent to Python in a single run.
    for (const Module& m : modules)
        for (std::uint32_t level = 1; level <= 4; ++level)
            for (const std::string& name : names) {
                // A package resolves against itself, a plain module against its parent.
                // dotted_prefix("mod", 1) returns "mod" and not an empty string, so a top-level
                // module has its package cleared by hand below.
                std::string package = m.package ? m.name : std::string(dotted_prefix(m.name, 1));
                if (!m.package && m.name.find('.') == std::string::npos)
                    package.clear();
                cases.push_back({std::string(level, '.') + name, package});
            }
    // resolve_name raises ImportError when the dots climb too far. For example, "..x" from package
    // "pkg" has no parent to go to; it becomes null here and is expected as nullopt from the
    // loader.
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
    // The answers come back as a flat list, so these loops must nest in the same order as the ones
    // that built the cases, with `i` moving on once per case.
    std::size_t i = 0;
    for (const Module& m : modules)
        for (std::uint32_t level = 1; level <= 4; ++level)
            for (const std::string& name : names) {
                // The path "<?>" names no file, so there is no directory beside the module and the
                // name alone decides, as it does in resolve_name.
                auto got = relative_import_base({m.name, "<?>", m.package}, name, level);
                SCOPED_TRACE(m.name + " level " + std::to_string(level) + " '" + name + "'");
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
    // The package flag changes the base: the package pkg and its module pkg.mod both give "pkg.x"
    // for the name x.
    EXPECT_EQ(relative_import_base({"pkg", "<?>", true}, "x", 0), "pkg.x");
    EXPECT_EQ(relative_import_base({"mod", "<?>", false}, "x", 0), "mod.x");
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "x", std::nullopt), "x");
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "", 1), "pkg");
    // One level up from pkg.mod is pkg; a second level would leave the top package, so there is no
    // base.
    EXPECT_EQ(relative_import_base({"pkg.mod", "<?>", false}, "", 2), std::nullopt);

    // Two layouts are compared: `loose` has no `__init__.py` and `pkg` has one. Both have a
    // directory called `sub`, so a difference in the answers comes from the init file and the
    // module name.
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/loose/sub");
    write_file(d + "/loose/mod.py", "");
    std::filesystem::create_directories(d + "/pkg/sub");
    write_file(d + "/pkg/__init__.py", "");
    write_file(d + "/pkg/mod.py", "");
    const std::string loose = d + "/loose/mod.py";
    // A top-level module has no parent package, but a directory `sub` stands beside its file. The
    // name is then accepted without a prefix, and for "sub.x" no `x` needs to exist.
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub", 1), "sub");
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub.x", 1), "sub.x");
    // The directory itself exists, so the empty name stays empty.
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "", 1), "");
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "nothere", 1), std::nullopt);
    // The directory beside the file helps at level 1; the same request at level 2 has no base.
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "sub", 2), std::nullopt);
    // An `__init__.py` beside the file turns the directory lookup off, so a module called plain
    // "mod" gets nothing. Under its full name pkg.mod, on the next line, the package name gives
    // the base.
    EXPECT_EQ(relative_import_base({"mod", d + "/pkg/mod.py", false}, "sub", 1), std::nullopt);
    EXPECT_EQ(relative_import_base({"pkg.mod", d + "/pkg/mod.py", false}, "sub", 1), "pkg.sub");
    // Not created yet when first asked: the test is not cached.
    std::filesystem::create_directories(d + "/loose/later");
    EXPECT_EQ(relative_import_base({"mod", loose, false}, "later", 1), "later");
}

} // namespace
} // namespace vexorin::testing

namespace vexorin::testing {
namespace {

TEST(LoaderEngine, LoadsImportsAndRemembersFailures) {
    // enc.py and bad.py hold source that cannot be loaded, one for its encoding and one for its
    // syntax; skip.py is valid and is refused for its path.
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/pkg");
    write_file(d + "/pkg/__init__.py", "X = 1\n");
    write_file(d + "/pkg/mod.py", "import os\n");
    write_file(d + "/bad.py", "x = = 1\n");
    write_file(d + "/enc.py", "# coding: foo\nx = 1\n");
    write_file(d + "/skip.py", "x = 1\n");
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        LoadOutcome first = load_module_by_name(*g, d + "/pkg/mod.py", "pkg.mod", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(first));
        // The count is taken after the first load, so it includes whatever that load brought in.
        // The repeated load must return the same outcome and add no module.
        const std::size_t count = module_count(*g);
        EXPECT_EQ(load_module_by_name(*g, d + "/pkg/mod.py", "pkg.mod", true), first);
        EXPECT_EQ(module_count(*g), count);

        LoadOutcome pkg = import_module_by_name(*g, "pkg", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(pkg));
        auto m = module_by_id(*g, std::get<Loaded>(pkg).id);
        EXPECT_EQ(m->name, "pkg");
        EXPECT_TRUE(m->package);
        EXPECT_EQ(m->path, d + "/pkg/__init__.py");
        // The name as asked is looked up: a second module, built under the package name.
        LoadOutcome init = load_module_by_name(*g, d + "/pkg/__init__.py", "pkg.__init__", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(init));
        EXPECT_NE(init, pkg);
        EXPECT_EQ(module_by_id(*g, std::get<Loaded>(init).id)->name, "pkg");

        // The failure text is the same before and after the missing file is created, because the
        // first answer for "nope.sub" is remembered for the life of the engine.
        const LoadOutcome missing{
            LoadFailed{"Failed to import module nope.sub with error:\nNo module named nope.sub."}};
        EXPECT_EQ(import_module_by_name(*g, "nope.sub", true), missing);
        std::filesystem::create_directories(d + "/nope");
        write_file(d + "/nope/sub.py", "");
        EXPECT_EQ(import_module_by_name(*g, "nope.sub", true), missing);

        // `__main__` loads without a file and gets "<?>" as its path, the same mark the name tests
        // use for a module with no file.
        LoadOutcome main = import_module_by_name(*g, "__main__", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(main));
        EXPECT_EQ(module_by_id(*g, std::get<Loaded>(main).id)->path, "<?>");

        LoadOutcome bad = load_module_by_name(*g, d + "/bad.py", "bad", true);
        ASSERT_TRUE(std::holds_alternative<LoadSyntaxFailed>(bad));
        // Just the start and end of the message are checked. The middle is the parser's own
        // wording, while the module name and line number in the tail come from the load.
        EXPECT_TRUE(
            std::get<LoadSyntaxFailed>(bad).message.starts_with("Parsing Python code failed:\n"));
        EXPECT_TRUE(std::get<LoadSyntaxFailed>(bad).message.ends_with(" (bad, line 1)"))
            << std::get<LoadSyntaxFailed>(bad).message;
        // The file is valid now, yet the import by name still gives the syntax failure stored by
        // the earlier load by path. The result is shared between the two ways of asking.
        write_file(d + "/bad.py", "x = 1\n");
        EXPECT_EQ(import_module_by_name(*g, "bad", true), bad);

        EXPECT_TRUE(
            std::holds_alternative<LoadSyntaxFailed>(import_module_by_name(*g, "enc", true)));

        EXPECT_EQ(load_module_by_name(*g, d + "/gone.txt", "gone", false),
                  LoadOutcome(LoadFailed{"Unable to build an AST for " + d + "/gone.txt."}));

        // The path must be in the set before the load and is written exactly as it is passed to
        // the loader. The file exists and would parse, so LoadSkipped can come just from this
        // entry.
        g->loading.skip_paths.write()->insert(d + "/skip.py");
        EXPECT_EQ(load_module_by_name(*g, d + "/skip.py", "skip", true),
                  LoadOutcome(LoadSkipped{}));
        EXPECT_TRUE(g->loading.suppress_messages);
    });
}

TEST(LoaderEngine, FindableTestAgreesWithTheImport) {
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/pkg");
    write_file(d + "/pkg/__init__.py", "");
    write_file(d + "/pkg/mod.py", "");
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        struct Row {
            std::vector<std::string> parts;
            // How many leading parts to test. {"pkg", "nope"} with 1 asks about pkg alone and
            // succeeds, and with 2 it asks about pkg.nope and fails. A count beyond the length,
            // such as 9 for three parts, is allowed, and an empty list is findable.
            std::size_t count;
            bool findable;
        };
        const std::vector<Row> rows = {
            {{"pkg", "mod"}, 2, true},
            {{"pkg", "nope"}, 1, true},
            {{"pkg", "nope"}, 2, false},
            {{"pkg", "mod", "x"}, 9, false},
            // A part holding a dot is one file name, not a dotted name.
            {{"pkg.mod"}, 1, false},
            {{}, 1, true},
        };
        for (const Row& row : rows)
            EXPECT_EQ(module_is_findable(*g, row.parts, row.count), row.findable)
                << ::testing::PrintToString(row.parts) << " " << row.count;
        // The test's answers are the import's, and keep their first answer.
        write_file(d + "/pkg/nope.py", "");
        // nope.py exists by now, but the earlier false for the same two parts stands. The import
        // must give the failure as well, or the two would disagree about one name.
        EXPECT_FALSE(module_is_findable(*g, std::vector<std::string>{"pkg", "nope"}, 2));
        EXPECT_EQ(import_module_by_name(*g, "pkg.nope", true),
                  LoadOutcome(LoadFailed{"Failed to import module pkg.nope with error:\n"
                                         "No module named pkg.nope."}));
        EXPECT_TRUE(std::holds_alternative<Loaded>(import_module_by_name(*g, "pkg.mod", true)));
    });
}

// Whether the module's tree binds that name (the handed-over and on-disk texts bind
// different ones).
bool binds(const ModuleGraph& g, ModId m, std::string_view name) {
    // Looks in the tree's table of names and not at an actual binding. That is enough here because
    // the handed-over text and the text on disk contain one name each.
    return find_atom(module_by_id(g, m)->tree.atoms, name).has_value();
}

TEST(LoaderEngine, HandedOverTreesServeOnlyTheModuleTheyWereBuiltAs) {
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/pkg");
    for (const char* rel : {"/pkg/__init__.py", "/pkg/mod.py", "/flag.py", "/two.py"})
        write_file(d + rel, "ON_DISK = 1\n");
    // Builds a tree that differs from the file on disk in the name it assigns, so the source a
    // module came from can be read off the module afterwards. The facts given here, name and
    // package flag, are what the loader must match later.
    auto handed = [&](const char* rel, const char* name, bool package) {
        BuildOutcome b = parse_and_build("HANDED = 1\n", ModuleFacts{name, d + rel, package});
        EXPECT_TRUE(b.tree.has_value()) << rel;
        return std::move(*b.tree);
    };
    std::vector<std::pair<std::string, SharedTree>> trees;
    auto hand = [&](const char* rel, const char* name, bool package) {
        trees.emplace_back(d + rel, std::make_shared<const Tree>(handed(rel, name, package)));
    };
    hand("/pkg/mod.py", "pkg.mod", false);
    hand("/pkg/__init__.py", "pkg", true);
    // flag.py is an ordinary module, but its tree is built as a package. The path and name agree,
    // so the package flag alone must keep the tree from being used.
    hand("/flag.py", "flag", true);
    // Two trees share one path under different names, and the wrong one comes first. A lookup that
    // stopped at the first entry for the path would miss the right one.
    hand("/two.py", "one", false);
    hand("/two.py", "two", false);
    hand("/released.py", "released", false);
    write_file(d + "/released.py", "ON_DISK = 1\n");
    trees.back().second.reset(); // a checked file's slot, emptied
    // The entries keep pointers to the shared_ptr slots inside `trees`, so this loop must come
    // after the last hand() call: a later insertion could move the slots.
    std::vector<ParsedTrees::Entry> entries;
    for (const auto& [path, tree] : trees)
        entries.push_back({path, &tree});
    // The engine receives a plain pointer to this view. It is declared outside the lambda,
    // together with `trees`, so both outlive the graph.
    const ParsedTrees view(std::move(entries));
    struct Row {
        const char* rel;
        const char* name;
        const Tree* from_view; // the handed-over tree the module must share, if any
    };
    // The indexes follow the order of the hand() calls: 0 is pkg.mod, 1 is pkg, 4 is the entry
    // called "two". The file pkg/mod.py is loaded under two names, and the second must be parsed
    // from disk although a tree for its path is at hand.
    const Row rows[] = {
        {"/pkg/mod.py", "pkg.mod", trees[0].second.get()},
        {"/pkg/mod.py", "mod", nullptr},                             // another name: parsed again
        {"/pkg/__init__.py", "pkg.__init__", trees[1].second.get()}, // built as the package "pkg"
        {"/flag.py", "flag", nullptr},             // handed over with another package flag
        {"/two.py", "two", trees[4].second.get()}, // the entry of that name among two
        {"/released.py", "released", nullptr},     // an emptied slot is passed over
    };
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        // Must be set before the first load, since the loader reads its handed-over trees from
        // here.
        g->loading.parsed_trees = &view;
        for (const Row& row : rows) {
            LoadOutcome r = load_module_by_name(*g, d + row.rel, row.name, true);
            ASSERT_TRUE(std::holds_alternative<Loaded>(r)) << row.rel << " " << row.name;
            const ModId m = std::get<Loaded>(r).id;
            // Together the two checks say that exactly one of the texts is present: HANDED when a
            // tree was expected from the view, ON_DISK otherwise.
            EXPECT_EQ(binds(*g, m, "HANDED"), row.from_view != nullptr)
                << row.rel << " " << row.name;
            EXPECT_EQ(binds(*g, m, "ON_DISK"), row.from_view == nullptr)
                << row.rel << " " << row.name;
            // No second copy: the module reads the very tree the parse phase built.
            if (row.from_view)
                EXPECT_EQ(&module_by_id(*g, m)->tree, row.from_view) << row.rel << " " << row.name;
        }
    });
}

} // namespace
} // namespace vexorin::testing

namespace vexorin::testing {
namespace {

// The first node of that kind in the module.
NodeId first_node(const ModuleGraph& g, ModId m, NodeKind kind) {
    // Goes through the nodes by id and returns the lowest match. On a miss it reports a failure
    // and returns 0, so the caller carries on with the module node.
    const Tree& tree = module_by_id(g, m)->tree;
    for (NodeId n = 0; n < tree.nodes.size(); ++n)
        if (tree.node(n).kind == kind)
            return n;
    ADD_FAILURE() << "no " << node_kind_name(kind);
    return 0;
}

TEST(LoaderResolve, ImportNodesReachTheirModules) {
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/a");
    std::filesystem::create_directories(d + "/pkg/sub");
    write_file(d + "/a/__init__.py", "");
    write_file(d + "/a/sib.py", "");
    write_file(d + "/x.py", "");
    write_file(d + "/pkg/__init__.py", "");
    write_file(d + "/pkg/sub/__init__.py", "");
    // (importing file, its module name, statement, member name or "", expected module
    // name or "" for TooManyLevels or "!" for a failure)
    struct Row {
        const char* file;
        const char* name;
        const char* statement;
        const char* member;
        const char* expected;
    };
    // From a.b one dot means the package a, and two dots go above it, which is the TooManyLevels
    // row. ".x" must fail even though a top-level x.py exists, and "import sib" must fail even
    // though a/sib.py exists: neither form falls back to the other. In pkg/__init__.py one dot
    // means pkg itself.
    const std::vector<Row> rows = {
        {"a/b.py", "a.b", "from x import y\n", "", "x"},
        {"a/b.py", "a.b", "from .sib import y\n", "", "a.sib"},
        {"a/b.py", "a.b", "from . import y\n", "", "a"},
        {"a/b.py", "a.b", "from .. import y\n", "", ""},
        {"a/b.py", "a.b", "from .x import y\n", "", "!"},
        {"a/b.py", "a.b", "import sib\n", "sib", "!"},
        {"pkg/__init__.py", "pkg", "from . import y\n", "", "pkg"},
        {"pkg/__init__.py", "pkg", "from .sub import y\n", "", "pkg.sub"},
        {"pkg/__init__.py", "pkg", "import x\n", "x", "x"},
    };
    on_engine_thread([&] {
        for (const Row& row : rows) {
            // Several rows load the same module name with a different statement in its file. An
            // engine would return the module it already has, so every row needs a new one.
            auto g = boot_fixture_engine(d);
            write_file(d + "/" + row.file, row.statement);
            LoadOutcome self = load_module_by_name(*g, d + "/" + row.file, row.name, true);
            ASSERT_TRUE(std::holds_alternative<Loaded>(self)) << row.statement;
            ModId m = std::get<Loaded>(self).id;
            // The member is given for `import x` rows and empty for `from` rows, so it selects the
            // kind of node to look for as well as the argument passed below.
            NodeId n = first_node(*g, m, row.member[0] ? NodeKind::Import : NodeKind::ImportFrom);
            LoadOutcome r = resolve_import_target(
                *g, m, n,
                row.member[0] ? std::optional<std::string_view>(row.member) : std::nullopt);
            const std::string expected = row.expected;
            if (expected.empty())
                EXPECT_EQ(r, LoadOutcome(LoadTooManyLevels{})) << row.statement;
            else if (expected == "!")
                EXPECT_TRUE(std::holds_alternative<LoadFailed>(r)) << row.statement;
            else if (!std::holds_alternative<Loaded>(r))
                ADD_FAILURE() << row.statement << " did not load";
            else
                EXPECT_EQ(module_by_id(*g, std::get<Loaded>(r).id)->name, expected)
                    << row.statement;
            // Empties the file again, because pkg/__init__.py is also loaded as a package by other
            // rows and must not carry an earlier statement.
            write_file(d + "/" + row.file, "");
        }
    });
}

// Implicit relative attempts (level 0) fall back to the name as written.
TEST(LoaderResolve, ImplicitRelativeFallsBackToTheAbsoluteName) {
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/a");
    write_file(d + "/a/__init__.py", "");
    write_file(d + "/a/b.py", "");
    write_file(d + "/a/near.py", "");
    write_file(d + "/x.py", "");
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        ModId m = std::get<Loaded>(load_module_by_name(*g, d + "/a/b.py", "a.b", true)).id;
        // Rewrite the first import's level to 0, as an implicit relative import.
        Rc<GraphModule> mod = module_by_id(*g, m);
        Tree tree;
        // The level cannot be written as 0 in this source, so the tree is built first and changed
        // afterwards. Both statements are in one module, to compare a name that exists beside it
        // with one that does not.
        BuildOutcome built = parse_and_build("from x import y\nfrom near import z\n",
                                             ModuleFacts{"a.b2", d + "/a/b2.py", false});
        ASSERT_TRUE(built.tree);
        tree = std::move(*built.tree);
        for (Node& node : tree.nodes)
            if (auto* from = node.try_as<nodes::ImportFrom>())
                from->level = 0;
        // The changed tree is registered directly, and a/b2.py is not created on disk. Loading by
        // path would have parsed text and lost the changed levels.
        ModId m2 = register_module_tree(*g, "a.b2", d + "/a/b2.py", std::move(tree), false, true);
        // The import nodes are collected in id order; the checks below take the first as the
        // import of x and the second as the import of near.
        std::vector<NodeId> froms;
        for (NodeId n = 0; n < module_by_id(*g, m2)->tree.nodes.size(); ++n)
            if (module_by_id(*g, m2)->tree.node(n).kind == NodeKind::ImportFrom)
                froms.push_back(n);
        ASSERT_EQ(froms.size(), 2u);
        auto name_of = [&](const LoadOutcome& r) {
            return std::holds_alternative<Loaded>(r)
                       ? module_by_id(*g, std::get<Loaded>(r).id)->name
                       : std::string("-");
        };
        // The package is tried first. There is no a.x, so the name falls back to the top-level x,
        // while a.near exists and is taken without a fallback.
        EXPECT_EQ(name_of(resolve_import_target(*g, m2, froms[0], std::nullopt)), "x");
        EXPECT_EQ(name_of(resolve_import_target(*g, m2, froms[1], std::nullopt)), "a.near");
        EXPECT_EQ(mod->name, "a.b");
    });
}

// A module importing its own name skips the name index; the module it reaches is
// built once, not once per resolution.
TEST(LoaderResolve, OwnNameImportBuildsTheOtherModuleOnce) {
    std::string d = make_temp_dir();
    std::filesystem::create_directories(d + "/src");
    std::filesystem::create_directories(d + "/lib");
    // Two files called random.py: the one in src is loaded under the name "random" and imports
    // that same name, which must lead to the one in lib and not back to itself.
    write_file(d + "/lib/random.py", "SEED = 1\n");
    write_file(d + "/src/random.py", "from random import SEED\n");
    on_engine_thread([&] {
        // Set before the engine boots, so that lib can be searched for modules. The directory src
        // is not added, and its file is loaded by its path.
        ScopedEnv extra("VEXORIN_EXTRA_SYSPATH", d + "/lib");
        auto g = boot_fixture_engine(d);
        LoadOutcome own = load_module_by_name(*g, d + "/src/random.py", "random", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(own));
        ModId m = std::get<Loaded>(own).id;
        NodeId n = first_node(*g, m, NodeKind::ImportFrom);
        LoadOutcome first = resolve_import_target(*g, m, n, std::nullopt);
        ASSERT_TRUE(std::holds_alternative<Loaded>(first));
        EXPECT_EQ(module_by_id(*g, std::get<Loaded>(first).id)->path, d + "/lib/random.py");
        const std::size_t count = module_count(*g);
        // Since this import goes past the name index, the index cannot answer repeats. The same
        // outcome and an unchanged module count show that the other random.py is not built again.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(resolve_import_target(*g, m, n, std::nullopt), first);
        EXPECT_EQ(module_count(*g), count);
        // The name index still leads to the first module of the name.
        EXPECT_EQ(import_module_by_name(*g, "random", true), own);

        // The same for a snapshot module reached past a file of its own name.
        LoadOutcome fake_sys = load_module_by_name(*g, d + "/lib/random.py", "sys", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(fake_sys));
        // A file already holds the name "sys". With false as the last argument the import goes
        // past it and reaches the snapshot module, whereas the import of "random" above passed
        // true and got the module registered first.
        LoadOutcome snap = import_module_by_name(*g, "sys", false);
        ASSERT_TRUE(std::holds_alternative<Loaded>(snap));
        EXPECT_EQ(module_by_id(*g, std::get<Loaded>(snap).id)->path, "<snapshot>");
        const std::size_t after = module_count(*g);
        EXPECT_EQ(import_module_by_name(*g, "sys", false), snap);
        EXPECT_EQ(module_count(*g), after);
    });
}

} // namespace
} // namespace vexorin::testing

namespace vexorin::testing {
namespace {

// Imports through this machine's interpreter probe.
TEST(LoaderLiveProbe, ModulesOfTheRealEnvironment) {
    VEXORIN_REQUIRE_PYTHON();
    std::string d = make_temp_dir();
    // An extension file is recognised by its suffix, so this one must be among those the probed
    // interpreter reports. That is asserted before anything is imported.
    const std::string suffix = ".cpython-312-x86_64-linux-gnu.so";
    write_file(d + "/fakeext" + suffix, "");
    on_engine_thread([&] {
        ScopedEnv extra("VEXORIN_EXTRA_SYSPATH", d);
        ScopedEnv probe("VEXORIN_PYENV_JSON", std::nullopt);
        // Builds the graph directly and not through boot_fixture_engine, because the expectations
        // below concern the environment the probe finds on this machine.
        auto g = new_module_graph(d);
        ASSERT_TRUE(std::find(g->env.probe.ext_suffixes.begin(), g->env.probe.ext_suffixes.end(),
                              suffix) != g->env.probe.ext_suffixes.end());
        // A failed import is reported and answered with module 0, so the checks after it still
        // have a module to read and the remaining names are tried too.
        auto module = [&](std::string_view name) -> Rc<GraphModule> {
            LoadOutcome r = import_module_by_name(*g, name, true);
            if (!std::holds_alternative<Loaded>(r)) {
                ADD_FAILURE() << name << " did not load";
                return module_by_id(*g, 0);
            }
            return module_by_id(*g, std::get<Loaded>(r).id);
        };
        EXPECT_EQ(module("sys")->path, "<snapshot>");
        EXPECT_EQ(module("math")->path, "<snapshot>");
        // The extension file is empty, so there is nothing to take names from. The import still
        // succeeds, with a tree of a single node and "<?>" as path, unlike sys and math, which
        // come from snapshots.
        auto fake = module("fakeext");
        EXPECT_EQ(fake->path, "<?>");
        EXPECT_EQ(fake->tree.nodes.size(), 1u);
        // json is written in Python, so it is loaded from its own `__init__.py`, marked as a
        // package and already finished when the import returns.
        auto json = module("json");
        EXPECT_TRUE(json->package);
        EXPECT_TRUE(json->path.ends_with("/json/__init__.py")) << json->path;
        EXPECT_TRUE(json->finished);
        // `os` is a plain module, so os.path is not a file below it. The path expected is the one
        // the probe reported for this interpreter.
        EXPECT_EQ(module("os.path")->path, g->env.probe.os_path_file);
    });
}

} // namespace
} // namespace vexorin::testing
