// What the parse phase keeps of one file for phase 2: its tree, its text, the comments
// that hold pragmas and the findings of the checkers that read bytes, lines and tokens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pyast/tree.h"

#include "pycheckers/messages/file_pragmas.h"
#include "pycheckers/walk/entry.h"

namespace vexorin {

struct ParsedFile {
    SharedTree tree; // set once parsed; empty once the file is released
    // The decoded text: kept only when duplicate-code detection reads it (see `similarity`).
    std::string text;
    std::string comment_text;            // the texts of `comments`, which they point into
    std::vector<PragmaComment> comments; // the comments that hold a pragma
    std::string path;                    // absolute
    ParsePhaseResults findings;          // of the checkers that read bytes, lines and tokens
    // Duplicate-code detection splits the text into lines when it checks the file. Its
    // text is the file's with the line breaks as written: `text` itself unless `own`
    // holds another (a file with "\r" line breaks; empty when it does not decode).
    struct SimilarityText {
        std::optional<std::string> own;
    };
    std::optional<SimilarityText> similarity; // only when the checker is on
    // The file's bytes, kept only when its tree is too deep for phase 2 as it is: the
    // syntax oracle judges them before phase 2.
    std::optional<std::string> oracle_source;
};

} // namespace vexorin
