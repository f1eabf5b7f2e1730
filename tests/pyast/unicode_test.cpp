// Every code point's character data against CPython 3.12's own answers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "pyast/unicode.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

using namespace vexorin::unicode;

// Prints, one fact a line:
//   P cp category flags   where the properties change (flags: printable space alpha
//                         alnum numeric decimal digit identifier-start identifier-continue)
//   N cp name             every named code point
//   A cp alias            every name alias that "\N{...}" accepts
//   L result name         what "\N{name}" gives for probe names ("-" for an error)
//   K cp nfkc             code points whose NFKC differs from themselves
//   S text nfkc           NFKC of longer strings
// Code point lists are hex numbers joined by ",".
constexpr const char* kDumpScript = R"PY(
import ctypes, random, sys, unicodedata
out = []
def hexes(s): return ",".join("%X" % ord(c) for c in s)
prev = None
for cp in range(0x110000):
    c = chr(cp)
    flags = "".join("1" if f else "0" for f in (
        c.isprintable(), c.isspace(), c.isalpha(), c.isalnum(), c.isnumeric(),
        c.isdecimal(), c.isdigit(), c.isidentifier(), ("a" + c).isidentifier()))
    props = (unicodedata.category(c), flags)
    if props != prev:
        out.append("P %X %s %s" % (cp, props[0], flags))
        prev = props
    name = unicodedata.name(c, None)
    if name:
        out.append("N %X %s" % (cp, name))
    if not 0xD800 <= cp <= 0xDFFF:
        n = unicodedata.normalize("NFKC", c)
        if n != c:
            out.append("K %X %s" % (cp, hexes(n)))

get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
get_pointer.restype = ctypes.c_void_p
get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
capi = get_pointer(unicodedata._ucnhash_CAPI, b"unicodedata._ucnhash_CAPI")
getname = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_int,
                           ctypes.c_int)(ctypes.cast(capi, ctypes.POINTER(ctypes.c_void_p))[0])
buf = ctypes.create_string_buffer(256)
code = 0xF0000
aliases = []
while getname(code, buf, 256, 1):
    aliases.append(buf.value.decode())
    code += 1

def escape(name):
    try:
        return hexes(eval('"\\N{%s}"' % name))
    except SyntaxError:
        return "-"
for a in aliases:
    out.append("A %s %s" % (escape(a), a))

rng = random.Random(12)
leads = ["G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ", "C", "K",
         "T", "P", "H", "A", "E", "O", "U", "I", "Y", "W", "NG", "X"]
probes = ["hangul syllable ga", "HANGUL SYLLABLE ga", "hangul SYLLABLE GA", "HANGUL SYLLABLE",
          "HANGUL SYLLABLE ", "HANGUL SYLLABLE GAGG", "HANGUL SYLLABLE A",
          "cjk unified ideograph-4E00", "CJK UNIFIED IDEOGRAPH-4e00",
          "CJK UNIFIED IDEOGRAPH-04E00", "CJK UNIFIED IDEOGRAPH-4E0",
          "CJK UNIFIED IDEOGRAPH-004E00", "CJK UNIFIED IDEOGRAPH-F900",
          "CJK UNIFIED IDEOGRAPH-2A6E0", "CJK UNIFIED IDEOGRAPH-", "Cjk compatibility ideograph-f900",
          "KEYCAP DIGIT ONE", "LATIN SMALL LETTER A ", " LATIN SMALL LETTER A",
          "LATIN  SMALL LETTER A", "latin small letter a", "LaTiN SmAlL LeTtEr A", "nul", "Bel",
          "byte order mark", "TANGUT IDEOGRAPH-17000", "LATIN SMALL LETTER \u00c9", "A", "",
          "NUSHU CHARACTER-1B170", "nushu character-1b170", "NUSHU CHARACTER-1B17",
          "X" * 300]
probes += ["HANGUL SYLLABLE " + "".join(rng.choice(leads) for _ in range(rng.randint(1, 4)))
           for _ in range(3000)]
