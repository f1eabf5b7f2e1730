// What the parse phase keeps of one file for phase 2: its tree, the comments that hold
// pragmas and the findings of the checkers that read bytes, lines and tokens.
#pragma once

#include <string>
#include <vector>

#include "pyast/tree.h"

#include "pycheckers/messages/file_pragmas.h"
#include "pycheckers/walk/entry.h"

namespace vexorin {

struct ParsedFile {
    SharedTree tree;                     // set once parsed; empty once the file is released
    std::string comment_text;            // the texts of `comments`, which they point into
    std::vector<PragmaComment> comments; // the comments that hold a pragma
    std::string path;                    // absolute
    ParsePhaseResults findings;          // of the checkers that read bytes, lines and tokens
};

} // namespace vexorin
