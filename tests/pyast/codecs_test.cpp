/*
 * Checks decoding and codec name lookup against CPython, which supplies the expected values for
 * all but the small name normalizing test. The decoding tests gather pairs of codec and bytes,
 * from loops or from text that a Python child encodes, and hand them to one shared comparison.
 * That step has a single child decode the whole batch, then decodes each case here and reports
 * where the two part. Codes that the C library's converters read otherwise are filtered out
 * beforehand. The last test compares names instead of bytes, by the codec module that each
 * spelling leads to.
 */
#include "pyast/codecs.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "pyast/codec_oracle.h"

namespace vexorin {
namespace {

using testing::DecodeCase;
using testing::to_hex;

// Shows at most 24 bytes as hex. The offset must not lie beyond the end of the text, or substr
// throws; first_difference keeps to that, as its result lies within both texts.
std::string show(const std::optional<std::string>& text, std::size_t from) {
    return text ? "'" + to_hex(text->substr(from, 24)) + "'" : "failure";
}

// Where two decodings part, for a short failure message.
std::size_t first_difference(const std::optional<std::string>& a,
                             const std::optional<std::string>& b) {
    // With a failure on either side there is no common text to compare, so the message starts at
    // the beginning.
    if (!a || !b)
        return 0;
    // The form with both end iterators stops at the shorter text, so a decoding that is a prefix
    // of the other parts at its own end.
    auto [pa, pb] = std::mismatch(a->begin(), a->end(), b->begin(), b->end());
    std::size_t at = static_cast<std::size_t>(pa - a->begin());
    // Steps back eight bytes to show some context before the difference: 20 becomes 12, and
    // anything below 8 becomes 0.
    return at < 8 ? 0 : at - 8;
}

// Compares our decoding of every case with CPython's; reports the first few misses.
void expect_decodes_like_python(const std::vector<DecodeCase>& cases) {
    auto expected = testing::python_decode(cases);
    // Stops here if the oracle failed or lost a line, since the loop pairs cases and results by
    // index.
    ASSERT_EQ(expected.size(), cases.size());
    int misses = 0;
    std::map<std::string, int> by_codec;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Codec* codec = lookup_codec(cases[i].codec);
        ASSERT_NE(codec, nullptr) << cases[i].codec;
        auto got = decode_bytes(*codec, cases[i].bytes);
        // Two failures compare equal, so rejecting the same input as CPython counts as a match.
        if (got == expected[i])
            continue;
        ++misses;
        ++by_codec[cases[i].codec];
        std::size_t at = first_difference(got, expected[i]);
        // Only the first ten misses are shown in full, as one wrong table could give thousands;
        // the totals per codec below still count them all.
        if (misses <= 10)
            ADD_FAILURE() << cases[i].codec << " bytes " << to_hex(cases[i].bytes.substr(0, 24))
                          << (cases[i].bytes.size() > 24 ? "..." : "") << ": from UTF-8 offset "
                          << at << " got " << show(got, at) << ", CPython "
                          << show(expected[i], at);
    }
    for (const auto& [codec, count] : by_codec)
        ADD_FAILURE() << codec << ": " << count << " of the cases differ";
    EXPECT_EQ(misses, 0);
}

TEST(Codecs, ByteCodecsMatchCPythonOnEveryByte) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<DecodeCase> cases;
    for (const Codec& codec : CODEC_TABLE) {
        // These families are tested on single bytes alone. UTF-8 belongs here too, where each byte
        // from 0x80 up is an incomplete or invalid sequence that both sides must reject.
        bool bytewise = codec.family == CodecFamily::SingleByteTable ||
                        codec.family == CodecFamily::Latin1 || codec.family == CodecFamily::Ascii ||
                        codec.family == CodecFamily::Utf8;
        if (!bytewise)
            continue;
        for (int b = 0; b < 256; ++b)
            cases.push_back({std::string(codec.name), std::string(1, static_cast<char>(b))});
    }
    expect_decodes_like_python(cases);
}

