// Environment variables as the program reads them: only values that are valid
// UTF-8 count, and developer switches carry unsigned decimal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexorin {

// The value of an environment variable when it is set and valid UTF-8 (the empty
// value included).
std::optional<std::string> utf8_env(const char* name);

// An unsigned developer value: an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_unsigned_switch(std::string_view text);

// The same, for values that must fit 32 bits.
std::optional<std::uint32_t> parse_unsigned_switch_u32(std::string_view text);

} // namespace vexorin
