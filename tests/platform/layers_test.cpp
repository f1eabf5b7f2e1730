// The layers of src/ stack as platform < pyast < pyinfer < pycheckers < cli: a file
// includes only headers of its own layer and of lower ones.  Inside a layer, a base
// folder (pyinfer/core, the engine's vocabulary) includes no other folder of it, the
// engine's folders stack from its records up to the inference cycle, and the checker
// layer's families include neither each other nor the walk above them.
// The developer dumps are a leaf: only the driver's dump entry includes them.
// The checkers reach the engine's record through the engine's functions only.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

// Calls `f(file, number, line)` for every line of every file under `root`, the file's
// path relative to `root`, lines numbered from 1.
template <class F> void for_each_line(const std::filesystem::path& root, F f) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        auto rel = entry.path().lexically_relative(root);
        std::ifstream in(entry.path());
        std::size_t number = 0;
        for (std::string line; std::getline(in, line);)
            f(rel, ++number, line);
    }
}

// Calls `f(file, include)` for every quoted include of every file under `root`, the
// file's path relative to `root`.
template <class F> void for_each_include(const std::filesystem::path& root, F f) {
    for_each_line(root,
                  [&](const std::filesystem::path& rel, std::size_t, const std::string& line) {
                      std::string inc = quoted_include(line);
                      if (!inc.empty())
                          f(rel, inc);
                  });
}

// "file: include" for every include under `root` that `breaks(file, include)` finds,
// the file's path relative to `root`, sorted.
template <class Rule>
std::vector<std::string> includes_breaking(const std::filesystem::path& root, Rule breaks) {
    std::vector<std::string> out;
    for_each_include(root, [&](const std::filesystem::path& rel, const std::string& inc) {
        std::string file = rel.generic_string();
        if (breaks(file, inc))
            out.push_back(file + ": " + inc);
    });
    std::sort(out.begin(), out.end());
    return out;
}

// Writes `file` under `root` holding the one include line of `include`.
void plant_include(const std::filesystem::path& root, std::string_view file,
                   std::string_view include) {
    std::filesystem::path path = root / file;
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), "#include \"" + std::string(include) + "\"\n");
}

// Every include of a higher layer under `src_root`.
std::vector<std::string> layer_violations(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        int own = layer_rank(file.substr(0, file.find('/')));
        int target = layer_rank(inc.substr(0, inc.find('/')));
        return own >= 0 && inc.find('/') != std::string::npos && target > own;
    });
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

// Every include, by a file of a base folder, of another folder of the same layer.
std::vector<std::string> base_folder_violations(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        return std::any_of(
            std::begin(kBaseFolders), std::end(kBaseFolders), [&](const BaseFolder& base) {
                return starts_with_folder(file, base.folder) &&
                       starts_with_folder(inc, base.layer) && !starts_with_folder(inc, base.folder);
            });
    });
}

// ---- The developer dumps ------------------------------------------------------------
// dump/ sits on top of the engine: the engine and the checkers print nothing of it,
// and the driver reaches it through its dump entry alone.

constexpr std::string_view kDumpFolder = "pyinfer/dump";
constexpr std::string_view kDumpEntry = "cli/entry.cpp";

// An include of dump/ by a file outside it, but for the dump entry.
std::vector<std::string> dump_includes_outside_dump(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        return starts_with_folder(inc, kDumpFolder) && !starts_with_folder(file, kDumpFolder) &&
               file != kDumpEntry;
    });
}

// ---- The engine's folders ---------------------------------------------------------
// The engine stacks as: the leaves (core, the snapshots, the interpreter probe at the
// top of the layer) < base (values, contexts, names, slots, tree helpers) < the
// records (base/state: the engine record and every subsystem's record) < the
// inference cycle (names, attributes and calls, operators, library answers,
// transforms and loading call one another, so those folders form one component) <
// the dumps.  No file includes a folder above its own, with one exception: an
// implementation file of base may use the records.  Nothing of base or of the
// records includes the cycle: what infers lives in the cycle's folders.

