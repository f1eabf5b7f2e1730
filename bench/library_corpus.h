// The benchmarks' corpus: the sources of CPython's standard library, from
// $VEXORIN_BENCH_LIB or the library folder of the interpreter that
// tools/find-python312 finds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vexorin::bench {

struct LibraryFile {
    std::string path;
    std::string text;
};

inline std::string library_dir() {
    if (const char* d = std::getenv("VEXORIN_BENCH_LIB"))
        return d;
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::string cmd = (root / "tools" / "find-python312").string() + " 2>/dev/null";
    std::string python;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p))
            python += buf;
        pclose(p);
    }
    while (!python.empty() && (python.back() == '\n' || python.back() == '\r'))
        python.pop_back();
    if (python.empty())
        return {};
    std::filesystem::path bin(python); // <prefix>/bin/python3.12
    return (bin.parent_path().parent_path() / "lib" / "python3.12").string();
}

// Every .py file of the library, sorted by path (empty when none is found).
inline const std::vector<LibraryFile>& library_files() {
    static const std::vector<LibraryFile> files = [] {
        std::vector<LibraryFile> out;
        std::string dir = library_dir();
        if (dir.empty() || !std::filesystem::is_directory(dir))
            return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().extension() != ".py")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out.push_back({e.path().string(), s.str()});
        }
        std::sort(out.begin(), out.end(),
                  [](const LibraryFile& a, const LibraryFile& b) { return a.path < b.path; });
        return out;
    }();
    return files;
}

} // namespace vexorin::bench
