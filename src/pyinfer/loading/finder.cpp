/*
 * Locates the module of a dotted name from probe data and yes/no file tests. module_file_search
 * settles the special names and hands the parts to find_on_search_path, which calls find_part for
 * one part at a time and narrows the directories for the next part by what it found. The answer
 * then goes back through module_file_search, where packages and byte-code files are turned into
 * source paths. Path tests share two caches that keep their first answer, so a file created or
 * removed later goes unnoticed. A failed search is a text inside FindResult.
 */
#include "pyinfer/loading/finder.h"

#include <array>
#include <cstdio>

#include <sys/stat.h>

#include "platform/paths.h"

namespace vexorin {
namespace {

// stat follows symbolic links, so a link to a regular file counts as a file. A failing stat, as
// for an absent path, answers false.
bool stat_mode_is(const std::string& path, mode_t type) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The read borrow ends with the inner block, so it does not overlap the write borrow that stores
// the answer. Negative answers are stored as well.
bool cached_test(BorrowCell<PathTestCache>& cache, const std::string& path, mode_t type) {
    {
        auto table = cache.read();
        if (auto it = table->find(path); it != table->end())
            return it->second;
    }
    bool answer = stat_mode_is(path, type);
    cache.write()->emplace(path, answer);
    return answer;
}

// The first 4096 bytes of dir/__init__.py make its package extend itself over every
// search-path entry ("pkgutil" with "extend_path", or the pkg_resources form).
bool init_declares_namespace(const std::string& dir) {
    std::string path = dir + "/__init__.py";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string head(4096, '\0');
    // Cut to the bytes really read, so a short or empty file leaves no zero padding to search.
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    auto has = [&](std::string_view s) { return head.find(s) != std::string::npos; };
    // The two words of a pair may stand anywhere in the head, in either order, even in a comment
    // of that file.
    return (has("pkgutil") && has("extend_path")) ||
           (has("pkg_resources") && has("declare_namespace(__name__)"));
}

// Whether `path`, cut back to its first `base` bytes and given `suffix`, is a file:
// the entry's candidate paths are built in turn in one buffer.
bool is_file_with_suffix(const ModuleFinder& f, std::string& path, std::size_t base,
                         std::string_view suffix) {
    path.resize(base);
    path += suffix;
    return path_is_file_cached(f, path);
}

// One part looked up in the entries.
std::optional<FoundModule> find_in_entries(const ModuleFinder& f,
                                           std::span<const std::string> entries,
                                           const std::string& name) {
    static constexpr std::array<std::string_view, 3> kInitSuffixes{"/__init__.py", "/__init__.pyi",
                                                                   "/__init__.pyc"};
    // Room for the longest suffix of the usual kinds (".cpython-312-x86_64-linux-gnu.so").
    constexpr std::size_t kSuffixRoom = 40;
    std::string path;
    // The entry outranks the kind: with entries /a and /b, /a/m.pyc is taken before
    // /b/m/__init__.py. Within one entry the order is package, extension file, .py, .pyc.
    for (const std::string& entry : entries) {
        // The stem stays apart from the buffer because a package answers with its directory, while
        // the file kinds answer with the suffixed path.
        std::string j = join_path(entry, name);
        path.reserve(j.size() + kSuffixRoom);
        path = j;
        for (std::string_view s : kInitSuffixes)
            if (is_file_with_suffix(f, path, j.size(), s))
                return FoundModule{std::move(j), ModuleFileKind::PackageDir, {}};
        for (const std::string& s : f.probe->ext_suffixes)
            if (is_file_with_suffix(f, path, j.size(), s))
                return FoundModule{std::move(path), ModuleFileKind::CExtension, {}};
        if (is_file_with_suffix(f, path, j.size(), ".py"))
            return FoundModule{std::move(path), ModuleFileKind::Source, {}};
        if (is_file_with_suffix(f, path, j.size(), ".pyc"))
            return FoundModule{std::move(path), ModuleFileKind::Compiled, {}};
    }
    return std::nullopt;
}

// Tries built-in names, then files in the entries, then frozen modules, and last plain
// directories. Namespace directories come last so that a bare directory in an early entry does not
// hide a real module in a later one. A null `search` stands for the engine's search path and is
// the one case where built-in names count.
std::optional<FoundModule> find_part(const ModuleFinder& f, const std::vector<std::string>* search,
                                     std::span<const std::string> processed,
                                     const std::string& name) {
    if (!search && f.builtin->contains(name))
        return FoundModule{std::nullopt, ModuleFileKind::CBuiltin, {}};
    std::span<const std::string> entries = search ? *search : *f.search_path;
    if (auto found = find_in_entries(f, entries, name))
        return found;
    // `processed` does not hold the current part yet, so a first part is its own top name. For
    // processed "importlib" and name "util" the frozen table is asked for "importlib.util".
    const std::string& top = processed.empty() ? name : processed.front();
    if (f.stdlib->contains(top)) {
        std::string dotted = join_parts(processed);
        dotted += dotted.empty() ? "" : ".";
        dotted += name;
        if (const FrozenSpec* spec = f.probe->find_frozen(dotted))
            return FoundModule{spec->filename, ModuleFileKind::Frozen, {}};
    }
    // Every matching directory is kept, not just the first, since a namespace package may be
    // spread over several entries.
    FoundModule ns{std::nullopt, ModuleFileKind::Namespace, {}};
    for (const std::string& entry : entries)
        if (std::string j = join_path(entry, name); path_is_dir_cached(f, j))
            ns.namespace_dirs.push_back(std::move(j));
    if (!ns.namespace_dirs.empty())
        return ns;
    return std::nullopt;
}

} // namespace

std::string join_parts(std::span<const std::string> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '.';
        out += parts[i];
    }
    return out;
}

