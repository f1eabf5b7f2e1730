// The CPython 3.12 library as benchmark input: the UTF-8 files without carriage
// returns that the parser accepts, read once.
#pragma once

#include <string>
#include <vector>

#include "library_corpus.h"
#include "pyast/build.h"
#include "pyast/utf8.h"

namespace vexorin::bench {

struct Corpus {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
};

inline bool utf8_without_cr(const std::string& s) {
    return s.find('\r') == std::string::npos && s.rfind("\xEF\xBB\xBF", 0) != 0 &&
           unicode::is_valid_utf8(s);
}

inline const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        for (const LibraryFile& file : library_files()) {
            const std::string& p = file.path;
            std::string text = file.text;
            if (!utf8_without_cr(text))
                continue;
            auto built = parse_and_build(text, {"mod", p, false});
            if (!built.tree)
                continue; // every benchmark measures the same accepted files
            out.bytes += text.size();
            out.paths.push_back(p);
            out.texts.push_back(std::move(text));
        }
        return out;
    }();
    return c;
}

} // namespace vexorin::bench
