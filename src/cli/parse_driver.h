// The parse phase's driver: every file read, decoded and parsed into its tree, and the
// parse-phase checkers run over it, their findings kept for phase 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pycheckers/messages/failures.h"
#include "pycheckers/walk/file_check.h"

namespace vexorin {

struct FileItem;

// Trees this deep or deeper are put to the syntax oracle before phase 2.
inline constexpr std::uint32_t MAX_TREE_DEPTH = 350;

// The greatest depth of a tree, its module node counting 1.
std::uint32_t tree_depth(const Tree& tree);

// The file parsed.  The bytes it was parsed from are kept only when its tree is too
// deep for phase 2 as it is: the syntax oracle judges them before phase 2.
struct ParseAccepted {
    ParsedFile file;
    std::optional<std::string> oracle_source;
};
// The parser rejected the file: the syntax oracle judges the bytes it was given.
struct ParseRejected {
    std::string source;
};
// The file could not be read, decoded or parsed.
using ParseMessage = FileFailure;
// The file needed more memory than could be had: what was built for it is gone, and
// nothing else was touched (a file's parse builds only its own values).
struct ParseOutOfMemory {
    std::string path; // absolute, as a parsed file's
};
using ParseOutcome = std::variant<ParseAccepted, ParseRejected, ParseMessage, ParseOutOfMemory>;

// The package flag and the name the module is built under.
struct ModuleIdentity {
    std::string name;
    bool is_package = false;
};
ModuleIdentity module_identity(std::string_view item_name, std::string_view path);

// The path a file is read from: "x.pyi" becomes "x.py" when that file exists.
std::string source_path_of(std::string_view item_path);

ParseOutcome parse_and_scan_file(const FileItem& item, const ParsePhaseFlags& flags);

} // namespace vexorin
