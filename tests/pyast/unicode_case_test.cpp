/*
 * Compares the lower-casing and upper-case test for Python strings with the answers of a running
 * CPython. Each test sends a script to the interpreter, which prints one record a line with texts
 * in hex, and then asks python_str_lower and python_str_isupper about the same texts. The first
 * goes through every character alone; the second takes strings in which the neighbours of a
 * capital sigma matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "pyast/unicode.h"
#include "pyast/unicode_case.h"
#include "support/python.h"

namespace vexorin {
namespace {

// A failed run is reported here but does not stop the caller, which still gets the lines that were
// printed. The tests therefore check the number of results before they rely on them.
std::vector<std::string> python_lines(const std::string& script) {
    testing::RunResult r = testing::run_python(script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Two digits make one byte, so cf83 becomes the two bytes of a small sigma. A single digit left at
// the end is ignored.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string utf8_of(char32_t cp) {
    std::string s;
    unicode::append_utf8(s, cp);
    return s;
}

// Every character alone: the ones whose lower() differs, and the upper-case ones.
TEST(PythonStrCase, EverySingleCharacterAgreesWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const char* script = R"(
for cp in range(0x110000):
    if 0xD800 <= cp < 0xE000:
        continue
    c = chr(cp)
    if c.lower() != c:
        print("L", cp, c.lower().encode().hex())
    if c.isupper():
        print("U", cp)
)";
    std::map<char32_t, std::string> lowered;
    std::set<char32_t> upper;
    for (const std::string& line : python_lines(script)) {
        std::istringstream in(line);
        // Records tagged U have no third field, so reading hex fails there and leaves it empty,
        // which that branch never looks at.
        std::string tag, hex;
        std::uint32_t cp = 0;
        in >> tag >> cp >> hex;
        if (tag == "L")
            lowered[cp] = from_hex(hex);
        else
            upper.insert(cp);
    }
    // Without this check an empty output would read as "no character changes".
    ASSERT_GT(lowered.size(), 1000u);
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const std::string text = utf8_of(cp);
        auto it = lowered.find(cp);
        // The script prints only characters that change, so one missing from the map must come
        // back as it went in.
        ASSERT_EQ(python_str_lower(text), it == lowered.end() ? text : it->second)
            << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(python_str_isupper(text), upper.contains(cp)) << static_cast<std::uint32_t>(cp);
    }
}

// Texts mixing cased, case-ignorable and uncased characters around capital sigmas.
TEST(PythonStrCase, GeneratedTextsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const char* script = R"(
import random
rng = random.Random(12)
pool = ["\u03a3", "A", "a", "1", " ", "'", "\u00ad", "\u0345", "\u02b0", "\u01c5", "\u0130",
        "\u2160", "\u24b6", "\u1e9e", "\u0300", ".", "\u00df", "\u212a", "_", "\U0001d400"]
texts = ["", "\u03a3", "A\u03a3", "A\u03a3b", "A\u03a3'", "A'\u03a3", "ABC", "AbC", "A1",
         "1", "\u01c5", "\u2160\u2161", "_A_"]
for _ in range(3000):
    texts.append("".join(rng.choice(pool) for _ in range(rng.randint(1, 7))))
for t in texts:
    print(t.encode().hex() or "-", t.lower().encode().hex() or "-", int(t.isupper()))
)";
    std::vector<std::string> lines = python_lines(script);
    // The script has 13 fixed texts and 3000 random ones, 3013 in all.
    ASSERT_GT(lines.size(), 3000u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string text, lower;
        int isupper = 0;
        in >> text >> lower >> isupper;
        // The dash stands for an empty text. Reading by whitespace would skip an empty field and
        // move the later ones forward.
        text = text == "-" ? "" : from_hex(text);
        lower = lower == "-" ? "" : from_hex(lower);
        EXPECT_EQ(python_str_lower(text), lower) << line;
        EXPECT_EQ(python_str_isupper(text), isupper == 1) << line;
    }
}

} // namespace
} // namespace vexorin
