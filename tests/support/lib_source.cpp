/*
 * Reads a file through read_file and normalises its text for lib_source_text; a read failure there
 * throws, while invalid UTF-8 gives nullopt.
 */
#include "support/lib_source.h"

#include "pyast/unicode.h"
#include "support/python.h"

namespace vexorin::testing {

std::optional<std::string> lib_source_text(const std::string& path) {
    std::string raw = read_file(path);
    if (raw.rfind("\xEF\xBB\xBF", 0) == 0)
        raw.erase(0, 3);
    if (!unicode::is_valid_utf8(raw))
        return std::nullopt;
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            // Skips the second half of a pair, so "a\r\n\rb" becomes "a\n\nb".
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

} // namespace vexorin::testing
