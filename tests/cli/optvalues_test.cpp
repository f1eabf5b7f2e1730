/*
 * Pins down how option values are read: yes/no words, comma-separated lists out of a JSON
 * configuration, and the usage error for a bad yes/no value.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/optvalues.h"

namespace vexorin {
namespace {

TEST(OptionValues, YesNo) {
    // Case is ignored, but spaces are not trimmed and the digit 1 is not accepted; the last row is
    // a single non-ASCII letter in UTF-8.
    const std::pair<const char*, YesNo> cases[] = {
        {"y", YesNo::Yes},
        {"YES", YesNo::Yes},
        {"True", YesNo::Yes},
        {"n", YesNo::No},
        {"No", YesNo::No},
        {"FALSE", YesNo::No},
        {"", YesNo::Invalid},
        {" y", YesNo::Invalid},
        {"1", YesNo::Invalid},
        {"maybe", YesNo::Invalid},
        {"\xc3\xbd", YesNo::Invalid},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(parse_yn(text), expected) << text;
}

TEST(OptionValues, ConfigLists) {
    auto options = nlohmann::ordered_json::parse(
        R"({"disable": [" C0114, W0611 ,", "E1101", 5, "a,b", "c"], "enable": "W0611",
            "fail-on": [",, ,\t", "x\u00a0,\u001fy"]})");
    // Entries are split at commas, trimmed and joined into one list in order; the number 5 and the
    // empty piece after "W0611 ," are dropped.
    EXPECT_EQ(config_list_option(options, "disable"),
              (std::vector<std::string>{"C0114", "W0611", "E1101", "a", "b", "c"}));
    EXPECT_TRUE(config_list_option(options, "enable").empty()); // not a list
    EXPECT_TRUE(config_list_option(options, "missing").empty());
    // U+00A0 is white space; U+001F is not.
    EXPECT_EQ(config_list_option(options, "fail-on"), (std::vector<std::string>{"x", "\x1fy"}));
}

TEST(OptionValues, UsageError) {
    // Only the part before the = is named, so --persistent=maybe is reported as --persistent.
    EXPECT_EQ(usage_error_text("--persistent=maybe"),
              "usage: tevlor [options]\ntevlor: error: argument --persistent: invalid yn value\n");
    EXPECT_EQ(usage_error_text("-s"),
              "usage: tevlor [options]\ntevlor: error: argument -s: invalid yn value\n");
}

} // namespace
} // namespace vexorin
