// The parse phase: every file read, decoded and parsed into its tree, with the
// results of the checkers that work on bytes, lines and tokens kept for phase 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parsed_file.h"

namespace vexorin {

struct FileItem;

// Which of the token and line checkers run; fixed for the run.
struct ParsePhaseFlags {
    bool unicode_enabled = false;
    bool format_gate = false;
    bool fixme_enabled = false;
    bool refactoring_gate = false;
    bool trailing_comma_gate = false;
    bool duplicates_enabled = false;
    bool string_checks_enabled = false;
};

struct ParseRejected {};
struct ParseMessage {
    std::string text;
    std::string_view msgid; // "F0010" or "E0001"
    std::int64_t line = 1;
    std::int64_t column = 0;
};
using ParseOutcome = std::variant<ParsedFile, ParseRejected, ParseMessage>;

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
