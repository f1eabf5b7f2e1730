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

void check_fixme_comments(std::string_view text, const TokenStream& tokens,
                          const FixmeNoteSink& note_sink);

} // namespace vexorin
