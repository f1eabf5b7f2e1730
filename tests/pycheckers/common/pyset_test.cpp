/*
 * Compares python_str_hash and python_set_order with the answers of a real CPython. Random texts
 * from fixed seeds go to a short script as JSON, and the script prints one line per input, so line
 * k is the answer for input k. The line count is checked before any line is used.
 */
#include "pycheckers/common/pyset.h"

#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyast/unicode.h"
#include "pycheckers/oracle.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::python312;

using unicode::append_utf8;

// A random text whose widest character needs `width` bytes in CPython's compact
// layout; lengths cross the 8-byte block boundaries of the hash.
std::string random_text(std::mt19937& rng, int width) {
    // Both ends are included, hence the + 1.
    auto pick = [&](char32_t lo, char32_t hi) { return lo + char32_t(rng() % (hi - lo + 1)); };
    std::string out;
    const int len = int(rng() % 20);
    for (int k = 0; k < len; ++k) {
        char32_t cp = pick(0x20, 0x7E);
        if (width >= 1 && rng() % 3 == 0)
            cp = pick(0x80, 0xFF);
        // Draws again on a surrogate (0xD800 to 0xDFFF), which is no character and has no valid
        // UTF-8 form.
        if (width >= 2 && rng() % 3 == 0)
            do
                cp = pick(0x100, 0xFFFF);
            while (cp >= 0xD800 && cp <= 0xDFFF);
        if (width >= 4 && rng() % 3 == 0)
            cp = pick(0x10000, 0x10FFFF);
        append_utf8(out, cp);
    }
    // The draws above are left to chance, so one character of the wanted width is added at the
    // end. With width 1 nothing is added, and such a text may be plain ASCII.
    if (width == 2 && len > 0)
        append_utf8(out, 0x20AC);
    if (width == 4 && len > 0)
        append_utf8(out, 0x1F600);
    return out;
}

// CPython's answers for a script that reads the JSON list of texts on stdin, with
// hash randomisation off (set through the environment, so without -I or -E).
std::vector<std::string> cpython_lines(const char* script, const nlohmann::json& input) {
    return testing::python_output_lines(script, input.dump(), {"PYTHONHASHSEED=0"});
}

TEST(PythonStrHash, AgreesWithCPythonOnEveryWidth) {
    VEXORIN_REQUIRE_PYTHON();
    std::mt19937 rng(12105);
    // The empty text, then one character for each UTF-8 length from one to four bytes.
    std::vector<std::string> texts = {"", "a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (int width : {1, 1, 2, 4})
        for (int n = 0; n < 1500; ++n)
            texts.push_back(random_text(rng, width));
    auto lines = cpython_lines("import json,sys\nfor t in json.load(sys.stdin): print(hash(t))",
                               nlohmann::json(texts));
    ASSERT_EQ(lines.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
        ASSERT_EQ(std::to_string(python_str_hash(texts[k])), lines[k]) << "text #" << k;
}

TEST(PythonSetOrder, AgreesWithSetsFilledByAdd) {
    VEXORIN_REQUIRE_PYTHON();
    std::mt19937 rng(305);
    std::vector<std::vector<std::string>> lists;
    lists.push_back({});
    lists.push_back({"a", "b", "c"});
    lists.push_back({"os", "sys", "re", "json", "ast"});
    for (int n = 0; n < 120; ++n) {
        std::vector<std::string> list;
        // Each size from 0 to 59 occurs once, so small sets are seen at every stage of growth; the
        // other 60 lists have up to 300 texts.
        const int size = n < 60 ? n : int(rng() % 301);
        for (int k = 0; k < size; ++k) {
            if (!list.empty() && rng() % 4 == 0)
                list.push_back(list[rng() % list.size()]); // a duplicate
            else
                list.push_back(random_text(rng, int(1 << (rng() % 3))));
        }
        lists.push_back(list);
    }
    // The answer is given as indices of first occurrences: for a, b, a it is 0 and 1 in the order
    // of the set, never 2.
    const char* script = R"(
import json, sys
for texts in json.load(sys.stdin):
    s = set()
    for t in texts:
        s.add(t)
    first = {}
    for i, t in enumerate(texts):
        first.setdefault(t, i)
    print(json.dumps([first[t] for t in s]))
)";
    auto lines = cpython_lines(script, nlohmann::json(lists));
    ASSERT_EQ(lines.size(), lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) {
        auto expected = nlohmann::json::parse(lines[k]).get<std::vector<std::size_t>>();
        ASSERT_EQ(python_set_order(std::span<const std::string>(lists[k])), expected)
            << "list #" << k << " of " << lists[k].size() << " texts";
    }
}

} // namespace
} // namespace vexorin
