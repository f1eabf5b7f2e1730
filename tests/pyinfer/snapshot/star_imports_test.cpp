// The star-import table: every key of data/gen/star_import_keys.txt has a row, with as
// many names as the key file says, except the rows named below; and the rows whose
// names are known exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/build.h"
#include "pyast/embedded_data.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Rows whose names follow this machine or its library version rather than the key file.
struct AllowedDifference {
    // Matched by content against names in the key file, so it has to be spelled exactly as there,
    // dots included. RowsFollowTheKeyFile fails for an entry that matches no key.
    const char* key;
    // Has to be non-null: allowed_difference returns this pointer, and its caller takes null to
    // mean that the key has no entry.
    const char* reason;
};
// An entry lifts only the comparison of counts. The row must still exist and stand in the key
// file's order, and KnownRows does not consult this list, so posixpath is still held to its first
// names there.
constexpr AllowedDifference kAllowedDifferences[] = {
    // Built-in modules: their snapshots hold this machine's names.
    {"errno", "platform: the error codes of this system"},
    {"fcntl", "platform: the fcntl and lock constants of this system"},
    {"mmap", "platform: the mapping flags of this system"},
    {"posix", "platform: the functions and constants of this system"},
    {"readline", "platform: the functions of the readline library built against"},
    {"resource", "platform: the resource limits of this system"},
    {"select", "platform: epoll here, kqueue elsewhere"},
    {"termios", "platform: the terminal constants of this system"},
    {"time", "platform: the clock constants of this system"},
    // Written in Python over a built-in module of the platform.
    {"locale", "platform: from _locale import *"},
    {"os", "platform: from posix import *"},
    {"signal", "platform: from _signal import *"},
    {"socket", "platform: from _socket import *"},
    {"tty", "platform: from termios import *"},
    // CPython 3.12.1's library: later 3.12 releases bind more names.
    {"asyncio", "3.12.1: a submodule gains from functools import partial"},
    {"bdb", "3.12.1: later releases import contextmanager"},
    {"gzip", "3.12.1: later releases import weakref"},
    {"inspect", "3.12.1: later releases import make_weakref"},
    {"pdb", "3.12.1: later releases import token"},
    {"pickle", "3.12.1: later releases bind fn at module level"},
    {"pickletools", "3.12.1: later releases bind arg, name and output at module level"},
    {"pydoc", "3.12.1: later releases import ast and define parentname"},
    {"site", "3.12.1: later releases import stat"},
    {"venv", "3.12.1: later releases import shlex"},
    {"xml.etree.ElementTree", "3.12.1: later releases import weakref"},
    {"genericpath", "3.12.1: later releases define ALLOW_MISSING"},
    {"ntpath", "3.12.1: later releases take ALLOW_MISSING"},
    {"posixpath", "3.12.1: later releases take ALLOW_MISSING"},
    {"os.path", "3.12.1: later releases take ALLOW_MISSING"},
    {"tarfile", "3.12.1: later releases define LinkFallbackError"},
    // A stub that extends the module, where the names it imports are not all fixed.
    {"ssl", "stub: every OP_ and VERIFY_ member is taken as imported"},
};

// One entry of the key file: a module name and the number of names its row should hold.
struct Key {
    std::string name;
    std::size_t count;
};

// Reads whitespace-separated pairs until one fails to parse. A file that cannot be opened
// therefore gives an empty vector, which the caller asserts against. A malformed count ends the
// list early without an error here; it shows up as a mismatch with the table's keys.
std::vector<Key> read_keys() {
    std::ifstream in(testing::source_dir() + "/data/gen/star_import_keys.txt");
    std::vector<Key> keys;
    Key k;
    while (in >> k.name >> k.count)
        keys.push_back(k);
    return keys;
}

// Returns the reason a key's count may differ, or null when the count must match. The comparison
// goes through string_view, so it is by content and not by pointer.
const char* allowed_difference(std::string_view key) {
    for (const auto& a : kAllowedDifferences)
        if (key == a.key)
            return a.reason;
    return nullptr;
}

