// The driver knows the checkers through their entry, the file check and the messages
// alone: it includes no other checker folder, and it names no message (no message
// constant and no message-id literal), so a checker's policy stays with the checker.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/python.h"

namespace vexorin::testing {
namespace {

bool allowed_checker_include(const std::string& path) {
    return path == "pycheckers/walk/entry.h" || path == "pycheckers/walk/file_check.h" ||
           path.starts_with("pycheckers/messages/");
}

// "file:line: text" for each line under `root` that includes a checker header other than
// the allowed ones, or names a message.
std::vector<std::string> driver_violations(const std::filesystem::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*"(pycheckers/[^"]*)")re");
    static const std::regex names_message(R"re(\bmsg::|"[CEFIRW][0-9]{4}")re");
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        std::size_t number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch m;
            const bool bad_include =
                std::regex_search(line, m, include) && !allowed_checker_include(m[1].str());
            const std::string code = line.substr(0, line.find("//"));
            if (bad_include || std::regex_search(code, names_message))
                out.push_back(entry.path().filename().string() + ":" + std::to_string(number) +
                              ": " + line);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DriverBounds, DriverIncludesTheEntryAndMessagesAndNamesNoMessage) {
    EXPECT_EQ(driver_violations(std::filesystem::path(source_dir()) / "src" / "cli"),
              std::vector<std::string>{});
}

TEST(DriverBounds, PlantedViolationsAreFound) {
    std::filesystem::path root = make_temp_dir();
    write_file((root / "a.cpp").string(),
               "#include \"pycheckers/walk/entry.h\"\n"
               "#include \"pycheckers/messages/msgstore.h\"\n"
               "#include \"pycheckers/similarities/checker.h\"\n"
               "int x = msg::too_many_lines; // msg::too_many_lines in a comment is fine\n"
               "auto id = \"W0511\";\n"
               "auto name = \"Wide0511\";\n");
    EXPECT_EQ(driver_violations(root),
              (std::vector<std::string>{
                  "a.cpp:3: #include \"pycheckers/similarities/checker.h\"",
                  "a.cpp:4: int x = msg::too_many_lines; // msg::too_many_lines in a comment "
                  "is fine",
                  "a.cpp:5: auto id = \"W0511\";"}));
}

} // namespace
} // namespace vexorin::testing
