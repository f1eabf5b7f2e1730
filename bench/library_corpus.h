// The benchmarks' corpus: the sources of CPython's standard library, from
// $VEXORIN_BENCH_LIB or the library folder of the benchmark interpreter.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_python.h"

namespace vexorin::bench {

struct LibraryFile {
    std::string path;
    std::string text;
};

inline std::string library_dir() {
    if (const char* d = std::getenv("VEXORIN_BENCH_LIB"))
        return d;
    return stdlib_dir();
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
