/*
 * Sorts the recorded imports of a module into future, standard, third party, first party and
 * local, then reports imports that come too late and imports split from others of the same
 * package. The entry point drains the records from the shared state, files each one into lists
 * while checking its order against what was filed before, and only then walks the finished lists
 * for grouping. A category comes from the shape of the name, fixed names, or a look at the disk
 * under the working directory, and is remembered in the state by package text. The remaining
 * functions word the messages from the syntax tree.
 */
#include "pycheckers/imports/order.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

namespace fs = std::filesystem;

// A fixed union of standard-library top-level names across Python versions, not
// the running interpreter's list: the order check must not depend on the machine.
constexpr std::string_view KNOWN_STDLIB_NAMES[] = {
    "_ast",
    "_dummy_thread",
    "_thread",
    "abc",
    "aifc",
    "annotationlib",
    "antigravity",
    "argparse",
    "array",
    "ast",
    "asynchat",
    "asyncio",
    "asyncore",
    "atexit",
    "audioop",
    "base64",
    "bdb",
    "binascii",
    "binhex",
    "bisect",
    "builtins",
    "bz2",
    "cProfile",
    "calendar",
    "cgi",
    "cgitb",
    "chunk",
    "cmath",
    "cmd",
    "code",
    "codecs",
    "codeop",
    "collections",
    "colorsys",
    "compileall",
    "compression",
    "concurrent",
    "configparser",
    "contextlib",
    "contextvars",
    "copy",
    "copyreg",
    "crypt",
    "csv",
    "ctypes",
    "curses",
    "dataclasses",
    "datetime",
    "dbm",
    "decimal",
    "difflib",
    "dis",
    "distutils",
    "doctest",
    "dummy_threading",
    "email",
    "encodings",
    "ensurepip",
    "enum",
    "errno",
    "faulthandler",
    "fcntl",
    "filecmp",
    "fileinput",
    "fnmatch",
    "formatter",
    "fpectl",
    "fractions",
    "ftplib",
    "functools",
    "gc",
    "genericpath",
    "getopt",
    "getpass",
    "gettext",
    "glob",
    "graphlib",
    "grp",
    "gzip",
    "hashlib",
    "heapq",
    "hmac",
    "html",
    "http",
    "idlelib",
    "imaplib",
    "imghdr",
    "imp",
    "importlib",
    "inspect",
    "io",
    "ipaddress",
    "itertools",
    "json",
    "keyword",
    "lib2to3",
    "linecache",
    "locale",
    "logging",
    "lzma",
    "macpath",
    "mailbox",
    "mailcap",
    "marshal",
    "math",
    "mimetypes",
    "mmap",
    "modulefinder",
    "msilib",
    "msvcrt",
    "multiprocessing",
    "netrc",
    "nis",
    "nntplib",
    "nt",
    "ntpath",
    "nturl2path",
    "numbers",
    "opcode",
    "operator",
    "optparse",
    "os",
    "ossaudiodev",
    "parser",
    "pathlib",
    "pdb",
    "pickle",
    "pickletools",
    "pipes",
    "pkgutil",
    "platform",
    "plistlib",
    "poplib",
    "posix",
    "posixpath",
    "pprint",
    "profile",
    "pstats",
    "pty",
    "pwd",
    "py_compile",
    "pyclbr",
    "pydoc",
    "pydoc_data",
    "pyexpat",
    "queue",
    "quopri",
    "random",
    "re",
    "readline",
    "reprlib",
    "resource",
    "rlcompleter",
    "runpy",
    "sched",
    "secrets",
    "select",
    "selectors",
    "shelve",
    "shlex",
    "shutil",
    "signal",
    "site",
    "smtpd",
    "smtplib",
    "sndhdr",
    "socket",
    "socketserver",
    "spwd",
    "sqlite3",
    "sre",
    "sre_compile",
    "sre_constants",
    "sre_parse",
    "ssl",
    "stat",
    "statistics",
    "string",
    "stringprep",
    "struct",
    "subprocess",
    "sunau",
    "symbol",
    "symtable",
    "sys",
    "sysconfig",
    "syslog",
    "tabnanny",
    "tarfile",
    "telnetlib",
    "tempfile",
    "termios",
    "test",
    "textwrap",
    "this",
    "threading",
    "time",
    "timeit",
    "tkinter",
    "token",
    "tokenize",
    "tomllib",
    "trace",
    "traceback",
    "tracemalloc",
    "tty",
    "turtle",
    "turtledemo",
    "types",
    "typing",
    "unicodedata",
    "unittest",
    "urllib",
    "uu",
    "uuid",
    "venv",
    "warnings",
    "wave",
    "weakref",
    "webbrowser",
    "winreg",
    "winsound",
    "wsgiref",
    "xdrlib",
    "xml",
    "xmlrpc",
    "xx",
    "xxlimited",
    "xxlimited_35",
    "xxsubtype",
    "zipapp",
    "zipfile",
    "zipimport",
    "zlib",
    "zoneinfo",
};

