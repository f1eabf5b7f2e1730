/*
 * Turns system bytes into text and rewrites paths purely as text, asking the system only for the
 * current directory and for existence. Relative paths are joined to a directory captured on first
 * use, so a later change of directory does not alter what they resolve to.
 */
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vexorin {

namespace {

// Length of the valid UTF-8 sequence at s[i], or the length of the maximal
// invalid prefix (at least 1) negated.
int utf8_sequence(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms. The narrowed second-byte ranges below rule out
    // the other overlong forms, surrogates and values above U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        if (i + k >= s.size())
            return -k;
        auto c = static_cast<unsigned char>(s[i + k]);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The bad byte is left out of the count, so it is examined afresh: E2 82 41 gives -2, then
        // "A" is kept.
        if (c < l || c > h)
            return -k;
    }
    return len;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        int n = utf8_sequence(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

std::string current_dir_now() {
    std::string buf(PATH_MAX, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE means only that the buffer was too small, so it doubles and tries again; other
        // errors give up.
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

const std::string& captured_current_dir() {
    static const std::string cwd = current_dir_now();
    return cwd;
}

std::string normalize_path(std::string_view p) {
    if (p.empty())
        return ".";
    std::string prefix;
    // Exactly two leading slashes are kept, as POSIX lets them have a meaning of their own; "///a"
    // becomes "/a".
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
            // A ".." cancels the piece before it, is dropped at the root, and piles up in a
            // relative path: "/a/../../b" gives "/b", while "a/../../b" gives "../b".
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

std::string strip_prefix_once(std::string_view text, std::string_view prefix) {
    std::string out(text);
    if (auto at = out.find(prefix); !prefix.empty() && at != std::string::npos)
        out.erase(at, prefix.size());
    return out;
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
