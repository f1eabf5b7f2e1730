// Values of number and string literals as CPython 3.12 computes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pyast/ast.h"
#include "pyast/const_value.h"

namespace vexorin::pyast {

// The value of a number literal's text (int, float or imaginary); nothing when the
// text is not a valid literal.
std::optional<ConstValue> number_value(std::string_view text);

// Decodes one string or bytes literal (prefix and quotes included) into `part`'s
// value, flags and prefix length. On failure: false, a message and the offset of the
// fault within `text`.
bool decode_string_literal(std::string_view text, StrPart& part, std::string& error,
                           std::uint32_t& error_offset);

// Decodes the literal text of an f-string element (escapes unless raw, doubled braces).
bool decode_fstring_middle(std::string_view text, bool raw, std::string& out, std::string& error,
                           std::uint32_t& error_offset);

// A str value from decoded text whose surrogates are encoded as 3-byte sequences.
ConstValue str_value(std::string wtf8);

// An identifier as CPython stores it (NFKC-normalised).
std::string normalize_identifier(std::string_view raw);

} // namespace vexorin::pyast
