// Texts as lists of code points and back, for the checkers that count positions in
// characters rather than bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vexorin {

// The code points of UTF-8 text; a byte that starts no valid sequence stands for
// itself.
std::u32string code_points_of(std::string_view utf8);

// The UTF-8 text of exactly these characters, in order.
std::string string_from_code_points(std::span<const char32_t> points);
inline std::string string_from_code_points(std::u32string_view points) {
    return string_from_code_points(std::span<const char32_t>(points.data(), points.size()));
}

} // namespace vexorin
