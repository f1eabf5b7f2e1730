// Accept/reject agreement with CPython on seeded mutants of library code: small
// windows of real files, each with one random edit, judged by one CPython child.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pyast/parse.h"
#include "pyast/parse_oracle.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Many entries are only half of something, such as an opening bracket, an unfinished number or a
// lone quote, so one insertion can change how the rest of the window is tokenised. Those with a
// newline or spaces disturb the indentation.
const char* const kInserts[] = {
    "(",          ")",      "[",       "]",        "{",       "}",       ":",     ",",
    ";",          "=",      "==",      "*",        "**",      "/",       ".",     "...",
    "@",          ":=",     "->",      "+=",       " ",       "\n",      "\t",    "\\",
    "#",          "'",      "\"",      "f'",       "b'",      "r'",      "'''",   "lambda",
    "yield",      "async ", "await ",  "if ",      "else",    "elif",    "for ",  "in ",
    "not ",       "is ",    "and ",    "or ",      "del ",    "return ", "pass",  "global x",
    "nonlocal x", "match ", "case ",   "type ",    "_",       "x",       "0",     "0x",
    "1e",         "1j",     "1_",      "from ",    "import ", "as ",     "with ", "class ",
    "def ",       "try:",   "except ", "finally:", "*x",      "**x",     "{x}",   "{x=}",
    "!r",         "f'{x}'", "u'",      "print ",   "  ",      "\n    ",
};

// Takes one to six whole lines from a random place and shifts them left, so that a piece of an
// indented body can stand as a module.
std::string window(const std::string& text, std::mt19937& rng) {
    // Offsets of the line starts. A text that ends in a newline also gets a start at its very end,
    // so the window can be empty.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    std::size_t first = rng() % starts.size();
    std::size_t count = 1 + rng() % 6;
    // With starts 0, 6 and 12, first 1 and count 1 end at 12, while count 2 runs past the last
    // start and ends with the text.
    std::size_t end = first + count < starts.size() ? starts[first + count] : text.size();
    std::string w = text.substr(starts[first], end - starts[first]);
    // dedent by the first line's indentation
    std::size_t ind = 0;
    while (ind < w.size() && w[ind] == ' ')
        ++ind;
    std::string out;
    std::size_t p = 0;
    while (p < w.size()) {
        std::size_t nl = w.find('\n', p);
        std::string line = w.substr(p, nl == std::string::npos ? std::string::npos : nl - p + 1);
        std::size_t k = 0;
        // A line loses at most the first line's indentation: with 4 spaces to remove, a line with
        // 8 keeps 4 and a line with 2 loses just those 2.
        while (k < ind && k < line.size() && line[k] == ' ')
            ++k;
        out += line.substr(k);
        if (nl == std::string::npos)
            break;
        p = nl + 1;
    }
    return out;
}

std::string mutate(std::string s, std::mt19937& rng) {
    if (s.empty())
        return s;
    // The end of the text is a valid place too, so an insertion can append. Erasing and copying
    // step back to the last byte there, as nothing follows the end.
    std::size_t at = rng() % (s.size() + 1);
    // Values 2 and 3 both reach the default, so half of the edits insert a fragment.
    switch (rng() % 4) {
    case 0: // delete a few bytes
        s.erase(std::min(at, s.size() - 1), 1 + rng() % 3);
        break;
    case 1: // duplicate a span
    {
        std::size_t n = 1 + rng() % 8;
        s.insert(at, s.substr(std::min(at, s.size() - 1), n));
        break;
    }
    default:
        s.insert(at, kInserts[rng() % std::size(kInserts)]);
    }
    // keep the text valid UTF-8: drop a broken sequence's bytes
    std::string out;
    // The lead byte gives the length, and 0 marks a byte that cannot start a character. If an edit
    // cuts the second byte of a two-byte character, the first one fails the check and is dropped
    // alone, and reading goes on at the next byte.
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            ++i;
        }
    }
    return out;
}

TEST(ParseMutants, AcceptanceAgreesWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = cpython_lib_files();
    ASSERT_FALSE(files.empty());
    // The fixed seed and plain remainders, with no library distribution, give the same mutants on
    // every run over the same files.
    std::mt19937 rng(20261215);
    std::vector<std::string> texts;
    const std::size_t kMutants = 100000;
    while (texts.size() < kMutants) {
        std::string src = read_file(files[rng() % files.size()]);
        // The word is searched for anywhere in the file, so a file that merely mentions "encoding"
        // is passed over too.
        if (src.find('\r') != std::string::npos || src.find("coding") != std::string::npos)
            continue;
        for (int k = 0; k < 20 && texts.size() < kMutants; ++k)
            texts.push_back(mutate(window(src, rng), rng));
    }
    auto recs = oracle_for_texts(texts, true);
    ASSERT_EQ(recs.size(), texts.size());
    std::size_t agree = 0, shown = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The text parsed is the one the oracle sent back, so both verdicts are about the same
        // bytes.
        auto r = pyast::parse_module(recs[i].text);
        auto* m = std::get_if<pyast::Module>(&r);
        bool ok = (recs[i].flag == 1) == (m != nullptr);
        if (ok) {
            ++agree;
        } else if (shown++ < 30) {
            ADD_FAILURE() << (recs[i].flag == 1 ? "wrongly rejected" : "wrongly accepted") << ":\n"
                          << recs[i].text;
        }
    }
    std::printf("parser mutants: %zu of %zu agree with CPython\n", agree, texts.size());
}

} // namespace
} // namespace vexorin::testing
