// Python's str.lower() and str.isupper() over UTF-8 text, with CPython 3.12's own
// case data: the full lower-case mapping (one character may become several) and the
// final form of a capital sigma that ends a word.
#pragma once

#include <string>
#include <string_view>

namespace vexorin {

// Bytes that are not valid UTF-8 are copied unchanged.
std::string python_str_lower(std::string_view utf8);
// At least one cased character, and no lower-case or title-case one.
bool python_str_isupper(std::string_view utf8);

} // namespace vexorin