// Copies a row so that it can be compared and printed by EXPECT_EQ. A key without a row gives the
// single entry "<no row>", which keeps it distinct from a row that exists but holds no names, as
// is expected of xml or urllib.
std::vector<std::string> row(std::string_view key) {
    const auto* names = star_import_names(key);
    return names ? std::vector<std::string>(names->begin(), names->end())
                 : std::vector<std::string>{"<no row>"};
}

TEST(StarImportTable, RowsFollowTheKeyFile) {
    const auto keys = read_keys();
    ASSERT_FALSE(keys.empty());
    // The table's rows are the key file's keys, in its order.
    std::vector<std::string> table_keys;
    std::istringstream table(std::string(embedded_file("star_imports.txt").value_or("")));
    // The key is the text before the first space. On a line without a space, find returns npos and
    // substr keeps the whole line, so a row with no names still yields its key.
    for (std::string line; std::getline(table, line);)
        table_keys.push_back(line.substr(0, line.find(' ')));
    std::vector<std::string> key_names;
    for (const auto& k : keys)
        key_names.push_back(k.name);
    // Comparing whole vectors catches a missing, extra, repeated or moved key at once. It is an
    // EXPECT so that the checks by key below still run after a mismatch.
    EXPECT_EQ(table_keys, key_names);

    // Collects the key names for the lookup of the exception list at the end of the test.
    std::map<std::string, std::size_t> expected;
    for (const auto& k : keys) {
        expected[k.name] = k.count;
        const auto* names = star_import_names(k.name);
        // Must be an ASSERT, since names is dereferenced just below.
        ASSERT_NE(names, nullptr) << k.name;
        if (!allowed_difference(k.name)) {
            // Only the number of names is compared here, because the key file holds no names. A
            // row with one name swapped for another passes; KnownRows covers that for the rows it
            // spells out.
            EXPECT_EQ(names->size(), k.count) << k.name;
        }
    }
    // Keeps the exception list in step with the key file: an entry whose key was removed or
    // misspelled would otherwise stay behind and exempt nothing.
    for (const auto& a : kAllowedDifferences)
        EXPECT_TRUE(expected.count(a.key)) << a.key << " is not a key";
}

