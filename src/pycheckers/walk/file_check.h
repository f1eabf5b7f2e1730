// One file's check: its pragmas become its message state, the parse phase's findings
// are replayed, its lines go to duplicate-code detection, its module is walked by the
// checkers and the suppression report closes it (or, when the walk was stopped, the
// message of a failed check).  Every message of the file passes the same
// enabled-at-line test and leaves by the one message door.  The driver hands over the
// parsed file and the engine's context, and knows none of the steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/tree.h"
#include "pycheckers/messages/file_pragmas.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/message_list.h"
#include "pycheckers/messages/pragma.h"
#include "pycheckers/parse_phase/results.h"
#include "pycheckers/walk/checkerset.h"
#include "pycheckers/walk/walker.h"

namespace vexorin {

class ModuleGraph;

// What the parse phase keeps of one file for its check: its tree, the comments that
// hold pragmas and the findings of the checkers that read bytes, lines and tokens.
struct ParsedFile {
    SharedTree tree;                     // set once parsed; empty once the file is released
    std::string comment_text;            // the texts of `comments`, which they point into
    std::vector<PragmaComment> comments; // the comments that hold a pragma
    std::string path;                    // absolute
    ParsePhaseResults findings;          // of the checkers that read bytes, lines and tokens

    // Frees what the check of the file read (its tree lives on in the engine that
    // registered it).  The path stays, untouched: the engine's table of handed-over trees
    // views it, and passes over an emptied slot, so a module imported later under another
    // name is read and parsed as usual.
    void release();
};

// What the checks of one engine share, from one file to the next.
struct CheckEnvironment {
    const RunStates& run_states;
    const CheckerGates& gates;
    std::string_view path_prefix; // taken off the paths that messages are shown under
    ModuleGraph& graph;
    CheckerSet& checkers;
    // The lines the pragmas gave message names, which place the module-length message.
    PragmaLines& pragma_lines;
    // CPython's text of an imported module's syntax error, if any.
    std::function<std::optional<std::string>(std::string_view path, std::string_view modname)>
        oracle_verdict;
    // Writes the crash report of the file at `path`; the notice that names it.
    std::string (*write_crash_report)(std::string_view path);
};

// The file to check and the engine to check it with.
struct FileContext {
    std::string_view module_name; // the file item's name, as the run was given it
    std::optional<ModId> module;  // the module phase 1 built for the file, if it did
    CheckEnvironment& env;
};

// The number of statements (and except handlers) below the module node.
std::uint64_t count_statements(const Tree& tree);

// Registers the parsed tree as the file's module, finished, when no phase of the run
// has built it.
ModId register_parsed_module(ModuleGraph& graph, std::string_view module_name,
                             const ParsedFile& parsed);

// Checks one file.  Without a module built by phase 1, the parsed tree is registered
// here (`register_parsed_module`) and walked.
FileResult check_file(const ParsedFile& parsed, const FileContext& context);

} // namespace vexorin
