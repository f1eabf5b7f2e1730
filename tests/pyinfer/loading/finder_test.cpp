/*
 * Checks which file, or which kind of module without a file, a dotted name resolves to. The tests
 * write small trees into temporary directories, build a finder from a made-up interpreter
 * description and a list of search entries, and compare its answers as text. One test puts the
 * same names to the real interpreter, and others cover rules where the finder goes its own way.
 * The path helpers and the choice of a source file for a given path are tested at the end.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "pyinfer/loading/finder.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Files of a fixture tree: a path ending in "/" is a directory.
void make_tree(const std::string& root,
               const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [rel, text] : files) {
        fs::path p = fs::path(root) / rel;
        if (rel.ends_with('/')) {
            fs::create_directories(p);
            continue;
        }
        // Parents are created on demand, so a file may be listed before or without its directory.
        // Only a directory that must stay empty needs its own "/" entry.
        fs::create_directories(p.parent_path());
        write_file(p.string(), text);
    }
}

// The names overlap on purpose: fx_builtin is both built-in and stdlib, while fx_frozen_nostd has
// a frozen spec but is left out of stdlib, so the tests can tell which list decides a result.
PythonEnv fixture_probe() {
    PythonEnv env;
    env.builtin = {"sys", "fx_builtin"};
    env.stdlib = {"fx_frozen", "fx_builtin"};
    // Order counts, because fx_abi exists with both .abi3.so and .so. The CPython comparison also
    // requires this list to equal the interpreter's own suffixes.
    env.ext_suffixes = {".cpython-312-x86_64-linux-gnu.so", ".abi3.so", ".so"};
    env.os_path_file = "/probe/posixpath.py";
    // A frozen spec may lack a location: fx_frozen.inner then describes as plain "Frozen", with no
    // path after it.
    env.frozen_specs = {{"fx_frozen", "<frozen fx_frozen>"},
                        {"fx_frozen.inner", std::nullopt},
                        {"fx_frozen_nostd", "x"}};
    return env;
}

// "Source /abs/path", "Namespace [dir, dir]", or the failure text.
std::string describe(const FindResult& r) {
    if (auto* text = std::get_if<std::string>(&r))
        return "error: " + *text;
    const auto& f = std::get<FoundModule>(r);
    // Indexed by the enum's numeric value, so these names must stay in the declaration order of
    // ModuleFileKind.
    static const char* kNames[] = {"CBuiltin",   "CExtension", "Source", "Compiled",
                                   "PackageDir", "Namespace",  "Frozen"};
    std::string out = kNames[static_cast<int>(f.kind)];
    if (f.location)
        out += " " + *f.location;
    if (f.kind == ModuleFileKind::Namespace) {
        out += " [";
        for (std::size_t i = 0; i < f.namespace_dirs.size(); ++i)
            out += (i ? ", " : "") + f.namespace_dirs[i];
        out += "]";
    }
    return out;
}

// Takes the finder by reference, so successive searches share its caches; a test that changes
// files in between needs a new finder to see them.
std::string search(OwnedModuleFinder& finder, std::string_view name) {
    return describe(module_file_search(finder.view(), split_dotted_name(name)));
}

// Two search entries, e1 before e2, hold competing candidates. For example, fx_pk is both a
// package and a .py file in e1, fx_first is a module in e1 but a package in e2, and fx_late is a
// bare directory in e1 that must give way to the file in e2.
class FinderFixture : public ::testing::Test {
  protected:
    // Runs before each test, so files that one test adds cannot reach another.
    void SetUp() override {
        root_ = make_temp_dir();
        e1_ = root_ + "/e1";
        e2_ = root_ + "/e2";
        make_tree(
            root_,
            {
                {"e1/fx_mod.py", ""},
                {"e1/fx_pk/__init__.py", ""},
                {"e1/fx_pk.py", ""},
                {"e1/fx_pk/inner.py", ""},
                {"e1/fx_pk/cext.so", ""},
                {"e1/fx_ext.cpython-312-x86_64-linux-gnu.so", ""},
                {"e1/fx_ext.py", ""},
                {"e1/fx_abi.abi3.so", ""},
                {"e1/fx_abi.so", ""},
                {"e1/fx_first.py", ""},
                {"e2/fx_first/__init__.py", ""},
                {"e1/fx_ns/", ""},
                {"e2/fx_ns/sub.py", ""},
                {"e1/fx_late/", ""},
                {"e2/fx_late.py", ""},
                {"e1/fx_xp/__init__.py",
                 "from pkgutil import extend_path\n__path__ = extend_path(__path__, __name__)\n"},
                {"e2/fx_xp/other.py", ""},
                {"e1/fx_plain/__init__.py", ""},
                {"e2/fx_plain/other.py", ""},
                // Rows of their own (CPython finds these differently or not at all).
                {"e1/fx_stubpk/__init__.pyi", ""},
                {"e1/fx_pycpk/__init__.pyc", ""},
                {"e1/fx_stub.pyi", ""},
                {"e1/fx_byte.pyc", ""},
                {"e1/fx_both.pyc", ""},
                {"e1/fx_both.py", ""},
                {"e1/fx_builtin.py", ""},
                {"e1/fx_host/__init__.py", ""},
                {"e1/fx_host/fx_builtin.py", ""},
                {"e2/fx_frozen/__init__.py", ""},
                {"e1/fx_frozen_nostd/", ""},
                {"e1/os/__init__.py", ""},
                {"e1/os/path.py", ""},
                {"e1/xml/dom/__init__.py", ""},
                {"e1/xml/__init__.py", ""},
                {"e1/xml/sax/__init__.py", ""},
                {"e2/_xmlplus/__init__.py", ""},
                {"e2/_xmlplus/dom/__init__.py", ""},
            });
    }

    std::string root_, e1_, e2_;
};

// The rows that CPython's own finder answers the same way, checked against
// importlib.util.find_spec under the same sys.path.
TEST_F(FinderFixture, AgreesWithCPythonFindSpec) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<std::string> names = {
        "fx_mod", "fx_pk",     "fx_pk.inner", "fx_pk.cext",  "fx_ext",         "fx_abi", "fx_first",
        "fx_ns",  "fx_ns.sub", "fx_late",     "fx_xp.other", "fx_plain.other", "fx_none"};
    Json request = {{"path", {e1_, e2_ + "/"}}, {"names", names}};
    // find_spec imports parent packages but only locates the last part. That is why the empty .so
    // files are enough, and why fx_xp's extend_path call runs and makes fx_xp.other visible in e2,
    // while fx_plain.other stays unfound. A spec without origin is reported as a namespace with
    // its directories.
    auto py = run_python(R"(
import importlib.machinery, importlib.util, json, pkgutil, sys
req = json.loads(sys.stdin.read())
sys.path[:] = req["path"]
out = {"suffixes": importlib.machinery.EXTENSION_SUFFIXES, "specs": []}
for name in req["names"]:
    try:
        spec = importlib.util.find_spec(name)
    except ModuleNotFoundError:
        spec = None
    if spec is None:
        out["specs"].append(None)
    elif spec.origin is None:
        out["specs"].append({"ns": list(spec.submodule_search_locations)})
    else:
        out["specs"].append({"origin": spec.origin,
                             "ext": isinstance(spec.loader, importlib.machinery.ExtensionFileLoader)})
print(json.dumps(out))
)",
                         {}, request.dump());
    ASSERT_EQ(py.exit_code, 0) << py.err;
    Json reply = Json::parse(py.out);
    // Stops the test here on a mismatch, since with other suffixes the two finders would not be
    // looking for the same extension files.
    ASSERT_EQ(reply["suffixes"], Json(fixture_probe().ext_suffixes));
    // CPython keeps a search entry's text; the finder strips a trailing "/".
    OwnedModuleFinder finder(fixture_probe(), {e1_, e2_ + "/"});
    // The script appends one spec per name, in request order, so index i pairs a name with its
    // reply.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        FindResult got = module_file_search(finder.view(), split_dotted_name(names[i]));
        const Json& spec = reply["specs"][i];
        if (spec.is_null()) {
            EXPECT_TRUE(std::holds_alternative<std::string>(got));
            continue;
        }
        // Must be fatal: std::get on the failure alternative would throw on the next line.
        ASSERT_TRUE(std::holds_alternative<FoundModule>(got)) << describe(got);
        const auto& found = std::get<FoundModule>(got);
        if (spec.contains("ns")) {
            EXPECT_EQ(found.kind, ModuleFileKind::Namespace);
            std::vector<std::string> dirs;
            for (const auto& d : spec["ns"])
                dirs.push_back(normalize_path(d.get<std::string>()));
            EXPECT_EQ(found.namespace_dirs, dirs);
        } else {
            EXPECT_EQ(found.kind, spec["ext"].get<bool>() ? ModuleFileKind::CExtension
                                                          : ModuleFileKind::Source);
            EXPECT_EQ(found.location, normalize_path(spec["origin"].get<std::string>()));
        }
    }
}

// Some rows depend on several files. xml.dom goes to _xmlplus in e2 although e1 has its own
// xml/dom, while xml.sax, which _xmlplus lacks, stays in e1. os.path gives the probe's
// os_path_file even though e1/os/path.py exists. fx_frozen is found as a package in e2, but that
// package has no inner file, so fx_frozen.inner falls back to its frozen spec.
TEST_F(FinderFixture, RowsOfTheirOwn) {
    OwnedModuleFinder finder(fixture_probe(), {e1_, e2_});
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"fx_stubpk", "Source " + e1_ + "/fx_stubpk/__init__.pyi"},
        {"fx_pycpk", "Source " + e1_ + "/fx_pycpk/__init__.pyc"},
        // Plain modules are looked for as .py and .pyc only.
        {"fx_stub", "error: No module named fx_stub"},
        // A lone byte-code file is its own source file.
        {"fx_byte", "Source " + e1_ + "/fx_byte.pyc"},
        {"fx_both", "Source " + e1_ + "/fx_both.py"},
        // Built-in only for a first part, or after a part without location.
        {"fx_builtin", "CBuiltin"},
        {"fx_host.fx_builtin", "Source " + e1_ + "/fx_host/fx_builtin.py"},
        {"sys.fx_builtin", "CBuiltin"},
        // Frozen only when no entry has a file, and only for a stdlib top name.
        {"fx_frozen", "Source " + e2_ + "/fx_frozen/__init__.py"},
        {"fx_frozen.inner", "Frozen"},
        {"fx_frozen_nostd", "Namespace [" + e1_ + "/fx_frozen_nostd]"},
        {"os.path", "Source /probe/posixpath.py"},
        {"os.path.sep", "error: No module named os.path.sep"},
        {"os", "Source " + e1_ + "/os/__init__.py"},
        {"xml.dom", "Source " + e2_ + "/_xmlplus/dom/__init__.py"},
        {"xml.sax", "Source " + e1_ + "/xml/sax/__init__.py"},
        {"xml.nope", "error: No module named xml.nope"},
        {"a.b.c", "error: No module named a.b.c"},
        {"fx_mod.x", "error: No module named fx_mod.x"},
    };
    for (const auto& [name, want] : rows)
        EXPECT_EQ(search(finder, name), want) << name;
    // The last argument is how many leading parts must resolve: with 2, fx_pk.inner is found and
    // zzz is ignored; with 3, zzz is looked up too and fails.
    EXPECT_TRUE(module_is_findable(finder.view(), split_dotted_name("fx_pk.inner.zzz"), 2));
    EXPECT_FALSE(module_is_findable(finder.view(), split_dotted_name("fx_pk.inner.zzz"), 3));
}

TEST_F(FinderFixture, FrozenWithoutFileAfterAFrozenPart) {
    PythonEnv env = fixture_probe();
    // The only search entry does not exist, so no file can win over the frozen spec, as
    // e2/fx_frozen does in the previous test.
    OwnedModuleFinder finder(env, {root_ + "/none"});
    EXPECT_EQ(search(finder, "fx_frozen"), "Frozen <frozen fx_frozen>");
    // No location: the next part goes back to the builtin test and the search path.
    EXPECT_EQ(search(finder, "fx_frozen.inner"), "Frozen");
}

TEST_F(FinderFixture, CachesKeepTheirFirstAnswer) {
    OwnedModuleFinder finder(fixture_probe(), {e1_});
    ASSERT_EQ(search(finder, "fx_new"), "error: No module named fx_new");
    // The file appears only after the failed search, so the same error again shows that misses are
    // remembered too, and the fresh finder shows that the memory belongs to one finder.
    write_file(e1_ + "/fx_new.py", "");
    EXPECT_EQ(search(finder, "fx_new"), "error: No module named fx_new");
    OwnedModuleFinder fresh(fixture_probe(), {e1_});
    EXPECT_EQ(search(fresh, "fx_new"), "Source " + e1_ + "/fx_new.py");
}

TEST(FinderPaths, JoinPathAndSearchPathJoin) {
    EXPECT_EQ(join_path("", "b"), "b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(join_path("/a//", "b"), "/a/b");
    EXPECT_EQ(join_path("/", "b"), "/b");
    EXPECT_EQ(join_path("a", "b"), "a/b");
    std::string root = make_temp_dir();
    make_tree(root, {{"p/q/", ""}, {"r/q/", ""}});
    // The missing entry contributes nothing, and the trailing "/" on the last one must not double
    // the separator. Results follow the order of the entries.
    OwnedModuleFinder finder(fixture_probe(), {root + "/p", root + "/missing", root + "/r/"});
    std::vector<std::string> processed{"q"};
    EXPECT_EQ(join_search_path(finder.view(), processed),
              (std::vector<std::string>{root + "/p/q", root + "/r/q"}));
}

TEST(FinderPaths, AbsoluteModulePathIsTheRunsAbsolutePath) {
    // Checked apart from the list below, because an empty path stays empty and does not become the
    // current directory.
    EXPECT_EQ(absolute_module_path(""), "");
    for (std::string_view p :
         {"a/b.py", "./a/../b.py", "../x/y.py", "/a/./b/../c.py", "/a//b/", "..", "a/.."})
        EXPECT_EQ(absolute_module_path(p), absolute_path(p)) << p;
    // The first two ".." remove b and a; the third has nothing left to remove and is dropped at
    // the root.
    EXPECT_EQ(absolute_module_path("/a/b/../../../c"), "/c");
}

TEST(FinderPaths, SourceFileForPath) {
    std::string d = make_temp_dir();
    make_tree(d, {{"m.py", ""},
                  {"m.pyi", ""},
                  {"s.pyi", ""},
                  {"notes.txt", ""},
                  {"b.pyc", ""},
                  {"c.py", ""},
                  {"script.py", ""},
                  {"script", ""},
                  {"bare", ""},
                  {"dot.", ""},
                  {"dot.py", ""},
                  {".hidden", ""},
                  {"dir.v/", ""},
                  {"dir.v/f", ""}});
    // No search entries are needed, as the candidates lie beside the path passed in.
    OwnedModuleFinder finder(fixture_probe(), {});
    auto source = [&](const std::string& p) {
        return source_file_for_path(finder.view(), p).value_or("none");
    };
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"m.pyi", "m.py"},       {"s.pyi", "s.pyi"}, {"notes.txt", "notes.txt"},
        {"b.pyc", "b.pyc"},      {"c.pyc", "c.py"},  {"m.pyc", "m.py"},
        {"script", "script.py"}, {"bare", "bare"},   {"missing", "none"},
        {"missing.txt", "none"}, {"dot.", "dot.py"}, {".hidden", ".hidden"},
        {"dir.v/f", "dir.v/f"},  {"s.txt", "s.pyi"},
    };
    // "none" stands for an empty result, so it is compared without the directory prefix.
    for (const auto& [in, want] : rows)
        EXPECT_EQ(source(d + "/" + in), want == "none" ? want : d + "/" + want) << in;
}

} // namespace
} // namespace vexorin::testing