struct EngineFolder {
    std::string_view folder; // below "pyinfer/"; "" for the files at the top of it
    int rank;
};
constexpr int kRecordsRank = 2;
constexpr EngineFolder kEngineFolders[] = {
    {"", 0},           {"core", 0},       {"snapshot", 0}, {"base", 1},
    {"base/state", 2}, {"infer", 3},      {"getattr", 3},  {"protocols", 3},
    {"brains", 3},     {"transforms", 3}, {"loading", 3},  {"dump", 4},
};

// The engine folder of a path under src/ ("pyinfer/base/state/graph.h" ->
// "base/state", "pyinfer/pyenv.h" -> ""), or none for a path outside the layer.
std::optional<std::string_view> engine_folder(std::string_view path) {
    constexpr std::string_view kEngine = "pyinfer/";
    if (!path.starts_with(kEngine))
        return std::nullopt;
    path.remove_prefix(kEngine.size());
    auto slash = path.find('/');
    if (slash == std::string_view::npos)
        return std::string_view();
    auto inner = path.find('/', slash + 1);
    if (path.substr(0, slash) == "base" && inner != std::string_view::npos)
        return path.substr(0, inner);
    return path.substr(0, slash);
}

// The rank of an engine folder; -1 for a folder the order does not place.
int engine_rank(std::string_view folder) {
    for (const EngineFolder& f : kEngineFolders)
        if (f.folder == folder)
            return f.rank;
    return -1;
}

// An engine file's include of a higher engine folder, or of a folder, or by a file of
// a folder, that the order does not place.
std::vector<std::string> engine_order_violations(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        auto from = engine_folder(file), to = engine_folder(inc);
        if (!from || !to)
            return false;
        int own = engine_rank(*from), target = engine_rank(*to);
        if (own < 0 || target < 0)
            return true;
        bool base_uses_records = file.ends_with(".cpp") && own > 0 && target == kRecordsRank;
        return target > own && !base_uses_records;
    });
}

// ---- The checker layer ---------------------------------------------------------------
// The walk on top dispatches to the checker families; a family includes the shared
// folders and never another family; the shared folders include no family and not the
// walk.  Every folder of the layer but the walk and the shared folders is a family.

constexpr std::string_view kCheckerLayer = "pycheckers/";
constexpr std::string_view kWalkFolder = "walk";

// A shared folder of the checker layer and the folders of the layer it may include.
struct SharedFolder {
    std::string_view folder;
    std::span<const std::string_view> may_include;
};
constexpr std::string_view kCommonMayInclude[] = {"common", "context", "messages"};
constexpr std::string_view kContextMayInclude[] = {"context", "messages"};
constexpr std::string_view kMessagesMayInclude[] = {"messages"};
constexpr SharedFolder kSharedFolders[] = {{"common", kCommonMayInclude},
                                           {"context", kContextMayInclude},
                                           {"messages", kMessagesMayInclude}};

// The walk's headers that the driver includes: the checker entry, the file check and
// the walk.
constexpr std::string_view kDriverWalkHeaders[] = {
    "pycheckers/walk/entry.h", "pycheckers/walk/file_check.h", "pycheckers/walk/walker.h"};

// The checker-layer folder of a path under src/ ("pycheckers/basic/x.h" -> "basic"),
// or empty for a path outside the layer's folders.
std::string_view checker_folder(std::string_view path) {
    if (!path.starts_with(kCheckerLayer))
        return {};
    path.remove_prefix(kCheckerLayer.size());
    auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

const SharedFolder* shared_folder(std::string_view folder) {
    for (const SharedFolder& shared : kSharedFolders)
        if (shared.folder == folder)
            return &shared;
    return nullptr;
}

bool is_family(std::string_view folder) {
    return !folder.empty() && folder != kWalkFolder && shared_folder(folder) == nullptr;
}

template <class Range> bool contains(const Range& range, std::string_view item) {
    return std::find(std::begin(range), std::end(range), item) != std::end(range);
}

// A family's include of another family's header.
std::vector<std::string> family_to_family_includes(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        std::string_view from = checker_folder(file), to = checker_folder(inc);
        return is_family(from) && is_family(to) && from != to;
    });
}

