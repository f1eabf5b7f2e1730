// Text helpers with no knowledge of Python or of the file system.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vexorin {

// The parts in order with `sep` between each two ("" for no parts).
std::string join(std::span<const std::string> parts, std::string_view sep);

} // namespace vexorin
