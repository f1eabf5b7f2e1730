// Note comments: comments that begin with FIXME, XXX or TODO, in any case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vexorin {

struct TokenStream;

struct FixmeNote {
    std::string text;         // from the note word to the end of the comment
    std::uint64_t column = 0; // the comment's character column + 1
    std::uint32_t line = 0;
    bool operator==(const FixmeNote&) const = default;
};

using FixmeNoteSink = std::function<void(FixmeNote)>;

// Whether `cp` matches the ASCII upper-case `letter` of a note word as Python's
// `re` matches it with IGNORECASE on str.
bool note_letter_matches(char32_t cp, char letter);

void check_fixme_comments(std::string_view text, const TokenStream& tokens,
                          const FixmeNoteSink& note_sink);

} // namespace vexorin