// The sets are filled from the member `probe`, as `env` has been moved from by then. This relies
// on `probe` being declared ahead of them in the struct.
OwnedModuleFinder::OwnedModuleFinder(PythonEnv env, std::vector<std::string> path)
    : probe(std::move(env)), builtin(probe.builtin.begin(), probe.builtin.end()),
      stdlib(probe.stdlib.begin(), probe.stdlib.end()), search_path(std::move(path)) {}

// The view holds pointers into this object, so it must not outlive it.
ModuleFinder OwnedModuleFinder::view() {
    return {&probe, &builtin, &stdlib, &search_path, &is_file_cache, &is_dir_cache};
}

// Empty parts are kept: "a..b" gives "a", "", "b", and the empty name gives one empty part.
std::vector<std::string> split_dotted_name(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = name.find('.', start);
        parts.emplace_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// The empty entry is answered first, or it would turn into an absolute "/name". The root entry "/"
// is stripped to nothing and gets its slash back, so "/" and "m" give "/m".
std::string join_path(std::string_view entry, std::string_view name) {
    if (entry.empty())
        return std::string(name);
    while (!entry.empty() && entry.back() == '/')
        entry.remove_suffix(1);
    std::string out(entry);
    out += '/';
    out += name;
    return out;
}

bool path_is_file_cached(const ModuleFinder& f, const std::string& path) {
    return cached_test(*f.is_file_cache, path, S_IFREG);
}

bool path_is_dir_cached(const ModuleFinder& f, const std::string& path) {
    return cached_test(*f.is_dir_cache, path, S_IFDIR);
}

// Starts again from the full search path instead of the package's own directory. For entries /a
// and /b and parts "x", "y" it keeps whichever of /a/x/y and /b/x/y are directories, in path
// order.
std::vector<std::string> join_search_path(const ModuleFinder& f,
                                          std::span<const std::string> processed) {
    std::vector<std::string> dirs;
    for (const std::string& entry : *f.search_path) {
        std::string joined = entry;
        for (const std::string& part : processed)
            joined = join_path(joined, part);
        if (path_is_dir_cached(f, joined))
            dirs.push_back(std::move(joined));
    }
    return dirs;
}

// `search` carries the state between parts: unset means the engine's search path with built-ins,
// set means just those directories. An empty list still counts as set, so the next part is then
// not looked for at top level.
FindResult find_on_search_path(const ModuleFinder& f, std::span<const std::string> parts) {
    std::vector<std::string> processed;
    std::optional<std::vector<std::string>> search;
    FoundModule last;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        std::optional<FoundModule> found =
            find_part(f, search ? &*search : nullptr, processed, name);
        // The text names the whole dotted name, not the part that failed.
        if (!found)
            return "No module named " + join_parts(parts);
        processed.push_back(name);
        // The last part needs no directories, so its __init__.py is not read here. A parent that
        // is a plain file is entered like a directory: the path tests below "/lib/m.py/" fail.
        if (i + 1 < parts.size()) {
            if (found->kind == ModuleFileKind::Namespace)
                search = found->namespace_dirs;
            else if (!found->location)
                search.reset();
            else if (init_declares_namespace(*found->location))
                search = join_search_path(f, processed);
            else
                search = std::vector<std::string>{*found->location};
        }
        last = std::move(*found);
    }
    return last;
}

