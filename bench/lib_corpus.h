// The corpus of the tree benchmarks: every file of CPython's library that is UTF-8
// without carriage returns and that the parser accepts.  The interpreter is
// $VEXORIN_PYTHON, else the one tools/find-python312 finds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/build.h"
#include "pyast/utf8.h"

namespace bench {

inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string python() {
    if (const char* env = std::getenv("VEXORIN_PYTHON"))
        return env;
    auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
    return run((root / "tools" / "find-python312").string());
}

struct Corpus {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
};

inline bool utf8_without_cr(const std::string& s) {
    return s.find('\r') == std::string::npos && s.rfind("\xEF\xBB\xBF", 0) != 0 &&
           vexorin::unicode::is_valid_utf8(s);
}

inline const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        std::string lib =
            run(python() + " -c \"import sysconfig;print(sysconfig.get_paths()['stdlib'])\"");
        if (lib.empty())
            return out;
        std::vector<std::string> paths;
        for (const auto& e : std::filesystem::recursive_directory_iterator(lib))
            if (e.is_regular_file() && e.path().extension() == ".py")
                paths.push_back(e.path().string());
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            if (!utf8_without_cr(text))
                continue;
            auto built = vexorin::parse_and_build(text, {"mod", p, false});
            if (!built.tree)
                continue; // both sides measure the same accepted files
            out.bytes += text.size();
            out.paths.push_back(p);
            out.texts.push_back(std::move(text));
        }
        return out;
    }();
    return c;
}

} // namespace bench
