// Inline pragmas: "# tevlor: disable=unused-import" and friends, found in one comment
// and parsed into actions with their message names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

// Message name (id or symbol) to the line of the last pragma of the file that named it;
// only the placement of the module-length message reads it.
using PragmaLines = std::map<std::string, std::uint32_t, std::less<>>;

struct PragmaMatch {
    std::string value;         // the body, up to the first line feed, '#' or ';'
    std::size_t hash_position; // the '#' that opened the pragma comment
    std::size_t value_end;     // just past the value region
};

enum class PragmaTokenKind : std::uint8_t {
    Keyword = 0,
    MessageString = 1,
    Assign = 2,
    MessageNumber = 3
};

struct PragmaToken {
    PragmaTokenKind kind;
    std::string text;
    bool operator==(const PragmaToken&) const = default;
};

struct Pragma {
    std::vector<std::string> messages; // in the order written
    std::string_view action;           // one of the pragma keywords (static text)
    bool operator==(const Pragma&) const = default;
};

struct PragmaError {
    enum Kind : std::uint8_t { UnrecognizedOption = 0, InvalidPragma = 1 } kind;
    std::string token;
    bool operator==(const PragmaError&) const = default;
};

struct PragmaParse {
    std::vector<Pragma> pragmas; // those emitted before any error
    std::optional<PragmaError> error;
};

// Longest first: the order in which they are tried.
inline constexpr std::string_view PRAGMA_KEYWORDS[] = {
    "disable-next", "disable-all", "disable-msg", "enable-msg", "skip-file", "disable", "enable",
};

std::optional<PragmaMatch> find_pragma(std::string_view comment);
std::optional<PragmaMatch> match_pragma_marker(std::string_view comment, std::size_t hash);
std::vector<PragmaToken> tokenize_pragma(std::string_view value);
PragmaParse parse_pragma(std::string_view value);

} // namespace vexorin
