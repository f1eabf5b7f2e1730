// Module loading and import: building a module from a file whose path is known,
// reaching the module of an absolute dotted name the way an import statement
// would, and turning an import node's relative name into an absolute one.  Every
// failure is a value with its exact text; nothing is printed here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pyinfer/base/state/load_outcome.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;
struct SourceError;
struct Tree;
using SharedTree = std::shared_ptr<const Tree>;

// The failure texts.
namespace load_text {
std::string no_source_file(std::string_view path);
std::string unreadable(std::string_view path, std::string_view os_error);
std::string parse_failed(std::string_view message, std::string_view name, std::uint32_t line);
std::string import_failed(std::string_view name, std::string_view finder_error);
std::string no_snapshot(std::string_view name);
std::string compiled_only(std::string_view name);
std::string no_file_for_module(std::string_view name);
} // namespace load_text

// A decoding failure as a load answer: undecodable bytes fail plainly, an unusable
// or non-text declaration is a syntax failure quoting the decoder's text.
LoadOutcome source_error_outcome(const SourceError& error, std::string_view abs_path,
                                 std::string_view name);

// The name a file is built under and whether it is a package: "pkg.__init__" is
// the package "pkg", and so is any module whose file is "__init__" + extension.
struct BuildName {
    std::string name;
    bool package = false;
};
BuildName build_name_for(std::string_view name, std::string_view abs_path);

// The trees of the run's files as the parse phase built them, by absolute path:
// phase 1 copies one instead of reading and parsing its file again, but only when
// it was built under the very name, path and package flag the loader would use
// (the parse phase decoded the same bytes with the same decoder).  The view
// borrows the trees and their paths; they must outlive it and stay unchanged.
class ParsedTrees {
  public:
    struct Entry {
        std::string_view path; // absolute
        // The parse phase's slot, read at each find: a released file's slot is empty.
        const SharedTree* tree = nullptr;
    };
    explicit ParsedTrees(std::vector<Entry> entries);
    // The tree built from `abs_path` as the module `built`, if the parse phase has it.
    SharedTree find(std::string_view abs_path, const BuildName& built) const;

  private:
    std::vector<Entry> entries_; // sorted by path
};

// The text without its last `count` dotted components, keeping at least the first
// ("a.b.c" less 1 is "a.b", "a" less 1 is "a").
std::string_view dotted_prefix(std::string_view text, std::uint32_t count);

// What a relative import needs of the importing module.
struct ImportingModule {
    std::string_view name;
    std::string_view path; // its file, "<?>" or empty
    bool package = false;
};

// The absolute name of `name` imported at `level` from `from`; none when the level
// climbs above the top-level package.  No level leaves the name as it is.
std::optional<std::string> relative_import_base(const ImportingModule& from, std::string_view name,
                                                std::optional<std::uint32_t> level);

// Builds (or finds built) the module of a file: phase 1 passes `source` true, the
// importer false (a path with no source file then fails).
LoadOutcome load_module_by_name(ModuleGraph& graph, std::string_view path, std::string_view name,
                                bool source);

// The module of an absolute dotted name as an import statement reaches it.  With
// `use_cache` false the name index is not consulted (a module importing its own
// name).
LoadOutcome import_module_by_name(ModuleGraph& graph, std::string_view name, bool use_cache);

// The module an `Import` or `ImportFrom` node (m, n) names: `name` when given,
// else the from-import's module name.  An implicit relative attempt that does not
// load falls back to the name as written.
LoadOutcome resolve_import_target(ModuleGraph& graph, ModId m, NodeId n,
                                  std::optional<std::string_view> name);

// Whether the dotted name of the first `count` parts can be found on the engine's
// search path, without loading it.
bool module_is_findable(ModuleGraph& graph, std::span<const std::string> parts, std::size_t count);

// What the interpreter probe says of a top-level module name: built into the
// interpreter, or a part of its standard library.
bool is_builtin_module_name(const ModuleGraph& graph, const std::string& top);
bool is_stdlib_module_name(const ModuleGraph& graph, const std::string& top);
// The probe's file suffixes of extension modules, in its order.
const std::vector<std::string>& extension_suffixes(const ModuleGraph& graph);

// Whether a load reached a file the run screened out: the engine's stop byte, which
// silences every message until the per-file check lowers it.
bool messages_suppressed(const ModuleGraph& graph);
// Lowers the stop byte: the messages of the next step are heard again.
void lower_message_suppression(ModuleGraph& graph);

// A one-node module with no file ("<?>"), registered and indexed.
ModId new_empty_module(ModuleGraph& graph, std::string_view name);

} // namespace vexorin