TEST(Codecs, StatelessMultibyteMatchCPythonOnShortSequences) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<DecodeCase> cases;
    for (const Codec& codec : CODEC_TABLE) {
        // Codecs without the char_by_char flag are left to the repertoire test below, which takes
        // its input from whole lines of text.
        if (codec.family != CodecFamily::Multibyte || !codec.char_by_char)
            continue;
        std::string name(codec.name);
        for (int a = 0; a < 256; ++a) {
            std::string one(1, static_cast<char>(a));
            cases.push_back({name, one});
            // Second bytes are tried only after a lead byte from 0x80 up. That makes 256 single
            // bytes and 128 * 256 = 32768 pairs, or 33024 cases per codec.
            if (a >= 0x80)
                for (int b = 0; b < 256; ++b)
                    cases.push_back({name, one + static_cast<char>(b)});
        }
    }
    expect_decodes_like_python(cases);
}

// Each multibyte codec over its whole repertoire (as CPython encodes it), and a
// few invalid inputs.  Left out, because the C library's converters read two
// characters of JIS X 0213 otherwise: iso2022_jp_3 and iso2022_jp_2004.
const std::set<std::string_view> kIconvNarrower = {"iso2022_jp_3", "iso2022_jp_2004"};

TEST(Codecs, MultibyteMatchCPythonOnTheirRepertoire) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<std::string> names;
    for (const Codec& codec : CODEC_TABLE)
        if (codec.family == CodecFamily::Multibyte && !kIconvNarrower.contains(codec.name))
            names.emplace_back(codec.name);
    // Surrogates are left out of the characters, and above 0xFFFF only every seventh is taken to
    // keep the run short. Characters a codec lacks are dropped by "ignore", and the length test
    // skips lines with next to nothing left, such as a UTF-16 byte order mark and newline, which
    // take 4 bytes. The last line is sent once more without its final byte, to test input that
    // breaks off.
    testing::RunResult r = testing::run_python(R"(
import sys
chars = [chr(c) for c in range(0x20, 0x30000) if not 0xD800 <= c < 0xE000 and (c < 0x10000 or c % 7 == 0)]
lines = ["".join(chars[i:i + 32]) + "\n" for i in range(0, len(chars), 32)]
for name in sys.argv[1:]:
    for line in lines:
        data = line.encode(name, "ignore")
        if len(data) > 4:
            print(name, data.hex())
    print(name, data[:-1].hex())
for name, data in [("utf_16", b"\xfe\xff\x00A\x00\n"), ("utf_16", b"A\x00B"), ("utf_16", b"\x00\xd8A\x00"),
                   ("utf_32", b"\x00\x00\xfe\xffA"), ("utf_32", b"\x00\x00\x11\x00"), ("utf_16_be", b"\xfe\xff\x00A"),
                   ("utf_7", b"+AGEAYgBj-x"), ("utf_7", b"+2D3cAA-"), ("iso2022_jp", b"\x1b$B\x30\x21\x1b(Bx"),
                   ("iso2022_jp", b"\x1b$B\x30"), ("iso2022_kr", b"\x1b$)C\x0e\x30\x21\x0fx"),
                   ("utf_8_sig", b"\xef\xbb\xbf\xed\xa0\x80"), ("utf_8_sig", b"\xc0\x80"), ("utf_8_sig", b"\xf4\x90\x80\x80"),
                   ("euc_kr", b"\xa4\xd4\xa4\xa1\xa4\xbf\xa4\xd4"), ("euc_kr", b"\xa4\xd4\xa4\xa3\xa4\xbf\xa4\xd4"),
                   ("euc_kr", b"\xa4\xd4\xa4\xa1\xa4\xbf"), ("euc_kr", b"\xa4\xd4\xa4\xa1\xa4\xd4\xa4\xd4")]:
    print(name, data.hex())
)",
                                               names);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<DecodeCase> cases;
    for (const std::string& line : testing::split_lines(r.out)) {
        // Codec names hold no space, so the first one ends the name. An empty hex part is valid
        // and gives an empty input.
        auto space = line.find(' ');
        cases.push_back({line.substr(0, space), testing::from_hex(line.substr(space + 1))});
    }
    expect_decodes_like_python(cases);
}