// An include of the walk's headers from outside the walk, but for the driver's.
std::vector<std::string> walk_includes_outside_walk(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        if (checker_folder(inc) != kWalkFolder || checker_folder(file) == kWalkFolder)
            return false;
        return !(starts_with_folder(file, "cli") && contains(kDriverWalkHeaders, inc));
    });
}

// A shared folder's include of a folder of the layer outside its list.
std::vector<std::string> shared_folder_includes(const std::filesystem::path& src_root) {
    return includes_breaking(src_root, [](const std::string& file, const std::string& inc) {
        const SharedFolder* shared = shared_folder(checker_folder(file));
        std::string_view to = checker_folder(inc);
        return shared != nullptr && !to.empty() && !contains(shared->may_include, to);
    });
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

TEST(LayerIncludes, OnlyTheDumpEntryIncludesTheDumps) {
    EXPECT_EQ(dump_includes_outside_dump(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

TEST(LayerIncludes, PlantedIncludesOfTheDumpsAreFound) {
    std::filesystem::path root = make_temp_dir();
    const std::pair<std::string_view, std::string_view> planted[] = {
        {"pyinfer/infer/a.cpp", "pyinfer/dump/dump.h"},
        {"pycheckers/basic/b.cpp", "pyinfer/dump/dump.h"},
        {"cli/c.cpp", "pyinfer/dump/ancestors_dump.h"},
        {"pyinfer/dump/d.cpp", "pyinfer/dump/dump.h"},
        {"cli/entry.cpp", "pyinfer/dump/dump.h"},
        {"pyinfer/infer/e.cpp", "pyinfer/infer/dump_text.h"},
        {"pyinfer/dumpx/f.cpp", "pyinfer/dumpx/g.h"},
    };
    for (const auto& [file, inc] : planted) {
        plant_include(root, file, inc);
    }
    EXPECT_EQ(dump_includes_outside_dump(root),
              (std::vector<std::string>{"cli/c.cpp: pyinfer/dump/ancestors_dump.h",
                                        "pycheckers/basic/b.cpp: pyinfer/dump/dump.h",
                                        "pyinfer/infer/a.cpp: pyinfer/dump/dump.h"}));
}

TEST(EngineFolders, SourceTreeKeepsTheEngineOrder) {
    EXPECT_EQ(engine_order_violations(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

// One planted include per file; each row says whether the engine order finds it.
struct PlantedEngineInclude {
    std::string_view file;
    std::string_view include;
    bool found;
};
constexpr PlantedEngineInclude kPlantedEngineIncludes[] = {
    // A record header includes only the records, base and the leaves.
    {"pyinfer/base/state/a.h", "pyinfer/getattr/mro.h", true},
    {"pyinfer/base/state/b.h", "pyinfer/loading/loader.h", true},
    {"pyinfer/base/state/c.h", "pyinfer/infer/lookup.h", true},
    {"pyinfer/base/state/d.h", "pyinfer/base/state/graph.h", false},
    {"pyinfer/base/state/e.h", "pyinfer/base/ctx.h", false},
    {"pyinfer/base/state/f.h", "pyinfer/snapshot/snapshot.h", false},
    {"pyinfer/base/state/g.h", "pyinfer/pyenv.h", false},
    // base sits below the records.
    {"pyinfer/base/h.h", "pyinfer/base/state/graph.h", true},
    {"pyinfer/base/i.h", "pyinfer/core/rc.h", false},
    // An implementation file of base may use the records; neither base nor the
    // records call into the cycle or the dumps.
    {"pyinfer/base/x.cpp", "pyinfer/base/state/graph.h", false},
    {"pyinfer/base/state/y.cpp", "pyinfer/base/ctx.h", false},
    {"pyinfer/base/j.cpp", "pyinfer/infer/infer.h", true},
    {"pyinfer/base/z.cpp", "pyinfer/getattr/calls.h", true},
    {"pyinfer/base/state/k.cpp", "pyinfer/loading/settings.h", true},
    {"pyinfer/base/state/aa.cpp", "pyinfer/protocols/binop.h", true},
    {"pyinfer/base/state/ab.cpp", "pyinfer/brains/dispatch.h", true},
    {"pyinfer/base/ac.cpp", "pyinfer/transforms/wipe.h", true},
    {"pyinfer/base/state/l.cpp", "pyinfer/dump/dump.h", true},
    // The leaves include no other engine folder.
    {"pyinfer/m.cpp", "pyinfer/base/value.h", true},
    {"pyinfer/snapshot/n.cpp", "pyinfer/base/state/graph.h", true},
    {"pyinfer/core/o.cpp", "pyinfer/infer/infer.h", true},
    // The cycle's folders include one another; only the dumps sit above them.
    {"pyinfer/infer/p.h", "pyinfer/getattr/calls.h", false},
    {"pyinfer/loading/q.cpp", "pyinfer/transforms/wipe.h", false},
    {"pyinfer/brains/r.h", "pyinfer/dump/dump.h", true},
    {"pyinfer/dump/s.cpp", "pyinfer/loading/loader.h", false},
    // A folder the order does not place, on either side.
    {"pyinfer/graph/t.h", "pyinfer/base/ctx.h", true},
    {"pyinfer/infer/u.cpp", "pyinfer/base/extra/v.h", true},
    // Files outside the engine are other rules' business.
    {"pycheckers/basic/w.cpp", "pyinfer/dump/dump.h", false},
};

TEST(EngineFolders, PlantedIncludesAgainstTheEngineOrderAreFound) {
    std::filesystem::path root = make_temp_dir();
    std::vector<std::string> expected;
    for (const PlantedEngineInclude& row : kPlantedEngineIncludes) {
        plant_include(root, row.file, row.include);
        if (row.found)
            expected.push_back(std::string(row.file) + ": " + std::string(row.include));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(engine_order_violations(root), expected);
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

TEST(CheckerLayer, NoFamilyIncludesAnotherFamily) {
    EXPECT_EQ(family_to_family_includes(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

TEST(CheckerLayer, OnlyTheWalkAndTheDriverIncludeTheWalk) {
    EXPECT_EQ(walk_includes_outside_walk(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

TEST(CheckerLayer, SharedFoldersIncludeNoFamilyAndNotTheWalk) {
    EXPECT_EQ(shared_folder_includes(std::filesystem::path(source_dir()) / "src"),
              std::vector<std::string>{});
}

// One planted include per file; each row says which rules must find it.
struct PlantedCheckerInclude {
    std::string_view file;
    std::string_view include;
    bool family_to_family;
    bool walk_outside_walk;
    bool shared_folder;
};
constexpr PlantedCheckerInclude kPlantedCheckerIncludes[] = {
    {"pycheckers/basic/a.cpp", "pycheckers/variables/nodes.h", true, false, false},
    {"pycheckers/newfam/b.h", "pycheckers/basic/errors.h", true, false, false},
    {"pycheckers/basic/c.cpp", "pycheckers/basic/errors.h", false, false, false},
    {"pycheckers/basic/d.cpp", "pycheckers/common/nodes.h", false, false, false},
    {"pycheckers/basic/e.cpp", "pycheckers/context/checker_ctx.h", false, false, false},
    {"pycheckers/basic/f.cpp", "pycheckers/messages/msgtext.h", false, false, false},
    {"pycheckers/basic/g.h", "pycheckers/walk/walker.h", false, true, false},
    {"pycheckers/basic/h.h", "pycheckers/walk/checkerset.h", false, true, false},
    {"pycheckers/walk/i.cpp", "pycheckers/basic/errors.h", false, false, false},
    {"pycheckers/walk/j.cpp", "pycheckers/walk/checkerset.h", false, false, false},
    {"cli/k.cpp", "pycheckers/walk/walker.h", false, false, false},
    {"cli/l.cpp", "pycheckers/walk/entry.h", false, false, false},
    {"cli/m.cpp", "pycheckers/walk/checkerset.h", false, true, false},
    {"pycheckers/common/n.cpp", "pycheckers/variables/nodes.h", false, false, true},
    {"pycheckers/common/o.h", "pycheckers/walk/walker.h", false, true, true},
    {"pycheckers/common/p.h", "pycheckers/context/checker_ctx.h", false, false, false},
    {"pycheckers/context/q.h", "pycheckers/messages/msgtext.h", false, false, false},
    {"pycheckers/context/r.h", "pycheckers/common/nodes.h", false, false, true},
    {"pycheckers/context/s.h", "pycheckers/imports/state.h", false, false, true},
    {"pycheckers/messages/t.cpp", "pycheckers/parse_phase/raw_text.h", false, false, true},
    {"pycheckers/messages/u.cpp", "pycheckers/context/checker_ctx.h", false, false, true},
    {"pycheckers/messages/v.cpp", "pyinfer/base/state/graph.h", false, false, false},
};

TEST(CheckerLayer, PlantedCheckerIncludesAreFoundByTheirRules) {
    std::filesystem::path root = make_temp_dir();
    std::vector<std::string> family, walk, shared;
    for (const PlantedCheckerInclude& row : kPlantedCheckerIncludes) {
        plant_include(root, row.file, row.include);
        std::string found = std::string(row.file) + ": " + std::string(row.include);
        if (row.family_to_family)
            family.push_back(found);
        if (row.walk_outside_walk)
            walk.push_back(found);
        if (row.shared_folder)
            shared.push_back(found);
    }
    std::sort(family.begin(), family.end());
    std::sort(walk.begin(), walk.end());
    std::sort(shared.begin(), shared.end());
    EXPECT_EQ(family_to_family_includes(root), family);
    EXPECT_EQ(walk_includes_outside_walk(root), walk);
    EXPECT_EQ(shared_folder_includes(root), shared);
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
               "#include \"pyinfer/base/state/graph.h\"\n#include \"pyinfer/corex/w.h\"\n");
    write_file((root / "pyinfer" / "graph" / "g.h").string(), "#include \"pyinfer/infer/x.h\"\n");
    EXPECT_EQ(base_folder_violations(root),
              (std::vector<std::string>{"pyinfer/core/v.h: pyinfer/base/state/graph.h",
                                        "pyinfer/core/v.h: pyinfer/corex/w.h"}));
}

// ---- The engine record ---------------------------------------------------------------
// Each record of the engine belongs to the engine folder that declares it, and the
// checkers ask that folder's functions: no file of the checker layer names a member
// of the engine record, read from the record's own header so the list stays right.

constexpr std::string_view kEngineRecordHeader = "pyinfer/base/state/graph.h";
constexpr std::string_view kEngineRecordClass = "class ModuleGraph {";

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The data members of the engine record in the header's text, in declaration order:
// every declaration of the class body that ends in `name;`, `name{...};` or
// `name = ...;`, constructors and operators left out.
std::vector<std::string> engine_record_members(const std::string& header) {
    std::vector<std::string> out;
    const std::size_t begin = header.find(kEngineRecordClass);
    if (begin == std::string::npos)
        return out;
    const std::size_t end = header.find("\n};", begin);
    std::istringstream body(header.substr(begin, end - begin));
    static const std::regex member(R"(^\s*[^(;=]*[\s>&*](\w+)\s*(\{[^{}()]*\}|=[^;()]*)?;\s*$)");
    for (std::string line; std::getline(body, line);) {
        line = line.substr(0, line.find("//"));
        std::smatch m;
        if (std::regex_match(line, m, member))
            out.push_back(m[1]);
    }
    return out;
}

// "file:line: text" for every line of a file under `root` that names one of the
// members after an engine expression (`graph`, `ctx.graph`, `graph_`, `g`, through
// `.` or `->`), the file's path relative to `root`, sorted.
std::vector<std::string> engine_member_uses(const std::filesystem::path& root,
                                            const std::vector<std::string>& members) {
    std::string names;
    for (const std::string& name : members)
        names += (names.empty() ? "" : "|") + name;
    const std::regex use(R"(\b(\w*graph\w*|g)\s*(\.|->)\s*()" + names + R"()\b)");
    std::vector<std::string> out;
    for_each_line(
        root, [&](const std::filesystem::path& rel, std::size_t number, const std::string& line) {
            if (std::regex_search(line, use))
                out.push_back(rel.generic_string() + ":" + std::to_string(number) + ": " + line);
        });
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EngineRecord, CheckersNameNoMemberOfTheEngineRecord) {
    const std::filesystem::path src = std::filesystem::path(source_dir()) / "src";
    const std::vector<std::string> members =
        engine_record_members(file_text(src / kEngineRecordHeader));
    // The header was read: the records every subsystem owns are among the members.
    for (const char* record : {"env", "loading", "infer", "class_model", "protocols"})
        EXPECT_TRUE(contains(members, record)) << record;
    EXPECT_EQ(engine_member_uses(src / "pycheckers", members), std::vector<std::string>{});
}

TEST(EngineRecord, MembersAreReadFromTheClassBody) {
    const std::string header =
        "struct Other {\n    int before;\n};\n"
        "class ModuleGraph {\n"
        "  public:\n"
        "    ModuleGraph() = default;\n"
        "    ModuleGraph(const ModuleGraph&) = delete;\n"
        "    ModuleGraph& operator=(const ModuleGraph&) = delete;\n"
        "    // A comment; ends here;\n"
        "    EngineEnvironment env;\n"
        "    BorrowCell<std::vector<Rc<GraphModule>>> modules{\"modules\"};\n"
        "    std::vector<std::span<const Node>> node_arrays;\n"
        "    ModId builtins_mod = 0; // the builtins\n"
        "    InferState infer;\n"
        "};\n"
        "inline int after;\n";
    EXPECT_EQ(engine_record_members(header),
              (std::vector<std::string>{"env", "modules", "node_arrays", "builtins_mod", "infer"}));
}

// One planted line per file; each row says whether the rule must find it.
struct PlantedEngineUse {
    std::string_view line;
    bool found;
};
constexpr PlantedEngineUse kPlantedEngineUses[] = {
    {"    ++graph.infer.depth;", true},
    {"    return ctx.graph.class_model.slots_memo;", true},
    {"    auto memo = g->protocols.bases_known_memo.read();", true},
    {"    if (graph_.env.max_depth == 0)", true},
    {"    graph . loading.suppress_messages = true;", true},
    {"    Rc<GraphModule> mod = module_by_id(graph, m);", false},
    {"    infer_node(graph, m, n, ctx, consumer);", false},
    {"    graph.inferred = 1;", false},
    {"    state.graph.edges[context];", false},
    {"    const GNode owner{g.m, g.n};", false},
    {"    ++design.infer;", false},
};

TEST(EngineRecord, PlantedUsesAreFound) {
    const std::filesystem::path root = make_temp_dir();
    const std::vector<std::string> members = {"env", "loading", "infer", "class_model",
                                              "protocols"};
    std::vector<std::string> want;
    for (std::size_t i = 0; i < std::size(kPlantedEngineUses); ++i) {
        const std::string file = std::to_string(i) + ".cpp";
        const std::string line(kPlantedEngineUses[i].line);
        std::string text = "// planted\n";
        text += line;
        text += '\n';
        write_file((root / file).string(), text);
        if (kPlantedEngineUses[i].found)
            want.push_back(file + ":2: " + line);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(engine_member_uses(root, members), want);
}

} // namespace
} // namespace vexorin::testing
