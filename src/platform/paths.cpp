#include "platform/paths.h"

#include <climits>
#include <vector>

#include <unistd.h>

namespace vexorin {

std::string current_dir_now() {
    std::string buf(PATH_MAX, '\0');
    if (!::getcwd(buf.data(), buf.size()))
        return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

const std::string& captured_current_dir() {
    static const std::string cwd = current_dir_now();
    return cwd;
}

std::string normalize_path(std::string_view p) {
    if (p.empty())
        return ".";
    std::string prefix;
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/' && (p.size() == 2 || p[2] != '/'))
        prefix = "//";
    else if (!p.empty() && p[0] == '/')
        prefix = "/";
    const bool absolute = !prefix.empty();
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= p.size()) {
        auto pos = p.find('/', start);
        if (pos == std::string_view::npos)
            pos = p.size();
        std::string_view piece = p.substr(start, pos - start);
        start = pos + 1;
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(piece);
            continue;
        }
        kept.push_back(piece);
    }
    std::string out = prefix;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i)
            out += '/';
        out += kept[i];
    }
    return out.empty() ? "." : out;
}

std::string absolute_path(std::string_view p) {
    if (!p.empty() && p[0] == '/')
        return normalize_path(p);
    std::string joined = captured_current_dir();
    joined += '/';
    joined += p;
    return normalize_path(joined);
}

} // namespace vexorin