names = [l.split(" ", 2)[2] for l in out if l[0] == "N"]
probes += [n.lower() for n in rng.sample(names, 2000)]
probes += [a.lower() for a in aliases]
for p in probes:
    out.append("L %s %s" % (escape(p), p))

pool = [chr(cp) for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF and
        (unicodedata.combining(chr(cp)) or unicodedata.decomposition(chr(cp)))]
pool += [chr(cp) for cp in range(0x1100, 0x1200)] + list("aeiouAEIOU\uac00\uac01")
texts = ["\ufb01", "\uff21\uff42c", "e\u0301", "\uac00\u11a8", "\u1100\u1161\u11a8",
         "\u210c\U0001d522", "x\u0327\u0301", "A\u030a\u0301", "\u1e9b\u0323"]
texts += ["".join(rng.choice(pool) for _ in range(rng.randint(2, 6))) for _ in range(5000)]
for t in texts:
    out.append("S %s %s" % (hexes(t), hexes(unicodedata.normalize("NFKC", t))))
sys.stdout.write("\n".join(out) + "\n")
)PY";

struct Dump {
    std::vector<std::string> lines;
};

// The script runs once, on the first call, and all three tests read the same lines. A failed run
// is reported in whichever test calls first, and the others then see whatever output there was.
const Dump& dump() {
    static const Dump d = [] {
        Dump out;
        RunResult r = run_python(kDumpScript);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            out.lines.push_back(line);
        return out;
    }();
    return d;
}

// Splits "X a b rest with spaces" into a, b (the rest kept whole).
std::pair<std::string, std::string> fields(const std::string& line) {
    // The search starts behind the tag and its space. From "N 41 LATIN CAPITAL LETTER A" it gives
    // "41" and the whole name. Spaces at the end of a name survive, which the probes with a
    // trailing space depend on.
    auto space = line.find(' ', 2);
    return {line.substr(2, space - 2), space == std::string::npos ? "" : line.substr(space + 1)};
}

// The text "65,301" becomes U+0065 and U+0301. Empty pieces are skipped, so an empty text gives an
// empty string.
std::u32string code_points(const std::string& hexes) {
    std::u32string out;
    std::istringstream in(hexes);
    for (std::string h; std::getline(in, h, ',');)
        if (!h.empty())
            out += static_cast<char32_t>(std::stoul(h, nullptr, 16));
    return out;
}

// The dump carries code points, while nfkc takes and returns UTF-8, so both the input and the
// expected result pass through here.
std::string utf8(const std::u32string& cps) {
    std::string out;
    for (char32_t c : cps)
        append_utf8(out, c);
    return out;
}

// The order must match the tuple of flags in the script, since the two strings are compared as a
// whole. The letter A gives 101100011. The last two flags are held against isidentifier() of the
// character alone and after an "a", so an underscore has to count as a start.
std::string our_flags(char32_t c) {
    bool f[] = {is_printable(c), is_space(c), is_alpha(c),     is_alnum(c),       is_numeric(c),
                is_decimal(c),   is_digit(c), is_xid_start(c), is_xid_continue(c)};
    std::string s;
    for (bool b : f)
        s += b ? '1' : '0';
    return s;
}

TEST(Unicode, PropertiesOfEveryCodePointMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // Each entry opens a run that lasts until the next one. The script starts with no previous
    // value, so the first entry is always code point 0.
    std::vector<std::pair<char32_t, std::string>> changes; // cp -> "cat flags"
    for (const auto& line : dump().lines)
        if (line[0] == 'P') {
            auto [cp, rest] = fields(line);
            changes.emplace_back(static_cast<char32_t>(std::stoul(cp, nullptr, 16)), rest);
        }
    ASSERT_FALSE(changes.empty());
    // The count also ends the loop below after 20 mismatches, so that one broken table does not
    // print over a million lines.
    int failures = 0;
    std::size_t k = 0;
    for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
        // Moves on to the last run that starts at or before c. The digits 0 to 9 share one entry
        // at U+0030, for example, so k stays put from 0x30 to 0x39. It only moves forward, because
        // c only grows.
        while (k + 1 < changes.size() && changes[k + 1].first <= c)
            ++k;
        std::string ours = std::string(category_name(general_category(c))) + " " + our_flags(c);
        if (ours != changes[k].second) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": ours " << ours
                          << ", CPython " << changes[k].second;
            ++failures;
        }
    }
    // One past the last code point is still a legal argument and must read as unassigned and not
    // printable.
    EXPECT_EQ(general_category(0x110000), Category::Cn);
    EXPECT_FALSE(is_printable(0x110000));
}

