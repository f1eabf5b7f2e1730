/*
 * Checks json_bytes_string from two sides with one table of byte strings. The first test compares
 * the JSON text exactly; the second sends the same strings to a Python child and compares the
 * bytes it decodes, so the form is also proved readable by a real JSON parser.
 */
#include <gtest/gtest.h>

#include "cli/child_text.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

struct BytesCase {
    const char* label;
    std::string bytes;
    std::string json;
};

const std::vector<BytesCase>& bytes_cases() {
    static const std::vector<BytesCase> cases = {
        {"plain", "a/b.py", R"("a/b.py")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"control characters", std::string("\n\t\x01\x7f", 4), R"("\u000a\u0009\u0001\u007f")"},
        {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
        {"two-byte character", "\xc3\xa9", R"("\u00e9")"},
        {"three-byte character", "\xe2\x82\xac", R"("\u20ac")"},
        {"character above the basic plane", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
        {"byte that is no UTF-8", "n\xe9.py", R"("n\udce9.py")"},
        {"cut sequence", "\xe2\x82", R"("\udce2\udc82")"},
        {"encoded surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"overlong form", "\xc0\xaf", R"("\udcc0\udcaf")"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
    };
    return cases;
}

TEST(JsonBytesString, EscapesEveryByteAsAsciiJson) {
    for (const BytesCase& c : bytes_cases())
        EXPECT_EQ(json_bytes_string(c.bytes), c.json) << c.label;
}

// What the children do with such a string gives back the very bytes.
TEST(JsonBytesString, PythonDecodesTheSameBytes) {
    VEXORIN_REQUIRE_PYTHON();
    std::string lines;
    std::string want;
    for (const BytesCase& c : bytes_cases()) {
        lines += json_bytes_string(c.bytes) + "\n";
        // Read as unsigned, so that 0xE9 is written as 233, as Python prints it, and not as a
        // negative number.
        for (unsigned char b : c.bytes)
            want += std::to_string(b) + " ";
        want += "\n";
    }
    RunResult r = run_python("import json, sys\n"
                             "for line in sys.stdin.buffer:\n"
                             "    data = json.loads(line).encode('utf-8', 'surrogateescape')\n"
                             "    print(''.join(f'{b} ' for b in data))\n",
                             {}, lines);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, want);
}

} // namespace
} // namespace vexorin::testing
