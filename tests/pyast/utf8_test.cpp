/*
 * Tests the reading of UTF-8: strict validity, decoding at and before an offset, and walking the
 * code points of a text. Validity and the walk are compared with CPython, which gets its data on
 * standard input because the bytes need not be valid text. The decoding test needs no interpreter
 * and uses one string whose offsets are known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pyast/unicode.h"
#include "pyast/utf8.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Strict validity must agree with CPython's UTF-8 codec on short random byte strings
// biased towards the interesting lead and continuation bytes.
TEST(Utf8, ValidityAgreesWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::mt19937 rng(1234);
    // The bytes lie on the edges of the rules. After ED, 9F may follow but A0 would start a
    // surrogate; after F4, 8F is the last allowed and 90 is too high; C0, C1, F5 and FF are valid
    // nowhere.
    const unsigned char pool[] = {0x41, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                  0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
    std::vector<std::string> samples;
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        int n = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < n; ++k)
            s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        samples.push_back(s);
    }
    // Each sample is preceded by its length and a space, such as "3 " and three bytes, so the
    // script can cut out arbitrary bytes without a separator.
    std::string input;
    for (const auto& s : samples)
        input += std::to_string(s.size()) + " " + s;
    std::string script = "import sys\n"
                         "data = sys.stdin.buffer.read(); i = 0; out = []\n"
                         "while i < len(data):\n"
                         "    j = data.index(b' ', i); n = int(data[i:j]); s = data[j+1:j+1+n]\n"
                         "    i = j + 1 + n\n"
                         "    try: s.decode('utf-8'); out.append('1')\n"
                         "    except UnicodeDecodeError: out.append('0')\n"
                         "print(''.join(out))\n";
    RunResult r = run_python(script, {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // One digit for each sample and the newline from print. With this settled, the index below
    // cannot run past the output.
    ASSERT_EQ(r.out.size(), samples.size() + 1);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(unicode::is_valid_utf8(samples[i]), r.out[i] == '1')
            << ::testing::PrintToString(samples[i]);
}

TEST(Utf8, DecodeForwardAndBackward) {
    // The characters start at 0, 1, 3 and 6 with lengths 1, 2, 3 and 4, and the stray byte FF is
    // at 10.
    std::string s = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
    auto e = unicode::decode_utf8(s, 1);
    EXPECT_EQ(e.cp, 0xE9u);
    EXPECT_EQ(e.len, 2u);
    EXPECT_EQ(unicode::decode_utf8(s, 3).cp, 0x20ACu);
    EXPECT_EQ(unicode::decode_utf8(s, 6).cp, 0x1F600u);
    // A bad byte is reported with length 1, so a reader can step over it and go on.
    auto bad = unicode::decode_utf8(s, 10);
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.len, 1u);
    // The offset is the end of the character sought: 10 is just behind the emoji, 11 just behind
    // the stray byte.
    EXPECT_EQ(unicode::decode_utf8_before(s, 10).cp, 0x1F600u);
    EXPECT_EQ(unicode::decode_utf8_before(s, 3).cp, 0xE9u);
    EXPECT_FALSE(unicode::decode_utf8_before(s, 11).valid);
    EXPECT_FALSE(unicode::decode_utf8_before(s, 5).valid); // inside the euro sign
}

// The code points read in place are CPython's (surrogates in their three-byte form
// pass), and a reading that is refused ends there.
TEST(Utf8, CodePointsReadInPlaceAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // None of the texts contains a newline, because the newline separates them in the input. The
    // empty text gives an empty line.
    const std::vector<std::string> texts = {"snake_case", "\xc3\xa9t\xc3\xa9",
                                            "\xe2\x82\xac\xf0\x9f\x98\x80x", "\xed\xa0\x80z", ""};
    std::string input;
    for (const std::string& t : texts)
        input += t + "\n";
    RunResult r = run_python("import sys\n"
                             "for line in sys.stdin.buffer.read().split(b'\\n')[:-1]:\n"
                             "    s = line.decode('utf-8', 'surrogatepass')\n"
                             "    print(' '.join(str(ord(c)) for c in s))\n",
                             {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    for (const std::string& t : texts) {
        std::string want;
        std::getline(lines, want);
        std::string read;
        // The callback asks to go on each time, so the walk must reach the end and report true.
        EXPECT_TRUE(all_code_points(t, [&](char32_t cp) {
            read += (read.empty() ? "" : " ") + std::to_string(cp);
            return true;
        }));
        EXPECT_EQ(read, want) << ::testing::PrintToString(t);
        std::vector<char32_t> appended;
        append_code_points(appended, t);
        // An empty text has no code point at 0 to ask for.
        if (!appended.empty())
            EXPECT_EQ(code_point_at(t, 0).cp, appended.front());
        std::size_t seen = 0;
        // The callback stops the walk at the second code point. A text with two or more gives
        // false after exactly two calls, while the empty text gives true without a call.
        EXPECT_EQ(all_code_points(t, [&](char32_t) { return ++seen < 2; }), appended.size() < 2);
        EXPECT_EQ(seen, std::min<std::size_t>(appended.size(), 2));
    }
}

} // namespace
} // namespace vexorin::testing