// Pins the size of the table, so an entry lost or added by accident stops the build; change the
// number together with the table.
static_assert(std::size(KNOWN_STDLIB_NAMES) == 235);

// Exact, case-sensitive linear search, so the table's order carries no meaning.
bool is_known_stdlib_name(std::string_view text) {
    return std::find(std::begin(KNOWN_STDLIB_NAMES), std::end(KNOWN_STDLIB_NAMES), text) !=
           std::end(KNOWN_STDLIB_NAMES);
}

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// directory.
bool path_is_directory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Looks for the package below one root as a source file, an extension module, a regular package or
// a plain directory, in that order, and stops at the first hit.
bool first_party_probe(std::string_view package, const fs::path& root,
                       const std::vector<std::string>& ext_suffixes) {
    const bool root_named_so = root.filename() == fs::path(package);
    fs::path module = root / fs::path(package);
    // A root may itself be the package. For package "src" and root cwd/src without a src/src
    // directory, the candidates below become cwd/src.py, cwd/src/__init__.py and cwd/src itself.
    if (!path_is_directory(module) && root_named_so)
        module = root;
    const bool root_is_module =
        root_named_so && path_is_directory(root) && path_exists_case_sensitive(root);
    if (path_exists_case_sensitive(fs::path(module).replace_extension("py")))
        return true;
    // The suffix is appended to the whole path text rather than swapped in as an extension.
    for (const std::string& suffix : ext_suffixes)
        if (path_exists_case_sensitive(fs::path(module.native() + suffix)))
            return true;
    if (path_exists_case_sensitive(module / "__init__.py"))
        return true;
    // A directory without __init__.py still counts. Both tests are needed: the first would accept
    // a differently cased name on a case-insensitive file system, the second would accept a plain
    // file.
    if (path_is_directory(module) && path_exists_case_sensitive(module))
        return true;
    return root_is_module;
}

// The order of the tests decides: a name in the standard table never reaches the disk, so a local
// directory called "types" does not turn that import into first party.
ImportCategory compute_category(const ModuleGraph& graph, std::string_view package) {
    if (!package.empty() && package.front() == '.')
        return ImportCategory::Local;
    if (package == "__future__")
        return ImportCategory::Future;
    if (is_known_stdlib_name(package))
        return ImportCategory::Stdlib;
    // Settled before the disk is probed, so a local directory of this name cannot make it first
    // party.
    if (package == "enchant")
        return ImportCategory::ThirdParty;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // Without a working directory there is nothing to probe, and the result is the same as for a
    // package not found.
    if (ec)
        return ImportCategory::ThirdParty;
    if (first_party_probe(package, cwd / "src", extension_suffixes(graph)) ||
        first_party_probe(package, cwd, extension_suffixes(graph)))
        return ImportCategory::FirstParty;
    return ImportCategory::ThirdParty;
}

