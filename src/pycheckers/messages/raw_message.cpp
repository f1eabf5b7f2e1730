#include "pycheckers/messages/raw_message.h"

#include "pyast/unicode.h"
#include "pycheckers/parse_phase/raw_text.h"

namespace vexorin {

std::vector<std::string_view> line_views_keepends(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        else if (text[i] != '\r' && text[i] != '\n')
            continue;
        pieces.push_back(text.substr(begin, i + 1 - begin));
        begin = i + 1;
    }
    if (begin < text.size())
        pieces.push_back(text.substr(begin));
    return pieces;
}

SourceLines split_lines_keepends(std::string_view text) {
    std::vector<std::string_view> views = line_views_keepends(text);
    return SourceLines(views.begin(), views.end());
}

std::size_t skip_py_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        unicode::Utf8Char c = unicode::decode_utf8(text, pos);
        if (!unicode::is_space(c.cp))
            break;
        pos += c.len;
    }
    return pos;
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(text, i);
        out.push_back(c.cp);
        i += c.len;
    }
    return out;
}

std::string utf8_of(const char32_t* begin, const char32_t* end) {
    std::string out;
    for (; begin != end; ++begin)
        unicode::append_utf8(out, *begin);
    return out;
}

} // namespace vexorin
