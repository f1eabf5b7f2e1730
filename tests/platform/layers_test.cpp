// The layers of src/ stack as platform < pyast < pyinfer < pycheckers < cli: a file
// includes only headers of its own layer and of lower ones.  Inside a layer, a base
// folder (pyinfer/core, the engine's vocabulary) includes no other folder of it.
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

// Calls `f(file, include)` for every quoted include of every file under `root`, the
// file's path relative to `root`.
template <class F> void for_each_include(const std::filesystem::path& root, F f) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        auto rel = entry.path().lexically_relative(root);
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::string inc = quoted_include(line);
            if (!inc.empty())
                f(rel, inc);
        }
    }
}

// "file: include" for every include of a higher layer under `src_root`, sorted.
std::vector<std::string> layer_violations(const std::filesystem::path& src_root) {
    std::vector<std::string> out;
    for_each_include(src_root, [&](const std::filesystem::path& rel, const std::string& inc) {
        int own = layer_rank(rel.begin()->string());
        int target = layer_rank(inc.substr(0, inc.find('/')));
        if (own >= 0 && inc.find('/') != std::string::npos && target > own)
            out.push_back(rel.generic_string() + ": " + inc);
    });
    std::sort(out.begin(), out.end());
    return out;
}

// A folder that every other folder of its layer may use, and that uses none of them.
struct BaseFolder {
    std::string_view folder; // "pyinfer/core"
    std::string_view layer;  // "pyinfer"
};
constexpr BaseFolder kBaseFolders[] = {{"pyinfer/core", "pyinfer"}};

bool starts_with_folder(const std::string& path, std::string_view folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// "file: include" for every include, by a file of a base folder, of another folder of
// the same layer, sorted.
std::vector<std::string> base_folder_violations(const std::filesystem::path& src_root) {
    std::vector<std::string> out;
    for_each_include(src_root, [&](const std::filesystem::path& rel, const std::string& inc) {
        std::string file = rel.generic_string();
        for (const BaseFolder& base : kBaseFolders)
            if (starts_with_folder(file, base.folder) && starts_with_folder(inc, base.layer) &&
                !starts_with_folder(inc, base.folder))
                out.push_back(file + ": " + inc);
    });
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LayerIncludes, SourceTreeIncludesNoHigherLayer) {
    EXPECT_EQ(layer_violations(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

// The tests stack as the sources do: a layer's tests include no higher layer.
TEST(LayerIncludes, TestTreeIncludesNoHigherLayer) {
    EXPECT_EQ(layer_violations(std::filesystem::path(source_dir()) / "tests"),
              std::vector<std::string>{});
}

TEST(LayerIncludes, BaseFoldersIncludeNoOtherFolderOfTheirLayer) {
    EXPECT_EQ(base_folder_violations(std::filesystem::path(source_dir()) / "src"),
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

TEST(LayerIncludes, PlantedIncludesOutOfABaseFolderAreFound) {
    std::filesystem::path root = make_temp_dir();
    std::filesystem::create_directories(root / "pyinfer" / "core");
    std::filesystem::create_directories(root / "pyinfer" / "graph");
    write_file((root / "pyinfer" / "core" / "v.h").string(),
               "#include \"pyinfer/core/rc.h\"\n#include \"pyast/tree.h\"\n"
               "#include \"pyinfer/graph/graph.h\"\n#include \"pyinfer/corex/w.h\"\n");
    write_file((root / "pyinfer" / "graph" / "g.h").string(), "#include \"pyinfer/infer/x.h\"\n");
    EXPECT_EQ(base_folder_violations(root),
              (std::vector<std::string>{"pyinfer/core/v.h: pyinfer/corex/w.h",
                                        "pyinfer/core/v.h: pyinfer/graph/graph.h"}));
}

} // namespace
} // namespace vexorin::testing
