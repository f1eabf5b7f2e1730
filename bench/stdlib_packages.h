// The source files of one package of CPython's library, named as a run names
// them, and a probe whose search path is that library.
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

struct PackageFile {
    std::string path, name, text;
    bool package = false;
};

// Every source file of the library package, named as a run names it.
inline std::vector<PackageFile> package_files(const std::string& package) {
    std::vector<PackageFile> out;
    const std::filesystem::path lib = stdlib_dir();
    if (lib.empty())
        return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(lib / package)) {
        if (e.path().extension() != ".py")
            continue;
        std::filesystem::path rel = e.path().lexically_relative(lib);
        const bool init = rel.stem() == "__init__";
        std::string name = (init ? rel.parent_path() : rel.parent_path() / rel.stem()).string();
        std::replace(name.begin(), name.end(), '/', '.');
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back({e.path().string(), name, text.str(), init});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return out;
}

inline void set_probe() {
    const std::string probe = R"({"sys_path": [")" + stdlib_dir() +
                              R"("], "builtin": ["sys", "builtins"], "stdlib": [], )"
                              R"("ext_suffixes": [".so"]})";
    ::setenv("VEXORIN_PYENV_JSON", probe.c_str(), 1);
}

} // namespace vexorin::bench
