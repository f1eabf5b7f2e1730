/*
 * Joins strings in two passes: the first adds up a size for one allocation, the second appends the
 * parts.
 */
#include "platform/text.h"

namespace vexorin {

std::string join(std::span<const std::string> parts, std::string_view sep) {
    std::size_t size = 0;
    for (const std::string& p : parts)
        size += p.size() + sep.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

} // namespace vexorin