// Every two-byte code of every double-byte set that an ISO-2022 codec can
// designate, each in a text of its own; left out are the codes that the C
// library's converters read otherwise: a wave dash, a dash and two brackets
// as their full-width or other forms, one more KS X 1001 code, and JIS X 0213
// plane 1 codes that only its 2004 edition (which CPython's iso2022_jp_3 does
// not read) assigns.
bool iconv_reads_otherwise(std::string_view codec, std::string_view text) {
    // Each key is the codec with the escape sequence and the two code bytes, without the closing
    // escape and newline, so the caller must ask before it adds those.
    static const std::set<std::pair<std::string_view, std::string_view>> codes = {
        {"iso2022_jp_1", "\x1B$(D\x22\x37"},    {"iso2022_jp_2", "\x1B$(D\x22\x37"},
        {"iso2022_jp_2", "\x1B$(C\x22\x68"},    {"iso2022_jp_3", "\x1B$(O\x21\x3D"},
        {"iso2022_jp_3", "\x1B$(O\x22\x32"},    {"iso2022_jp_3", "\x1B$(O\x22\x56"},
        {"iso2022_jp_3", "\x1B$(O\x22\x57"},    {"iso2022_jp_3", "\x1B$(O\x2E\x21"},
        {"iso2022_jp_3", "\x1B$(O\x2F\x7E"},    {"iso2022_jp_3", "\x1B$(O\x4F\x54"},
        {"iso2022_jp_3", "\x1B$(O\x4F\x7E"},    {"iso2022_jp_3", "\x1B$(O\x74\x27"},
        {"iso2022_jp_3", "\x1B$(O\x7E\x7A"},    {"iso2022_jp_3", "\x1B$(O\x7E\x7B"},
        {"iso2022_jp_3", "\x1B$(O\x7E\x7C"},    {"iso2022_jp_3", "\x1B$(O\x7E\x7D"},
        {"iso2022_jp_3", "\x1B$(O\x7E\x7E"},    {"iso2022_jp_2004", "\x1B$(Q\x21\x3D"},
        {"iso2022_jp_2004", "\x1B$(Q\x22\x32"}, {"iso2022_jp_2004", "\x1B$(Q\x22\x56"},
        {"iso2022_jp_2004", "\x1B$(Q\x22\x57"},
    };
    return codes.contains({codec, text});
}

TEST(Codecs, Iso2022MatchCPythonOnEveryDesignatedCode) {
    VEXORIN_REQUIRE_PYTHON();
    // Maps each codec to the escapes that select its double-byte sets. A set added here may need
    // new entries in iconv_reads_otherwise.
    const std::vector<std::pair<std::string, std::vector<std::string>>> designations = {
        {"iso2022_jp", {"\x1B$@", "\x1B$B"}},
        {"iso2022_jp_1", {"\x1B$B", "\x1B$(D"}},
        {"iso2022_jp_2", {"\x1B$B", "\x1B$A", "\x1B$(C", "\x1B$(D"}},
        {"iso2022_jp_3", {"\x1B$B", "\x1B$(O", "\x1B$(P"}},
        {"iso2022_jp_2004", {"\x1B$B", "\x1B$(Q", "\x1B$(P"}},
    };
    std::vector<DecodeCase> cases;
    for (const auto& [codec, escapes] : designations)
        for (const std::string& escape : escapes)
            for (int a = 0x21; a < 0x7F; ++a)
                for (int b = 0x21; b < 0x7F; ++b) {
                    std::string text = escape + static_cast<char>(a) + static_cast<char>(b);
                    // The filter sees the bare escape and code. The ending added afterwards
                    // switches back to ASCII before the newline, so each text is complete and
                    // leaves no state behind.
                    if (!iconv_reads_otherwise(codec, text))
                        cases.push_back({codec, text + "\x1B(B\n"});
                }
    expect_decodes_like_python(cases);
}