// ".a.b" gives ".a", "." gives "."; "a.b" gives "a".
std::string package_text(std::string_view name) {
    if (!name.empty() && name.front() == '.') {
        std::string_view rest = name.substr(1);
        // Only one leading dot is taken off, so "..a.b" leaves ".a.b", whose first dot is at
        // position 0, and the result is just ".".
        return "." + std::string(rest.substr(0, rest.find('.')));
    }
    return std::string(name.substr(0, name.find('.')));
}

// Without a dot, find gives npos and substr keeps the whole text: "os.path" gives "os", "os" stays
// "os", and a leading dot gives an empty string.
std::string head_of(std::string_view text) {
    return std::string(text.substr(0, text.find('.')));
}

// Anything whose direct parent is not the module counts as nested, so an import inside a top-level
// if or try does too, as does a statement without a parent.
bool nested_statement(const ModuleGraph& graph, GNode stmt) {
    std::optional<GNode> parent = node_parent(graph, stmt);
    return !parent || !node_is_module(graph, *parent);
}

// One exclusive entry is enough for true, whatever the others are; an empty list gives false.
bool any_exclusive(const ModuleGraph& graph, const std::vector<PackageImport>& list, GNode stmt) {
    return std::any_of(list.begin(), list.end(), [&](const PackageImport& e) {
        return are_exclusive_branches(graph, e.first, stmt);
    });
}

// Looks at the direct parent only; a version test further out does not count.
bool version_test_parent(const ModuleGraph& graph, GNode stmt) {
    std::optional<GNode> parent = node_parent(graph, stmt);
    return parent && node_is_if(graph, *parent) && is_python_version_check(graph, *parent);
}

void report_wrong_order(CheckerCtx& ctx, GNode stmt, std::string what, std::string hint) {
    report(ctx, msg::wrong_import_order, stmt, Where::Stored, {what, hint});
}

std::string quoted_kind(std::string_view kind, const ModuleGraph& graph, const PackageImport& e) {
    return std::string(kind) + " import \"" + import_statement_text(graph, e) + "\"";
}

// Lists in record order that the two passes of the hook build.
struct OrderLists {
    // The first three take every record, nested ones included, and feed the grouping check;
    // external mixes third and first party in record order. The kept lists hold only unnested
    // imports whose line has the order message enabled, and are what later imports are measured
    // against.
    std::vector<PackageImport> std_list, external, local;
    std::vector<PackageImport> third_kept, first_kept, local_kept;
};

// An import with the order message disabled on its line is left out of the kept list, so it cannot
// make later imports look late; the suppression is noted as used instead.
void file_not_ignored(CheckerCtx& ctx, std::vector<PackageImport>& kept, bool enabled,
                      const PackageImport& entry, std::uint32_t line) {
    if (enabled)
        kept.push_back(entry);
    else
        ctx.callbacks.note_ignored(msg::wrong_import_order, line);
}

