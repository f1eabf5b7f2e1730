// The target file of the inference dump: one JSON object a line, the unusable lines
// skipped.
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/dump/dump.h"

namespace vexorin {
namespace {

TEST(DumpTargets, TargetFileLines) {
    struct Case {
        const char* text;
        std::vector<DumpTarget> targets;
    } cases[] = {
        {"", {}},
        {"\n  \n\t\r\n\xe3\x80\x80\n", {}},
        {"{\"name\":\"a\",\"path\":\"a.py\"}", {{"a", "a.py"}}},
        {"{\"name\":\"a\",\"path\":\"a.py\"}\r\n{\"name\":\"b\",\"path\":\"b.py\"}\r\n",
         {{"a", "a.py"}, {"b", "b.py"}}},
        {"  {\"path\": \"p/m.py\", \"x\": [1], \"name\": \"p.m\"}  \n", {{"p.m", "p/m.py"}}},
        {"{\"name\":\"a\",\"path\":\"a.py\"}\n{\"name\":\"a\",\"path\":\"a.py\"}\n",
         {{"a", "a.py"}, {"a", "a.py"}}},
        // Unusable lines are skipped; the good one around them stays.
        {"{\"name\":\"a\",\"path\":\"a.py\"} {\"name\":\"b\",\"path\":\"b.py\"}\n"
         "{\"name\":\"a\",\"path\":\"a.py\"} # note\n"
         "{\"name\":\"a\",\"path\":null}\n"
         "{\"name\":1,\"path\":\"a.py\"}\n"
         "{\"name\":\"a\"}\n"
         "[\"a\", \"a.py\"]\n"
         "42\n"
         "{\"name\":\"a\",\n"
         "{\"name\":\"ok\",\"path\":\"ok.py\"}\n",
         {{"ok", "ok.py"}}},
        {"{\"name\":\"\\u00e9\",\"path\":\"d\\u00e9j\\u00e0.py\"}\n",
         {{"\xc3\xa9", "d\xc3\xa9j\xc3\xa0.py"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_dump_targets(c.text), c.targets) << c.text;
}

} // namespace
} // namespace vexorin