// Names become lower case, dots stay, and other punctuation and spaces turn into underscores, with
// none left at either end. A name made only of dashes therefore ends up empty.
TEST(Codecs, NormalizeEncodingName) {
    EXPECT_EQ(normalize_encoding_name("UTF-8"), "utf_8");
    EXPECT_EQ(normalize_encoding_name("  latin 1 "), "latin_1");
    EXPECT_EQ(normalize_encoding_name("iso_646.irv:1991"), "iso_646.irv_1991");
    EXPECT_EQ(normalize_encoding_name("--"), "");
}

// Every alias and codec name, in several spellings, finds the codec module
// that CPython's registry finds (or nothing where it finds nothing).
TEST(Codecs, EverySpellingLooksUpLikeCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // Starts with odd spellings that the tables would not produce. The literal after the accented
    // letter is split so that the digit 1 is not read as part of the hex escape.
    std::vector<std::string> spellings = {"",
                                          "cp_1252",
                                          "foo.bar",
                                          "iso_646.irv:1991",
                                          "utf.8",
                                          "8859 1",
                                          "latin\xc3\xa9"
                                          "1",
                                          "\xc3\xa9utf8",
                                          "undefined",
                                          "rot13",
                                          "mbcs",
                                          "aliases",
                                          "UTF-8",
                                          "  latin 1 ",
                                          "utf8_ucs4",
                                          "iso8859.1"};
    // Adds seven spellings per name: as it is, upper case, with dashes, spaces or dots for
    // underscores, wrapped in stray separators, and with an x at the end, which tests that a near
    // miss is not accepted by mistake.
    auto variants = [&](std::string s) {
        spellings.push_back(s);
        std::string upper = s, dashed = s, spaced = s, dotted = s;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::replace(dashed.begin(), dashed.end(), '_', '-');
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        std::replace(dotted.begin(), dotted.end(), '_', '.');
        for (const std::string& v : {upper, dashed, spaced, dotted, " -" + s + "- ", s + "x"})
            spellings.push_back(v);
    };
    for (const CodecAlias& a : CODEC_ALIASES)
        variants(std::string(a.alias));
    for (const Codec& c : CODEC_TABLE)
        variants(std::string(c.name));
    // A newline ends every spelling, including the last. The script cuts off only the empty piece
    // after it, so an empty spelling still counts as a line and the results stay in step.
    std::string input;
    for (const std::string& s : spellings)
        input += s + "\n";
    // Prints the module of the incremental decoder, so that all aliases of a codec give one name,
    // as UTF-8 gives utf_8. That name is what the table's codec names are compared with.
    testing::RunResult r = testing::run_python(R"(
import codecs, sys
for line in sys.stdin.buffer.read().decode("utf-8").split("\n")[:-1]:
    try:
        print(codecs.lookup(line).incrementaldecoder.__module__.removeprefix("encodings."))
    except LookupError:
        print("-")
)",
                                               {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto expected = testing::split_lines(r.out);
    ASSERT_EQ(expected.size(), spellings.size());
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        // The lookup expects a normalized name, so the raw spelling goes through
        // normalize_encoding_name first; the decoding tests pass table names and skip that step.
        const Codec* codec = lookup_codec(normalize_encoding_name(spellings[i]));
        EXPECT_EQ(codec ? std::string(codec->name) : "-", expected[i])
            << "'" << spellings[i] << "'";
    }
}

} // namespace
} // namespace vexorin
