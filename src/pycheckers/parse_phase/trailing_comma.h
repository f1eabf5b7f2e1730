// The refactoring checker's token pass, run in the parse phase beside the other token
// checkers over the one token stream each file is lexed into.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "pyast/pytok.h"

namespace vexorin {

// What the pass finds: where the `elif` keywords are, for the tree walk, and which lines end in a
// comma that makes a tuple of an assigned, returned or yielded value (trailing-comma-tuple).
struct RefactoringTokenFacts {
    // (line, character column) of each `elif` keyword and of the token after it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> elif_positions;
    std::vector<std::uint32_t> trailing_comma_lines; // in token order
    bool operator==(const RefactoringTokenFacts&) const = default;
};

// `enabled`: whether trailing-comma-tuple is on for the run; when it is not, a comment
// that enables it turns the comma test on for the rest of the file.
RefactoringTokenFacts check_trailing_comma_tuple(const TokenStream& tokens, std::string_view text,
                                                 bool enabled);

} // namespace vexorin
