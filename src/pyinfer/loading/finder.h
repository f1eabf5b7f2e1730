// Module finding: where the module of a dotted name comes from (a built-in module,
// an extension file, a source or byte-code file, a package, a namespace package, a
// frozen module), answered without a live interpreter.  Every fact about the
// interpreter comes from the probe; every question to the file system is a yes/no
// test on a path text, memoised for the life of the engine.  The finder only
// locates: loading what it found is the loader's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "pyinfer/base/state/found_module.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/pyenv.h"

namespace vexorin {

using PathTestCache = std::unordered_map<std::string, bool>;

// What the finder reads and fills: views of the engine's fields.
struct ModuleFinder {
    const PythonEnv* probe;
    const std::unordered_set<std::string>* builtin; // the probe's builtin names
    const std::unordered_set<std::string>* stdlib;  // the probe's stdlib top names
    const std::vector<std::string>* search_path;
    BorrowCell<PathTestCache>* is_file_cache;
    BorrowCell<PathTestCache>* is_dir_cache;
};

// A finder that owns its inputs and caches (for tools and tests without an engine).
struct OwnedModuleFinder {
    explicit OwnedModuleFinder(PythonEnv env, std::vector<std::string> path);
    OwnedModuleFinder(const OwnedModuleFinder&) = delete;
    OwnedModuleFinder& operator=(const OwnedModuleFinder&) = delete;

    PythonEnv probe;
    std::unordered_set<std::string> builtin;
    std::unordered_set<std::string> stdlib;
    std::vector<std::string> search_path;
    BorrowCell<PathTestCache> is_file_cache{"is_file_cache"};
    BorrowCell<PathTestCache> is_dir_cache{"is_dir_cache"};

    ModuleFinder view();
};

// The dotted name split at ".".
std::vector<std::string> split_dotted_name(std::string_view name);

// The finder's answer with the special names ("os.path", "xml" through "_xmlplus")
// applied and packages and byte-code files turned into their source files.
FindResult module_file_search(const ModuleFinder& f, std::span<const std::string> parts);

// The plain search over the search path, part by part.
FindResult find_on_search_path(const ModuleFinder& f, std::span<const std::string> parts);

// The dotted name of module name parts ("a", "b" give "a.b").
std::string join_parts(std::span<const std::string> parts);

// module_file_search gives a module, whatever its kind.
bool module_is_findable(const ModuleFinder& f, std::span<const std::string> parts);
// The same for the dotted name of the first `count` parts.
bool module_is_findable(const ModuleFinder& f, std::span<const std::string> parts,
                        std::size_t count);

// The source file that belongs to a path: "m.pyi" gives "m.py" when that exists,
// an existing file of another extension gives itself, "script" gives "script.py"
// before "script".
std::optional<std::string> source_file_for_path(const ModuleFinder& f, std::string_view path);

// The run's absolute form of a path (the empty path stays empty).
std::string absolute_module_path(std::string_view path);

bool path_is_file_cached(const ModuleFinder& f, const std::string& path);
bool path_is_dir_cached(const ModuleFinder& f, const std::string& path);

// The existing directories among the search-path entries joined with the parts.
std::vector<std::string> join_search_path(const ModuleFinder& f,
                                          std::span<const std::string> processed);

// `name` alone after an empty entry, else the entry without trailing "/", "/", name.
std::string join_path(std::string_view entry, std::string_view name);

} // namespace vexorin