TEST(Unicode, EveryNameAndAliasLooksUpAsCPythonDoes) {
    VEXORIN_REQUIRE_PYTHON();
    std::unordered_map<char32_t, std::string> names;
    int failures = 0, aliases = 0, probes = 0;
    // The counter goes up only on a mismatch, because the right side is not evaluated when ok is
    // true. Unlike the property test, this one runs to the end and merely stops reporting after
    // 20.
    auto check = [&](bool ok, const std::string& what) {
        if (!ok && failures++ < 20)
            ADD_FAILURE() << what;
    };
    for (const auto& line : dump().lines) {
        auto [first, rest] = fields(line);
        if (line[0] == 'N') {
            auto cp = static_cast<char32_t>(std::stoul(first, nullptr, 16));
            // Kept for the opposite direction, checked at the end from code point to name.
            names[cp] = rest;
            // The lookup gives an optional, and an empty one is unequal to any code point, so a
            // name that is not found fails as well.
            check(lookup_name(rest) == cp, "lookup " + rest);
        } else if (line[0] == 'A' || line[0] == 'L') {
            // Stays empty when CPython refused the name, and then our lookup has to refuse it too.
            // This is how bad spacing, wrong digits and incomplete names among the probes are
            // tested.
            std::optional<char32_t> want;
            if (first != "-")
                want = code_points(first)[0];
            check(lookup_name(rest) == want, "lookup \"" + rest + "\" expected " + first);
            (line[0] == 'A' ? aliases : probes)++;
        }
    }
    // These lower bounds catch a dump that is empty or cut short, which would otherwise leave
    // little to compare and pass.
    EXPECT_GT(names.size(), 100000u);
    EXPECT_GT(aliases, 400);
    EXPECT_GT(probes, 5000);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Aliases are not stored in names, so they must not come back here. U+0007 can be looked
        // up as BEL, yet its character name has to be empty, as for every code point without a
        // name.
        auto it = names.find(c);
        check(character_name(c) == (it == names.end() ? "" : it->second),
              "name of U+" + std::to_string(c));
    }
}

TEST(Unicode, NfkcMatchesCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::unordered_map<char32_t, std::u32string> changed;
    int failures = 0, texts = 0;
    for (const auto& line : dump().lines) {
        auto [first, rest] = fields(line);
        // Single characters are only collected here, because the ones that do not change have no
        // line and need the loop below. The longer strings carry input and result together and are
        // compared at once.
        if (line[0] == 'K') {
            changed[code_points(first)[0]] = code_points(rest);
        } else if (line[0] == 'S') {
            ++texts;
            auto input = utf8(code_points(first));
            if (nfkc(input) != utf8(code_points(rest)) && failures++ < 20)
                ADD_FAILURE() << "NFKC of " << first << " should be " << rest;
        }
    }
    EXPECT_GT(changed.size(), 1000u);
    EXPECT_GT(texts, 1000);
    // The limit of 20 is shared with the strings above: if those already reached it, this loop
    // does not run.
    for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
        // Surrogates have no valid UTF-8 form, and the script leaves them out as well.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        auto it = changed.find(c);
        // A character without a line must stay as it is. The ligature U+FB01 has one and must
        // become the two letters "fi".
        std::u32string want = it == changed.end() ? std::u32string(1, c) : it->second;
        if (nfkc(utf8(std::u32string(1, c))) != utf8(want)) {
            ADD_FAILURE() << "NFKC of U+" << std::hex << static_cast<unsigned>(c);
            ++failures;
        }
    }
}

} // namespace
} // namespace vexorin::testing
