/*
 * Builds the message texts for module loads that fail, and works out dotted module names: the name
 * and package flag a source file is built under, and the absolute name an import refers to. No
 * state is kept between calls; relative_import_base alone looks at the file system, to see what
 * lies beside the importing file. It relies on dotted_prefix, which cuts trailing components
 * without reporting that it ran out of them, so the import's depth is checked separately.
 */
#include "pyinfer/graph/loader.h"

#include <algorithm>

#include <sys/stat.h>

namespace vexorin {
namespace {

// Existence of any kind, asked of the file system directly: the relative-import
// test must see what is there now, not what a cache saw.
bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string_view first_component(std::string_view name) {
    return name.substr(0, name.find('.'));
}

} // namespace

namespace load_text {

std::string no_source_file(std::string_view path) {
    return "Unable to build an AST for " + std::string(path) + ".";
}

std::string unreadable(std::string_view path, std::string_view os_error) {
    return "Unable to load file " + std::string(path) + ":\n" + std::string(os_error);
}

std::string parse_failed(std::string_view message, std::string_view name, std::uint32_t line) {
    return "Parsing Python code failed:\n" + std::string(message) + " (" + std::string(name) +
           ", line " + std::to_string(line) + ")";
}

std::string import_failed(std::string_view name, std::string_view finder_error) {
    return "Failed to import module " + std::string(name) + " with error:\n" +
           std::string(finder_error) + ".";
}

std::string no_snapshot(std::string_view name) {
    return "Loading " + std::string(name) + " failed with:\nsnapshot unavailable";
}

std::string compiled_only(std::string_view name) {
    return "Unable to load compiled module " + std::string(name) + ".";
}

std::string no_file_for_module(std::string_view name) {
    return "Can't find a file for module " + std::string(name) + ".";
}

} // namespace load_text

LoadOutcome source_error_outcome(const SourceError& error, std::string_view abs_path,
                                 std::string_view name) {
    if (error.kind == SourceError::Kind::Undecodable)
        return LoadFailed{"Wrong or no encoding specified for " + std::string(abs_path) + "."};
    return LoadSyntaxFailed{"Python 3 encoding specification error or unknown encoding:\n" +
                                error.message,
                            std::string(abs_path), std::string(name)};
}

// A name ending in ".__init__" loses that suffix and counts as a package, so "a.b.__init__" gives
// "a.b" and true. Otherwise the name is kept and the file's stem decides the flag.
BuildName build_name_for(std::string_view name, std::string_view abs_path) {
    constexpr std::string_view kInit = ".__init__";
    if (name.ends_with(kInit))
        return {std::string(name.substr(0, name.size() - kInit.size())), true};
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // base.
    std::string_view base = abs_path.substr(abs_path.rfind('/') + 1);
    std::string_view stem = base.substr(0, base.rfind('.'));
    return {std::string(name), stem == "__init__"};
}

// Drops up to count trailing components: "a.b.c" with 2 gives "a", and with 5 also "a", because
// the loop stops when no dot is left. The result is a view into text.
std::string_view dotted_prefix(std::string_view text, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        auto dot = text.rfind('.');
        if (dot == std::string_view::npos)
            break;
        text = text.substr(0, dot);
    }
    return text;
}

std::optional<std::string> relative_import_base(const ImportingModule& from, std::string_view name,
                                                std::optional<std::uint32_t> level) {
    if (!level)
        return std::string(name);
    std::string_view package;
    std::uint32_t remaining = 0;
    if (*level == 0) {
        package = from.package ? from.name : dotted_prefix(from.name, 1);
    } else if (from.package) {
        package = dotted_prefix(from.name, *level - 1);
        // A package's own name already stands for level 1, so one component fewer is dropped.
        // Level 0 was taken by the branch above, which keeps this subtraction from wrapping.
        remaining = *level - 1;
    } else if (!from.path.empty() && from.path != "<?>" && [&] {
                   // A module beside sibling directories but outside any package
                   // imports them by their own names.
                   auto slash = from.path.rfind('/');
                   std::string dir(slash == std::string_view::npos ? std::string_view()
                                                                   : from.path.substr(0, slash));
                   return !path_exists(dir + "/__init__.py") &&
                          path_exists(dir + "/" + std::string(first_component(name)));
               }()) {
        remaining = *level - 1;
    } else {
        package = dotted_prefix(from.name, *level);
        remaining = *level;
    }
    // From plain module "a.b.c", level 2 needs two dots and yields "a"; level 3 finds two dots for
    // three steps and gives nullopt.
    if (remaining != 0 &&
        static_cast<std::size_t>(std::count(from.name.begin(), from.name.end(), '.')) < remaining)
        return std::nullopt;
    if (package.empty())
        return std::string(name);
    std::string out(package);
    // An empty name, as in `from . import x`, yields the package alone, without a trailing dot.
    if (!name.empty()) {
        out += '.';
        out += name;
    }
    return out;
}

} // namespace vexorin
