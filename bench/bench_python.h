// What the benchmarks over CPython's library share: the interpreter and its library
// folder.  The interpreter is $VEXORIN_PYTHON, else the one tools/find-python312 finds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexorin::bench {

// The standard output of a shell command, trailing line ends removed.
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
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
    return command_output((root / "tools" / "find-python312").string());
}

// The library folder, empty when no interpreter answers.
inline std::string stdlib_dir() {
    return command_output(python() +
                          " -c \"import sysconfig;print(sysconfig.get_paths()['stdlib'])\"");
}

} // namespace vexorin::bench