// Files one record and compares it with the kept lists, which at this point hold only earlier
// records; calling this out of record order would change the reports.
void order_one(ImportsState& state, CheckerCtx& ctx, OrderLists& l, const ImportRecord& record) {
    const ModuleGraph& graph = ctx.graph;
    PackageImport entry{record.statement, package_text(record.import_name)};
    const bool nested = nested_statement(graph, record.statement);
    const std::uint32_t line = node_lineno(graph, record.statement);
    const bool enabled = ctx.callbacks.enabled_at_line(msg::wrong_import_order, line);
    switch (import_category(state, graph, entry.second)) {
    case ImportCategory::Future:
    case ImportCategory::Stdlib: {
        // Filed before any return below, so the grouping check sees this import even when the
        // order check lets it pass.
        l.std_list.push_back(entry);
        // Picks the first non-empty list, and only that one is tested for exclusive branches.
        // After "import requests", a later "import os" finds third_kept filled and is reported
        // with requests in the hint. If all are empty this points to the empty local_kept and
        // nothing is reported.
        const std::vector<PackageImport>* wrong = !l.third_kept.empty()   ? &l.third_kept
                                                  : !l.first_kept.empty() ? &l.first_kept
                                                                          : &l.local_kept;
        if (any_exclusive(graph, *wrong, record.statement))
            return;
        if (!wrong->empty() && !nested)
            report_wrong_order(ctx, record.statement, quoted_kind("standard", graph, entry),
                               import_order_hint(graph, l.third_kept, l.first_kept, l.local_kept));
        return;
    }
    case ImportCategory::ThirdParty:
        l.external.push_back(entry);
        if (nested)
            return;
        // Kept even if it is itself reported below, so a later standard import is still measured
        // against it.
        file_not_ignored(ctx, l.third_kept, enabled, entry, line);
        // The third party list is passed empty to the hint, because only the groups that belong
        // after this import are to be named.
        if (!l.first_kept.empty() || !l.local_kept.empty())
            report_wrong_order(ctx, record.statement, quoted_kind("third party", graph, entry),
                               import_order_hint(graph, {}, l.first_kept, l.local_kept));
        return;
    case ImportCategory::FirstParty:
        l.external.push_back(entry);
        if (nested)
            return;
        file_not_ignored(ctx, l.first_kept, enabled, entry, line);
        if (!l.local_kept.empty())
            report_wrong_order(ctx, record.statement, quoted_kind("first party", graph, entry),
                               import_order_hint(graph, {}, {}, l.local_kept));
        return;
    // Local imports come last in the order, so none can be late; they are only filed for the
    // records that follow.
    case ImportCategory::Local:
        l.local.push_back(entry);
        if (!nested)
            file_not_ignored(ctx, l.local_kept, enabled, entry, line);
        return;
    }
}

// Walks standard, external and local as one sequence and reports a package that returns after a
// different one. For requests, numpy, requests the third entry finds current at numpy and requests
// already met, so it is reported; two adjacent requests are not.
void check_grouping(CheckerCtx& ctx, const OrderLists& l) {
    const ModuleGraph& graph = ctx.graph;
    // Optional rather than an empty string, since the empty string is the top used for relative
    // imports.
    std::optional<std::string> current;
    std::unordered_set<std::string> met_import, met_from;
    for (const std::vector<PackageImport>* list : {&l.std_list, &l.external, &l.local}) {
        for (const PackageImport& e : *list) {
            // All relative imports share the empty top, so switching between ".a" and ".b" never
            // counts as leaving a group.
            std::string top = e.second.starts_with('.') ? std::string() : head_of(e.second);
            // The two statement forms are tracked apart: "from os import path" is not reported
            // because of an earlier "import os", only because of an earlier "from os".
            auto& met = node_kind(graph, e.first) == NodeKind::ImportFrom ? met_from : met_import;
            if (current && *current != top && met.contains(top) &&
                !under_type_checking_test(ctx.graph, ctx.cache, e.first) &&
                !version_test_parent(graph, e.first))
                report(ctx, msg::ungrouped_imports, e.first, Where::Stored, {top});
            // Moves on even for entries that were reported or excused, while the met set below
            // takes only entries whose line has the message enabled.
            current = top;
            if (ctx.callbacks.enabled_at_line(msg::ungrouped_imports, node_lineno(graph, e.first)))
                met.insert(top);
        }
    }
}

} // namespace

// Compares the last component with the names listed in its parent directory, since on a
// case-insensitive file system status alone would find Foo.py for foo.py. The spelling of the
// parent directories is not checked.
bool path_exists_case_sensitive(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec)
        return false;
    // With no parent or no file name there is no listing to compare with, so the status result
    // stands.
    if (!path.has_parent_path() || !path.has_filename())
        return true;
    fs::directory_iterator it(path.parent_path(), ec);
    if (ec)
        return false;
    const fs::path want = path.filename();
    for (const fs::directory_entry& entry : it) {
        if (entry.path().filename() == want)
            return true;
    }
    return false;
}

