/*
 * Looks a path up by binary search, which relies on the table being sorted by path; an empty path
 * gives nothing even if listed.
 */
#include "pyast/embedded_data.h"

#include <algorithm>

namespace vexorin {

std::optional<std::string_view> embedded_file(std::string_view path) {
    auto files = embedded_files();
    auto it = std::lower_bound(files.begin(), files.end(), path,
                               [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    if (it == files.end() || it->path != path || path.empty())
        return std::nullopt;
    return it->bytes;
}

} // namespace vexorin