// Rows are compared as vectors, so the order of the names counts as well as their spelling. A list
// given as {} demands a row that exists and is empty.
TEST(StarImportTable, KnownRows) {
    const std::vector<std::string> warnings = {"warnings"};
    const std::map<std::string, std::vector<std::string>> known = {
        {"array", {"ArrayType", "array", "typecodes"}},
        {"abc",
         {"abstractmethod", "abstractclassmethod", "abstractstaticmethod", "abstractproperty",
          "ABCMeta", "update_abstractmethods", "ABC", "get_cache_token"}},
        {"copy",
         {"types", "weakref", "Error", "error", "copy", "d", "t", "deepcopy", "dispatch_table"}},
        {"json",
         {"codecs", "dump", "dumps", "detect_encoding", "load", "loads", "JSONDecoder",
          "JSONDecodeError", "JSONEncoder"}},
        {"keyword", {"kwlist", "softkwlist", "iskeyword", "issoftkeyword"}},
        {"tomllib", {"TOMLDecodeError", "load", "loads"}},
        {"sre_compile", warnings},
        {"sre_constants", warnings},
        {"sre_parse", warnings},
        {"concurrent", {}},
        {"pydoc_data", {}},
        {"urllib", {}},
        {"wsgiref", {}},
        {"xml", {}},
        {"xmlrpc", {}},
        {"gc", {"DEBUG_COLLECTABLE",
                "DEBUG_LEAK",
                "DEBUG_SAVEALL",
                "DEBUG_STATS",
                "DEBUG_UNCOLLECTABLE",
                "callbacks",
                "collect",
                "disable",
                "enable",
                "freeze",
                "garbage",
                "get_count",
                "get_debug",
                "get_freeze_count",
                "get_objects",
                "get_referents",
                "get_referrers",
                "get_stats",
                "get_threshold",
                "is_finalized",
                "is_tracked",
                "isenabled",
                "set_debug",
                "set_threshold",
                "unfreeze"}},
    };
    // Uses EXPECT with the key as message, so one run reports every known row that differs.
    for (const auto& [key, names] : known)
        EXPECT_EQ(row(key), names) << key;

    // os.path is posixpath under another name.
    EXPECT_EQ(row("os.path"), row("posixpath"));
    const std::vector<std::string> path_start = {"curdir",  "pardir",  "extsep", "sep",
                                                 "pathsep", "defpath", "altsep", "devnull",
                                                 "os",      "sys",     "stat",   "genericpath"};
    auto path = row("posixpath");
    // Only the first twelve names are compared. Taking the minimum matters because resize would
    // pad a shorter row with empty strings; this way the failure shows the row as it is.
    path.resize(std::min(path.size(), path_start.size()));
    EXPECT_EQ(path, path_start);

    // builtins ends with the names placed after its sorted run.
    const std::vector<std::string> builtins_end = {"generator",
                                                   "async_generator",
                                                   "getset_descriptor",
                                                   "member_descriptor",
                                                   "NoneType",
                                                   "NotImplementedType",
                                                   "function",
                                                   "method",
                                                   "builtin_function_or_method",
                                                   "module",
                                                   "traceback"};
    auto builtins = row("builtins");
    // Guards the iterator arithmetic below: with fewer than eleven names, end() minus eleven would
    // point before the start. A missing row has the one entry "<no row>" and stops here.
    ASSERT_GE(builtins.size(), builtins_end.size());
    EXPECT_EQ(std::vector<std::string>(builtins.end() - builtins_end.size(), builtins.end()),
              builtins_end);
}

// The committed table is what the generator gives today, so a builder change that moves
// a binding shows here. The table was generated from CPython 3.12.1's library; another
// library version gives other rows, so the check runs only against that one.
TEST(StarImportTable, GeneratorReproducesTheTable) {
    VEXORIN_REQUIRE_PYTHON();
    // Prints two lines, the library directory and then a version such as 3.12.1, which are read
    // back in that order. Both come from the same interpreter, so the version checked belongs to
    // the directory handed to the generator.
    auto lib = testing::run_python("import os, sys\n"
                                   "print(os.path.dirname(os.__file__))\n"
                                   "print('%d.%d.%d' % sys.version_info[:3])\n");
    ASSERT_EQ(lib.exit_code, 0) << lib.err;
    std::istringstream lines(lib.out);
    std::string dir, version;
    std::getline(lines, dir);
    std::getline(lines, version);
    // GTEST_SKIP returns from the test, so with 3.12.4, say, the generator is not run at all.
    if (version != "3.12.1")
        GTEST_SKIP() << "the table comes from 3.12.1's library, this is " << version;
    const std::string data = testing::source_dir() + "/data";
    // Arguments are the library directory, the key file and the stub directory. The new table is
    // taken from standard output, so the committed file is not touched by this test.
    auto r = testing::run_command({std::string(VEXORIN_BINARY_DIR) + "/gen_star_imports", dir,
                                   data + "/gen/star_import_keys.txt", data + "/stubs"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream fresh(r.out);
    std::istringstream committed(std::string(embedded_file("star_imports.txt").value_or("")));
    std::string want, got;
    // Reads one committed line for each fresh line and compares them by position. One inserted row
    // therefore makes the rows after it differ too; the first mismatch is the one to look at.
    while (std::getline(fresh, want)) {
        std::getline(committed, got);
        EXPECT_EQ(got, want) << "regenerate data/star_imports.txt (see tools/gen_star_imports.cpp)";
    }
    // The loop ends with the fresh output, so surplus rows at the end of the committed table are
    // found only by this further read, which reports the first of them.
    EXPECT_FALSE(std::getline(committed, got)) << "extra row: " << got;
}

} // namespace
} // namespace vexorin
