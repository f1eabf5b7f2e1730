// Bytes as the CPython children receive them in their JSON requests.
#pragma once

#include <string>
#include <string_view>

namespace vexorin {

// `bytes` as a JSON string, ASCII only, that the child turns back into the same bytes
// with .encode("utf-8", "surrogateescape"): a byte that is not part of valid UTF-8 is
// the escape of its surrogate (\udcXX), the form in which Python holds the names of
// files that are not UTF-8, so that open() on such a name opens the very file.
std::string json_bytes_string(std::string_view bytes);

} // namespace vexorin
