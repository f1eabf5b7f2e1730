// Decimal text of a non-negative integer given in binary, in time well below
// quadratic, so that a literal of a million hexadecimal digits converts in a
// fraction of a second.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vexorin {

// `limbs`: the value in base 2^32, least significant limb first (zero limbs at
// the top are allowed).  Gives the digits without leading zeros ("0" for zero).
std::string binary_to_decimal_text(std::span<const std::uint32_t> limbs);

} // namespace vexorin
