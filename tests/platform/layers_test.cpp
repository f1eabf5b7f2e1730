// The layers of src/ stack as platform < pyast < pyinfer < pycheckers < cli: a file
// includes only headers of its own layer and of lower ones.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/python.h"

namespace vexorin::testing {
namespace {

constexpr std::string_view kLayers[] = {"platform", "pyast", "pyinfer", "pycheckers", "cli"};

int layer_rank(std::string_view dir) {
    auto it = std::find(std::begin(kLayers), std::end(kLayers), dir);
    return it == std::end(kLayers) ? -1 : static_cast<int>(it - std::begin(kLayers));
}

// The included path of a `#include "..."` line, or empty.
std::string quoted_include(const std::string& line) {
    auto p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, 1, "#") != 0)
        return {};
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line.compare(p, 7, "include") != 0)
        return {};
    auto open = line.find('"', p + 7);
    auto close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// "file: include" for every include of a higher layer under `src_root`, sorted.
std::vector<std::string> layer_violations(const std::filesystem::path& src_root) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src_root)) {
        if (!entry.is_regular_file())
            continue;
        auto rel = entry.path().lexically_relative(src_root);
        int own = layer_rank(rel.begin()->string());
        if (own < 0)
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::string inc = quoted_include(line);
            int target = layer_rank(inc.substr(0, inc.find('/')));
            if (inc.find('/') != std::string::npos && target > own)
                out.push_back(rel.generic_string() + ": " + inc);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LayerIncludes, SourceTreeIncludesNoHigherLayer) {
    EXPECT_EQ(layer_violations(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

// Every checker unit lives in the folder of its family; a file dropped at the top of
// the checker layer has no family to be found by.
TEST(LayerIncludes, CheckerUnitsLiveInFamilyFolders) {
    std::vector<std::string> loose;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(source_dir()) / "src" / "pycheckers"))
        if (entry.is_regular_file())
            loose.push_back(entry.path().filename().string());
    EXPECT_EQ(loose, std::vector<std::string>{});
}

TEST(LayerIncludes, PlantedIncludesOfHigherLayersAreFound) {
    std::filesystem::path root = make_temp_dir();
    std::filesystem::create_directories(root / "pyinfer" / "graph");
    std::filesystem::create_directories(root / "platform");
    std::filesystem::create_directories(root / "cli");
    write_file((root / "pyinfer" / "graph" / "x.cpp").string(),
               "#include \"pyinfer/graph/x.h\"\n#include \"pyast/tree.h\"\n"
               "  #  include \"cli/run.h\"\n");
    write_file((root / "platform" / "y.h").string(), "#include \"pyast/tree.h\"\n");
    write_file((root / "cli" / "z.cpp").string(), "#include \"platform/env.h\"\n");
    EXPECT_EQ(layer_violations(root), (std::vector<std::string>{"platform/y.h: pyast/tree.h",
                                                                "pyinfer/graph/x.cpp: cli/run.h"}));
}

} // namespace
} // namespace vexorin::testing