// Each package text is worked out once per state; later calls reuse the answer without touching
// the disk, even if files have changed since.
ImportCategory import_category(ImportsState& state, const ModuleGraph& graph,
                               std::string_view package) {
    const std::string key(package);
    if (auto it = state.category_memo.find(key); it != state.category_memo.end())
        return it->second;
    ImportCategory c = compute_category(graph, package);
    state.category_memo.emplace(key, c);
    return c;
}

std::string import_statement_text(const ModuleGraph& graph, const PackageImport& entry) {
    const Tree& tree = module_tree(graph, entry.first.m);
    const Node& node = tree.node(entry.first.n);
    if (node.kind == NodeKind::Import) {
        const auto& names = node.as<nodes::Import>().names;
        std::string first = names.empty() ? std::string() : atom_text(tree, names.front().name);
        // One statement can import several packages. For "import os.path, sys" the entry "os"
        // gives "os.path", while "sys" does not match the head of the first name and gives "sys".
        return head_of(first) == entry.second ? first : entry.second;
    }
    if (node.kind == NodeKind::ImportFrom) {
        const auto& from = node.as<nodes::ImportFrom>();
        std::string first =
            from.names.empty() ? std::string() : atom_text(tree, from.names.front().name);
        // Only the first imported name is shown: "from a.b import c, d" gives "a.b.c".
        return atom_text(tree, from.modname) + "." + first;
    }
    return entry.second;
}

// Takes a half-open range, so the caller can pass slices of a list; an empty range gives an empty
// string.
std::string join_import_texts(const ModuleGraph& graph, const PackageImport* begin,
                              const PackageImport* end) {
    std::string out;
    for (const PackageImport* e = begin; e != end; ++e) {
        if (e != begin)
            out += ", ";
        out += "\"" + import_statement_text(graph, *e) + "\"";
    }
    return out;
}

// Up to six entries are listed in full. From seven on, the first and last three are shown around
// "(...)", so the two slices never overlap and at least one entry is left out. An empty list gives
// an empty string, which the hint relies on to skip the group.
std::string import_group_text(const ModuleGraph& graph, const std::vector<PackageImport>& list,
                              std::string_view label) {
    if (list.empty())
        return {};
    const PackageImport* b = list.data();
    const PackageImport* e = b + list.size();
    std::string names = list.size() < 7 ? join_import_texts(graph, b, e)
                                        : join_import_texts(graph, b, b + 3) + " (...) " +
                                              join_import_texts(graph, e - 3, e);
    return std::string(label) + " import" + (list.size() == 1 ? "" : "s") + " " + names;
}

std::string import_order_hint(const ModuleGraph& graph, const std::vector<PackageImport>& third,
                              const std::vector<PackageImport>& first,
                              const std::vector<PackageImport>& local) {
    const std::string t = import_group_text(graph, third, "third party");
    const std::string f = import_group_text(graph, first, "first party");
    const std::string l = import_group_text(graph, local, "local");
    // The separators depend on which groups are present: all three give "T, F, and L", third with
    // local gives "T and L", and first with local gives "F and L", its "and " coming from s3.
    std::string s1, s2, s3;
    if (!t.empty())
        s1 = !f.empty() && !l.empty() ? ", " : (!f.empty() || !l.empty()) ? " and " : "";
    if (!f.empty())
        s2 = !t.empty() && !l.empty() ? ", " : " ";
    if (!f.empty() && !l.empty())
        s3 = "and ";
    return t + s1 + f + s2 + s3 + l;
}

void check_import_order(ImportsState& state, CheckerCtx& ctx) {
    // The records are taken out of the state and the moved-from vector is cleared, so the next run
    // starts empty; the category memo stays.
    std::vector<ImportRecord> records = std::move(state.import_records);
    state.import_records.clear();
    OrderLists lists;
    for (const ImportRecord& record : records)
        order_one(state, ctx, lists, record);
    // Must follow the whole loop, because it needs the complete lists.
    check_grouping(ctx, lists);
    state.first_non_import.reset();
}

} // namespace vexorin
