// The scan of emitted message ids: the ids a source tree names by string and by
// constant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/python.h"

namespace vexorin {
namespace {

const std::string kMessages = "msg\tC0103\tinvalid-name\tdrop\tnode\t-\tName\n"
                              "msg\tW0611\tunused-import\tdrop\tnode\t-\tUnused\n"
                              "msg\tW0612\tunused-variable\tdrop\tnode\t-\tUnused\n"
                              "checker\tbasic\tC0103 W0611 W0612\n"
                              "gate\tNames\tkeep\tC0103\n"
                              "moved\tW0699\tmoved-away\tref\n";

struct Scan {
    testing::RunResult run;
    std::string out;
};

Scan scan(const std::string& source) {
    const std::string dir = testing::make_temp_dir();
    std::filesystem::create_directories(dir + "/src");
    testing::write_file(dir + "/messages.txt", kMessages);
    testing::write_file(dir + "/src/hooks.cpp", source);
    Scan s;
    s.run = testing::run_command({std::string(VEXORIN_BINARY_DIR) + "/vexorin_emitscan",
                                  dir + "/messages.txt", dir + "/ids.cpp", dir + "/src"});
    if (s.run.exit_code == 0)
        s.out = testing::read_file(dir + "/ids.cpp");
    return s;
}

TEST(EmittedIdScan, CollectsStringsAndConstantsOutsideComments) {
    const std::string hooks = "// msg::unused_variable in a comment\n"
                              "/* \"W0612\" */\n"
                              "auto a = msg::invalid_name;\n"
                              "auto b = \"W0611\";\n"
                              "auto c = R\"(W0612)\";\n"
                              "auto d = msg::no_such_message;\n";
    const Scan s = scan(hooks);
    ASSERT_EQ(s.run.exit_code, 0) << s.run.err;
    EXPECT_NE(s.out.find("kIds[] = {\n    \"C0103\", \"W0611\",\n};"), std::string::npos) << s.out;
}

} // namespace
} // namespace vexorin
