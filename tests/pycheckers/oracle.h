// Running CPython 3.12 as the oracle of a differential test.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/python.h"

namespace vexorin::testing {

// The lines that a script prints, with `input` on its standard input and `env` added
// to its environment; the script must succeed.
inline std::vector<std::string> python_output_lines(const std::string& script,
                                                    const std::string& input = {},
                                                    const std::vector<std::string>& env = {}) {
    auto r = run_command({python312(), "-c", script}, input, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace vexorin::testing
