/*
 * Turns command-line paths into the list of modules to lint. expand_files() passes each argument
 * to expand_argument(), which applies the ignore rules, works out a dotted name and, for a
 * directory, walks it with collect_module_files(). The results meet in one ordered map keyed by
 * normalised path, so a file reached twice is listed once, at the place where it was first found.
 * Ignored files stay in the map as marked entries and are dropped only when the final list is
 * made.
 */
#include "cli/discover.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <tsl/ordered_map.h>

#include "platform/paths.h"
#include "pyast/regex.h"
#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Follows symbolic links, unlike is_symlink() below; a path that cannot be examined counts as no
// directory.
bool is_directory(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symlink(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> real_path(const std::string& p) {
    // With a null buffer realpath() allocates the result, so it is copied and then freed here. It
    // fails for a path that does not exist.
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r)
        return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

std::string real_path_or_self(const std::string& p) {
    return real_path(p).value_or(p);
}

std::string_view base_name(std::string_view p) {
    auto slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The text without the extension of its base name; a leading dot is no extension.
std::string_view cut_extension(std::string_view p) {
    auto slash = p.rfind('/');
    std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = p.rfind('.');
    // In "pkg.d/mod" the last dot lies before the base name, and in "a/.x" it is its first
    // character; both texts come back whole.
    if (dot != std::string_view::npos && dot > base)
        return p.substr(0, dot);
    return p;
}

// The path without its last component: "/a" -> "/", "a" -> "", "/" and "" -> none.
std::optional<std::string> parent_path(std::string_view p) {
    // Trailing slashes go first, so that "/a/b/" gives "/a" and not "/a/b".
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    if (p.empty() || p == "/")
        return std::nullopt;
    auto slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    std::string_view parent = p.substr(0, slash);
    // Doubled separators go too: "a//b" is cut to "a/" and then to "a".
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    if (parent.empty())
        return std::string("/");
    return std::string(parent);
}

// A slash at the end of `dir` is not doubled. An empty `dir` gives "/name", which is no longer
// relative.
std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// Gives at least one piece, even for empty text, so callers may use back() on the result.
// Neighbouring separators give empty pieces: "a//b" split at '/' is "a", "", "b".
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto pos = text.find(sep, start);
        // At the last piece `pos` is npos; the count is then larger than what remains, and
        // substr() stops at the end.
        out.emplace_back(text.substr(start, pos - start));
        if (pos == std::string_view::npos)
            break;
        start = pos + 1;
    }
    return out;
}

std::string join_parts(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// The first directory up from the argument that holds no "__init__.py".
std::string discover_package_root(const std::string& arg) {
    // With an "__init__.py" in both /p/pkg and /p/pkg/sub, the argument /p/pkg/sub/mod.py starts
    // at /p/pkg/sub and climbs to /p.
    std::string d = real_path_or_self(arg);
    if (!is_directory(d)) {
        if (auto parent = parent_path(d))
            d = *parent;
    }
    while (true) {
        if (!path_exists(d + "/__init__.py"))
            return d;
        auto parent = parent_path(d);
        // Reached when the climb has no parent left and still finds an "__init__.py"; the working
        // directory then serves as the root.
        if (!parent || *parent == d) {
            std::string cwd = current_dir_now();
            return cwd.empty() ? d : cwd;
        }
        d = *parent;
    }
}

// The ignore rules with their patterns compiled once.
class IgnoreMatcher {
  public:
    explicit IgnoreMatcher(const IgnoreSettings& settings) : names_(settings.ignore_names) {
        for (const auto& p : settings.ignore_patterns)
            base_patterns_.emplace_back(p);
        for (const auto& p : settings.ignore_path_patterns)
            path_patterns_.emplace_back(p);
    }

    bool operator()(std::string_view path) const {
        std::string n = normalize_path(path);
        std::string base;
        // "." has no base name of its own, so the name rules see the last component of the working
        // directory. The path patterns are still matched against ".".
        if (n == ".") {
            std::string cwd = current_dir_now();
            auto slash = cwd.rfind('/');
            base = slash == std::string::npos ? cwd : cwd.substr(slash + 1);
        } else {
            base = std::string(base_name(n));
        }
        for (const auto& name : names_)
            if (base == name)
                return true;
        for (const auto& re : base_patterns_)
            if (re.search(base))
                return true;
        for (const auto& re : path_patterns_)
            if (re.search(n))
                return true;
        return false;
    }

  private:
    std::vector<std::string> names_;
    std::vector<Regex> base_patterns_, path_patterns_;
};

struct DiscoveredFile {
    std::string name, path, arg_module_name;
    // Set for a path named on the command line. It survives when a later walk finds the file
    // again, and it exempts the file from the suffix test in expand_files().
    bool is_argument = false;
    bool is_ignored = false;
};

// Insertion-ordered; re-inserting a key replaces the entry where it stands.
using DiscoveryMap = tsl::ordered_map<std::string, DiscoveredFile>;

void put(DiscoveryMap& map, DiscoveredFile entry) {
    // The key is copied out first because the entry itself is moved in the call below.
    std::string key = entry.path;
    map.insert_or_assign(std::move(key), std::move(entry));
}

DiscoveredFile ignored_entry(std::string path) {
    DiscoveredFile e;
    e.path = std::move(path);
    e.is_ignored = true;
    return e;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The files a package walk collects.
bool has_module_suffix(std::string_view name) {
    for (const char* ext : {".py", ".pyi", ".so", ".pyd", ".pyw"})
        if (ends_with(name, ext))
            return true;
    return false;
}

// Adds one argument to the map: first the file itself, or the "__init__.py" of a directory, then
// the modules found by walking when the argument is a directory. Earlier arguments have already
// filled the map, so each insertion must respect what is there.
void expand_argument(const std::string& arg, const IgnoreSettings& settings,
                     const IgnoreMatcher& is_ignored, DiscoveryMap& map) {
    // Tested before the file is looked up, so an ignored argument that does not exist gives no
    // message.
    if (is_ignored(arg)) {
        put(map, ignored_entry(arg));
        return;
    }
    // The working directory comes first, so a name that is valid from there wins over one counted
    // from the package root.
    const std::string roots[2] = {".", discover_package_root(arg)};
    if (struct stat st; ::stat(arg.c_str(), &st) != 0) {
        // Dropped, as a module name that is no path would be; but a mistyped path
        // must not pass unnoticed.
        std::fprintf(stderr, "vexorin: %s: %s; nothing to lint there\n", arg.c_str(),
                     std::strerror(errno));
        return;
    }

    std::string module_name;
    // No root gives a name when the argument is itself the root. With /w as the working directory,
    // /x/lib without an "__init__.py" takes the fallback and is called "lib".
    if (auto parts = module_parts_from_file(arg, roots, package_parts_have_init))
        module_name = join_parts(*parts, '.');
    else
        module_name = std::string(cut_extension(base_name(arg)));
    // The fallback name is empty for an argument such as "/x/lib/", whose base name is empty; the
    // argument text then stands in.
    const std::string arg_module = module_name.empty() ? arg : module_name;

    const bool directory = is_directory(arg);
    const std::string file_path = normalize_path(directory ? join(arg, "__init__.py") : arg);
    // A directory without "__init__.py" gets no entry of its own, and the walk below then asks for
    // no "__init__.py" further down either.
    const bool is_namespace = directory && !path_exists(file_path);

    if (!is_namespace) {
        if (auto it = map.find(file_path); it != map.end()) {
            // Already found through an earlier argument: its names stay and only the mark is
            // added. The map's iterator gives write access through value() alone.
            it.value().is_argument = true;
        } else {
            put(map, DiscoveredFile{module_name, file_path, arg_module, true, false});
        }
    }

    auto pieces = split(module_name.empty() ? arg : module_name, '.');
    // Naming "pkg/__init__.py" itself gives the name "pkg.__init__", so this is false and only
    // that one file is taken. The argument "pkg" has the same file path but goes on to the walk.
    bool has_init = pieces.back() != "__init__" && base_name(file_path) == "__init__.py";
    if (!has_init && !is_namespace && !directory)
        return;

    auto slash = file_path.rfind('/');
    std::string walk_dir = slash == std::string::npos ? "." : file_path.substr(0, slash);
    std::vector<std::string> collected;
    collect_module_files(walk_dir, settings.ignore_names, is_namespace, collected);

    // The test must agree with the walk: in a namespace directory a folder without "__init__.py"
    // still counts as a package, or its files would get no name here.
    PackagePredicate predicate = package_parts_have_init;
    if (is_namespace)
        predicate = [](std::string_view, const std::vector<std::string>&) { return true; };
    for (const auto& path : collected) {
        std::string n = normalize_path(path);
        if (n == file_path)
            continue;
        if (is_ignored(n)) {
            put(map, ignored_entry(n));
            continue;
        }
        auto parts = module_parts_from_file(n, roots, predicate);
        if (!parts)
            continue;
        // put() replaces the whole entry, so the mark of an earlier argument is read first and
        // carried over. The names are those of the latest walk.
        bool was_argument = false;
        if (auto it = map.find(n); it != map.end())
            was_argument = it->second.is_argument;
        put(map, DiscoveredFile{join_parts(*parts, '.'), n, arg_module, was_argument, false});
    }
}

} // namespace

IgnoreSettings default_ignore_settings() {
    // Ignores the base name "CVS" and base names that begin with ".#", such as ".#mod.py".
    return IgnoreSettings{{"CVS"}, {"^\\.#"}, {}};
}

bool is_ignored_path(const IgnoreSettings& settings, std::string_view path) {
    // Compiles the patterns on each call; expand_files() builds one matcher for its whole run
    // instead.
    return IgnoreMatcher(settings)(path);
}

// For the parts {a, b} it looks in root/a and then root/a/b. The root itself is not tested, and an
// empty list passes, which is what lets a top-level module through.
bool package_parts_have_init(std::string_view root, const std::vector<std::string>& parts) {
    std::string d(root);
    for (const auto& part : parts) {
        d += '/';
        d += part;
        bool found = false;
        for (const char* ext : {"py", "pyw", "pyi", "pyc", "pyo"}) {
            if (path_exists(d + "/__init__." + ext)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// No value means that the file is not under the root; an empty list means that it is the root.
// With the root "/w", the file "/w/pkg/mod.py" gives {pkg, mod}.
std::optional<std::vector<std::string>> relative_module_parts(std::string_view root,
                                                              std::string_view file) {
    if (file != root) {
        std::string_view trimmed = root;
        while (!trimmed.empty() && trimmed.back() == '/')
            trimmed.remove_suffix(1);
        std::string prefix(trimmed);
        // The slash keeps the root "/w" from matching "/work/a.py".
        prefix += '/';
        if (file.substr(0, prefix.size()) != prefix)
            return std::nullopt;
    }
    std::string_view cut = cut_extension(file);
    // The cut text can be shorter than the root: when both are "/x/lib.d" it is "/x/lib", and
    // substr() would throw for a start past the end.
    std::string_view rest = cut.size() > root.size() ? cut.substr(root.size()) : std::string_view();
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    std::vector<std::string> parts;
    for (auto& piece : split(rest, '/'))
        if (!piece.empty())
            parts.push_back(std::move(piece));
    return parts;
}

std::optional<std::vector<std::string>> module_parts_from_file(std::string_view file,
                                                               const std::string (&search_roots)[2],
                                                               const PackagePredicate& is_package) {
    // Tried in this order, the roots as given before their resolved forms; the first one that
    // gives a name and passes the package test wins.
    const std::string candidates[4] = {search_roots[0], search_roots[1],
                                       real_path_or_self(search_roots[0]),
                                       real_path_or_self(search_roots[1])};
    const std::string file_text(file);
    const std::string file_abs = absolute_path(file);
    for (const auto& c : candidates) {
        if (c.empty())
            continue;
        std::string r = normalize_path(c);
        auto parts = relative_module_parts(r, file_abs);
        // The path as written is tried first; the resolved path then covers a file that reaches
        // the root only through a symbolic link.
        if (!parts)
            parts = relative_module_parts(r, real_path_or_self(file_text));
        if (!parts || parts->empty())
            continue;
        // The last part is the module, so only the parts before it have to be packages.
        std::vector<std::string> package(parts->begin(), parts->end() - 1);
        if (is_package(c, package))
            return parts;
    }
    return std::nullopt;
}

// Appends the module files of `dir`, then those of its subdirectories, in the order readdir()
// gives them; nothing is sorted. Without `list_all` the walk ends at a directory that has no
// "__init__" file, and what lies below it is not visited.
void collect_module_files(const std::string& dir, const std::vector<std::string>& excluded,
                          bool list_all, std::vector<std::string>& out) {
    auto is_excluded = [&](std::string_view name) {
        for (const auto& e : excluded)
            if (name == e)
                return true;
        return false;
    };
    // Compares the whole text of `dir`, so "CVS" matches but "src/CVS" does not. A match drops
    // only the files directly inside; subdirectories are still walked.
    const bool skip_own_files = is_excluded(dir);
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) {
        std::fprintf(stderr, "vexorin: cannot list the directory %s: %s; its files are skipped\n",
                     dir.c_str(), std::strerror(errno));
        return;
    }
    // A directory that can be listed but not searched names files that cannot be
    // opened or even told apart from subdirectories.
    const int search_error = ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, bool>> subdirs; // name, entry is a symbolic link
    std::vector<std::string> undecodable;              // names that are not UTF-8
    while (dirent* entry = ::readdir(handle)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Set aside, not reported at once, because the messages are wanted only if the walk turns
        // out to use this directory.
        if (!unicode::is_valid_utf8(name)) {
            undecodable.emplace_back(name);
            continue;
        }
        std::string full = join(dir, name);
        // A link to a directory also lands in `subdirs`, so it is never taken for a file.
        if (is_directory(full))
            subdirs.emplace_back(std::string(name), is_symlink(full));
        else
            files.emplace_back(name);
    }
    ::closedir(handle);
    // Runs before the search for "__init__" files, so excluding "__init__.py" by name can make a
    // directory count as no package.
    std::erase_if(files, [&](const std::string& f) { return is_excluded(f); });
    std::erase_if(subdirs, [&](const auto& d) { return is_excluded(d.first); });

    if (!list_all) {
        bool has_init = false;
        for (const auto& f : files)
            has_init = has_init || f == "__init__.py" || f == "__init__.pyi";
        if (!has_init)
            return;
    }
    // Comes after the package test, so a directory the walk would have passed over gives no
    // message.
    if (search_error != 0) {
        std::fprintf(stderr, "vexorin: cannot search the directory %s: %s; its files are skipped\n",
                     dir.c_str(), std::strerror(search_error));
        return;
    }
    // Only where the walk would have looked at them: a module or a subdirectory.
    for (const auto& name : undecodable)
        if (is_directory(join(dir, name)) || (!skip_own_files && has_module_suffix(name)))
            std::fprintf(stderr, "vexorin: skipped %s: its name is not valid UTF-8\n",
                         join(dir, name).c_str());
    if (!skip_own_files) {
        for (const auto& f : files)
            if (has_module_suffix(f))
                out.push_back(join(dir, f));
    }
    // Linked directories are not entered, which keeps a link to a parent from sending the walk
    // round in circles.
    for (const auto& [name, symlink] : subdirs)
        if (!symlink)
            collect_module_files(join(dir, name), excluded, list_all, out);
}

std::vector<FileItem> expand_files(const std::vector<std::string>& args,
                                   const IgnoreSettings& settings) {
    DiscoveryMap map;
    const IgnoreMatcher is_ignored(settings);
    for (const auto& arg : args)
        expand_argument(arg, settings, is_ignored, map);
    std::vector<FileItem> items;
    for (const auto& [path, e] : map) {
        if (e.is_ignored)
            continue;
        // The walk also collects .so, .pyd and .pyw files. They are dropped here unless they were
        // named on the command line.
        if (!e.is_argument && !ends_with(e.path, ".py") && !ends_with(e.path, ".pyi"))
            continue;
        items.push_back(FileItem{e.name, e.path, e.arg_module_name, e.is_argument});
    }
    return items;
}

std::string file_item_json_line(const FileItem& item) {
    nlohmann::ordered_json j;
    j["name"] = item.name;
    j["path"] = item.path;
    // The replace handler puts U+FFFD for bytes that are not UTF-8; the default handler would
    // throw, and a path argument can hold such bytes.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace vexorin
