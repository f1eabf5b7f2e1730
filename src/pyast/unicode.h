// Unicode character data as CPython 3.12 sees it (Unicode 15.0). Code points above
// U+10FFFF read as unassigned (Cn) with no property.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexorin::unicode {

// clang-format off
enum class Category : std::uint8_t {
    Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
    Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn,
};
// clang-format on

Category general_category(char32_t cp);
std::string_view category_name(Category c); // "Lu", "Ll", ...

bool is_printable(char32_t cp);    // str.isprintable
bool is_space(char32_t cp);        // str.isspace
bool is_white_space(char32_t cp);  // the Unicode White_Space property
bool is_alpha(char32_t cp);        // str.isalpha
bool is_alnum(char32_t cp);        // str.isalnum
bool is_numeric(char32_t cp);      // str.isnumeric
bool is_decimal(char32_t cp);      // str.isdecimal
bool is_digit(char32_t cp);        // str.isdigit
bool is_xid_start(char32_t cp);    // may start an identifier ('_' included)
bool is_xid_continue(char32_t cp); // may continue an identifier

// The code point named by `name` as "\N{...}" accepts it: names and aliases in any
// ASCII case, the computed Hangul syllable and unified ideograph names only in upper
// case (hex digits included); nothing when no character has that name.
std::optional<char32_t> lookup_name(std::string_view name);

// unicodedata.name: the character's name, empty when it has none.
std::string character_name(char32_t cp);

// Appends the UTF-8 form of `cp` (a surrogate is written in the same three-byte form).
void append_utf8(std::string& out, char32_t cp);

// One UTF-8 sequence at `pos` (which must be inside `text`).  A malformed sequence
// (overlong, surrogate, above U+10FFFF, truncated) gives valid false, len 1 and the
// lead byte as cp.
struct Utf8Char {
    char32_t cp;
    std::size_t len;
    bool valid;
};
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// The character that ends just before `end` (which must be above 0).
Utf8Char decode_utf8_before(std::string_view text, std::size_t end);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text without leading and trailing White_Space characters.
std::string_view strip_white_space(std::string_view text);
std::string_view rstrip_white_space(std::string_view text);

// NFKC normalisation of UTF-8 text (identifiers are normalised this way).
std::string nfkc(std::string_view utf8);

} // namespace vexorin::unicode
