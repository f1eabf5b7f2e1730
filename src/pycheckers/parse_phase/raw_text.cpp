/*
 * Skips white space by whole decoded characters, so a start on a character boundary ends on one.
 */
#include "pycheckers/parse_phase/raw_text.h"

#include "pyast/unicode.h"

namespace vexorin {

std::size_t skip_py_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        unicode::Utf8Char c = unicode::decode_utf8(text, pos);
        if (!unicode::is_space(c.cp))
            break;
        pos += c.len;
    }
    return pos;
}

} // namespace vexorin