FindResult module_file_search(const ModuleFinder& f, std::span<const std::string> parts) {
    // "os" is an ordinary source file with no directory to search for "path", so the probe
    // supplies the file.
    if (parts.size() == 2 && parts[0] == "os" && parts[1] == "path")
        return FoundModule{f.probe->os_path_file, ModuleFileKind::Source, {}};
    FindResult result;
    // "xml.dom" is first tried as "_xmlplus.dom". When that fails the name is searched as written,
    // and an error text then names "xml.dom".
    if (!parts.empty() && parts[0] == "xml") {
        std::vector<std::string> plus(parts.begin(), parts.end());
        plus[0] = "_xmlplus";
        result = find_on_search_path(f, plus);
        if (!std::holds_alternative<FoundModule>(result))
            result = find_on_search_path(f, parts);
    } else {
        result = find_on_search_path(f, parts);
    }
    // Points into `result`, so the changes below alter the value that is returned.
    auto* found = std::get_if<FoundModule>(&result);
    if (!found)
        return result;
    switch (found->kind) {
    case ModuleFileKind::CBuiltin:
        found->location.reset();
        break;
    case ModuleFileKind::Compiled:
        if (auto source = source_file_for_path(f, *found->location)) {
            found->location = std::move(source);
            found->kind = ModuleFileKind::Source;
        }
        break;
    case ModuleFileKind::PackageDir: {
        std::optional<std::string> init;
        for (std::string_view s :
             {"/__init__.py", "/__init__.pyi", "/__init__.pyc", "/__init__.pyo"})
            if (std::string p = *found->location + std::string(s); path_is_file_cached(f, p)) {
                init = std::move(p);
                break;
            }
        // With no init file the location becomes empty while the kind still turns to Source, so a
        // Source answer must be tested for a location.
        found->location = std::move(init);
        found->kind = ModuleFileKind::Source;
        break;
    }
    default:
        break;
    }
    return result;
}

bool module_is_findable(const ModuleFinder& f, std::span<const std::string> parts) {
    return std::holds_alternative<FoundModule>(module_file_search(f, parts));
}

bool module_is_findable(const ModuleFinder& f, std::span<const std::string> parts,
                        std::size_t count) {
    // first() requires a count within the span, so a larger one is clipped and means all the
    // parts.
    return module_is_findable(f, parts.first(std::min(count, parts.size())));
}

std::string absolute_module_path(std::string_view path) {
    // The run's own absolute form, so the texts the run screens out compare equal.
    if (path.empty())
        return {};
    return absolute_path(path);
}

// "/d/m.pyi" has the base "/d/m" and tries m.py, then m.pyi. "/d/m.txt" gives itself when it is a
// file, else the same two names are tried. An extensionless path may come back as it stands, but
// after both suffixes.
std::optional<std::string> source_file_for_path(const ModuleFinder& f, std::string_view path) {
    std::string a = absolute_module_path(path);
    std::string base = a;
    bool extensionless = true;
    const auto dot = a.rfind('.');
    const auto slash = a.rfind('/');
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as starting an extension if it lies in the last component and is not its first
    // character: "/a.b/c" and "/d/.conf" have none.
    if (dot != std::string::npos && (slash == std::string::npos || slash < dot) &&
        dot != component) {
        base = a.substr(0, dot);
        std::string_view ext = std::string_view(a).substr(dot + 1);
        if (ext == "py" || ext == "pyi") {
            extensionless = false;
        } else if (!ext.empty()) {
            if (path_is_file_cached(f, a))
                return a;
            extensionless = false;
        }
    }
    // Source comes before stub, so m.py wins when both exist.
    for (std::string_view suffix : {".py", ".pyi"})
        if (std::string candidate = base + std::string(suffix); path_is_file_cached(f, candidate))
            return candidate;
    if (extensionless && path_is_file_cached(f, base))
        return base;
    return std::nullopt;
}

} // namespace vexorin
