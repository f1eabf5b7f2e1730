// Unicode character data from the generated tables; NFKC from utf8proc.
#include "pyast/unicode.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <utf8proc.h>

#include "pyast/unicode_tables.h"

namespace vexorin::unicode {

namespace t = tables;

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Looks up in two stages: the high bits of the code point choose a block, and the block with the
// low bits chooses a record, so equal blocks and equal records can be shared. A record packs the
// general category together with the property bits that has() tests.
std::uint16_t record(char32_t cp) {
    // Larger values would index past the block table; they get the unassigned category instead.
    if (cp > kMaxCodePoint)
        return static_cast<std::uint16_t>(Category::Cn);
    std::size_t block = t::kBlockIndex[cp >> t::kBlockShift];
    return t::kRecords[t::kBlocks[(block << t::kBlockShift) + (cp & t::kBlockMask)]];
}

bool has(char32_t cp, std::uint16_t bit) {
    return (record(cp) & bit) != 0;
}

// --- Hangul syllables: named from their jamo, as the Unicode standard composes them.

constexpr char32_t kHangulFirst = 0xAC00;
constexpr int kVowelCount = 21, kTrailCount = 28;
// A jamo's position in its table is its number in the syllable arithmetic, so the order must not
// change. The empty lead at 11 marks a syllable that begins with its vowel, the empty trail at 0
// one without a final consonant.
constexpr std::array<std::string_view, 19> kLeads = {"G", "GG", "N", "D",  "DD", "R", "M",
                                                     "B", "BB", "S", "SS", "",   "J", "JJ",
                                                     "C", "K",  "T", "P",  "H"};
constexpr std::array<std::string_view, kVowelCount> kVowels = {
    "A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
    "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
constexpr std::array<std::string_view, kTrailCount> kTrails = {
    "",   "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
    "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};
constexpr std::string_view kHangulPrefix = "HANGUL SYLLABLE ";
constexpr std::string_view kIdeographPrefix = "CJK UNIFIED IDEOGRAPH-";

// The longest jamo of `table` that `text` starts with (the first of equal lengths),
// as (index, length); index -1 when none does.
template <std::size_t N>
std::pair<int, std::size_t> longest_jamo(std::string_view text,
                                         const std::array<std::string_view, N>& table) {
    int best = -1;
    std::size_t best_len = 0;
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t len = table[i].size();
        // Testing `best` as well as the length lets an empty entry match when nothing has matched
        // yet; by length alone, 0 <= 0 would skip it and names without a lead would fail.
        if (best >= 0 && len <= best_len)
            continue;
        if (text.substr(0, len) == table[i]) {
            best = static_cast<int>(i);
            best_len = len;
        }
    }
    return {best, best_len};
}

// Takes lead, vowel and trail greedily from the front. HAN splits into 18, 0 and 4, giving (18 *
// 21 + 0) * 28 + 4 = 10588, which added to 0xAC00 is 0xD55C.
std::optional<char32_t> hangul_code(std::string_view jamo) {
    auto [l, l_len] = longest_jamo(jamo, kLeads);
    jamo.remove_prefix(l_len);
    auto [v, v_len] = longest_jamo(jamo, kVowels);
    jamo.remove_prefix(v_len);
    auto [tr, t_len] = longest_jamo(jamo, kTrails);
    jamo.remove_prefix(t_len);
    // A part that failed removed nothing, so checking all of them here is enough. Leftover text,
    // as in HANX, also refuses the name.
    if (l < 0 || v < 0 || tr < 0 || !jamo.empty())
        return std::nullopt;
    return kHangulFirst + static_cast<char32_t>((l * kVowelCount + v) * kTrailCount + tr);
}

bool is_hangul_syllable(char32_t cp) {
    return cp >= kHangulFirst && cp < kHangulFirst + 19 * kVowelCount * kTrailCount;
}

// The inverse of hangul_code, for syllables only: an offset of 10588 gives lead 10588 / 588 = 18,
// vowel 4 / 28 = 0 and trail 10588 % 28 = 4, so HAN.
std::string hangul_name(char32_t cp) {
    int s = static_cast<int>(cp - kHangulFirst);
    std::string name(kHangulPrefix);
    name += kLeads[s / (kVowelCount * kTrailCount)];
    name += kVowels[s % (kVowelCount * kTrailCount) / kTrailCount];
    name += kTrails[s % kTrailCount];
    return name;
}

// --- Unified ideographs: named by their code point in upper-case hex.

bool is_unified_ideograph(char32_t cp) {
    for (std::size_t i = 0; i < t::kUnifiedIdeographRangeCount; ++i)
        if (cp >= t::kUnifiedIdeographs[i].first && cp <= t::kUnifiedIdeographs[i].last)
            return true;
    return false;
}

std::optional<char32_t> ideograph_code(std::string_view hex) {
    // The length limit also keeps the value below from overflowing. Lower-case digits are refused.
    if (hex.size() != 4 && hex.size() != 5)
        return std::nullopt;
    char32_t v = 0;
    for (char c : hex) {
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<char32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<char32_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    if (!is_unified_ideograph(v))
        return std::nullopt;
    return v;
}

// Digits are produced lowest first into the buffer and then copied out backwards; 0x1F with four
// digits becomes 001F. Eight places hold any 32-bit value, so `min_digits` may be at most 8.
void append_hex(std::string& out, char32_t cp, int min_digits) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[cp & 0xF];
        cp >>= 4;
    } while (cp != 0 || n < min_digits);
    while (n > 0)
        out += buf[--n];
}

// --- The name table.

char32_t entry_code(std::size_t entry) {
    // Names are numbered in runs of consecutive code points, with two parallel arrays giving each
    // run's first entry and first code. The search finds the first run that starts after `entry`,
    // and the one before it holds the entry. If runs start at entries 0 and 95, entry 100 is the
    // second run's first code plus 5.
    const auto* first = t::kNameRunFirstEntry;
    const auto* run = std::upper_bound(first, first + t::kNameRunCount, entry) - 1;
    std::size_t r = static_cast<std::size_t>(run - first);
    return t::kNameRunFirstCode[r] + static_cast<char32_t>(entry - *run);
}

std::string entry_name(std::size_t entry) {
    // Only every sixteenth entry has its start stored; the lengths of those between are added up.
    // Entry 35 starts at kNameStarts[2] plus the lengths of 32, 33 and 34. Lengths count encoded
    // bytes, not letters.
    std::size_t pos = t::kNameStarts[entry / 16];
    for (std::size_t k = entry & ~std::size_t{15}; k < entry; ++k)
        pos += t::kNameLengths[k];
    std::size_t end = pos + t::kNameLengths[entry];
    std::string name;
    while (pos < end) {
        unsigned id = static_cast<unsigned char>(t::kNameBytes[pos++]);
        // Ids from kOneByteWord up take two bytes, the first carrying the high part. Were the
        // threshold 200, bytes 201 and 5 would give (1 << 8 | 5) + 200 = 461.
        if (id >= t::kOneByteWord)
            id = ((id - t::kOneByteWord) << 8 | static_cast<unsigned char>(t::kNameBytes[pos++])) +
                 t::kOneByteWord;
        // Id 0 is no word: it stands for a hyphen and the entry's own code point in hex. It must
        // be handled before the word lookup, where id - 1 would wrap around.
        if (id == 0) {
            name += '-';
            append_hex(name, entry_code(entry), 4);
            continue;
        }
        if (!name.empty())
            name += ' ';
        // Word ids start at 1, and a word runs from the end of the previous one to its own end.
        // The first has no predecessor and starts at 0.
        std::uint32_t begin = id >= 2 ? t::kWordEnds[id - 2] : 0;
        name.append(t::kWordText + begin, t::kWordEnds[id - 1] - begin);
    }
    return name;
}

// Expects upper case. Names are not stored as text, so each comparison of the first search
// rebuilds one through entry_name; both tables must be sorted in string_view order. Aliases are
// tried only after the names proper.
std::optional<char32_t> table_code(std::string_view upper) {
    const auto* by_name = t::kNamesByName;
    const auto* it =
        std::lower_bound(by_name, by_name + t::kNameCount, upper,
                         [](std::uint16_t e, std::string_view key) { return entry_name(e) < key; });
    if (it != by_name + t::kNameCount && entry_name(*it) == upper)
        return entry_code(*it);
    const auto* aliases = t::kAliases;
    const auto* a =
        std::lower_bound(aliases, aliases + t::kAliasCount, upper,
                         [](const t::NameAlias& x, std::string_view key) { return x.name < key; });
    if (a != aliases + t::kAliasCount && a->name == upper)
        return a->code;
    return std::nullopt;
}

} // namespace

Category general_category(char32_t cp) {
    return static_cast<Category>(record(cp) & t::kCategoryMask);
}

std::string_view category_name(Category c) {
    // Indexed by the enumerator's value, so the order has to follow Category.
    static constexpr std::string_view names[] = {
        "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
        "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn",
    };
    return names[static_cast<int>(c)];
}

bool is_printable(char32_t cp) {
    return has(cp, t::kPrintable);
}
// The code points with Unicode's White_Space property, written out. is_space reads a table bit
// instead, so the two need not agree.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Steps back by whole characters and stops at the first malformed byte, which is kept. The result
// is a view into the caller's text.
std::string_view rstrip_white_space(std::string_view text) {
    while (!text.empty()) {
        Utf8Char c = decode_utf8_before(text, text.size());
        if (!c.valid || !is_white_space(c.cp))
            break;
        text.remove_suffix(c.len);
    }
    return text;
}

std::string_view strip_white_space(std::string_view text) {
    while (!text.empty()) {
        Utf8Char c = decode_utf8(text, 0);
        if (!c.valid || !is_white_space(c.cp))
            break;
        text.remove_prefix(c.len);
    }
    return rstrip_white_space(text);
}

bool is_space(char32_t cp) {
    return has(cp, t::kSpace);
}
bool is_alpha(char32_t cp) {
    return has(cp, t::kAlpha);
}
bool is_alnum(char32_t cp) {
    return has(cp, t::kAlnum);
}
bool is_numeric(char32_t cp) {
    return has(cp, t::kNumeric);
}
bool is_decimal(char32_t cp) {
    return has(cp, t::kDecimal);
}
bool is_digit(char32_t cp) {
    return has(cp, t::kDigit);
}
bool is_xid_start(char32_t cp) {
    return has(cp, t::kIdStart);
}
bool is_xid_continue(char32_t cp) {
    return has(cp, t::kIdContinue);
}

std::optional<char32_t> lookup_name(std::string_view name) {
    // The computed names match only as written in upper case; the others in any case.
    if (name.starts_with(kHangulPrefix))
        return hangul_code(name.substr(kHangulPrefix.size()));
    if (name.starts_with(kIdeographPrefix))
        return ideograph_code(name.substr(kIdeographPrefix.size()));
    // Must be no shorter than the longest name or alias in the tables, or that one could not be
    // found.
    constexpr std::size_t kLongestName = 128;
    if (name.empty() || name.size() > kLongestName)
        return std::nullopt;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return table_code(upper);
}

// Returns an empty string for a code point without a name.
std::string character_name(char32_t cp) {
    if (is_hangul_syllable(cp))
        return hangul_name(cp);
    if (is_unified_ideograph(cp)) {
        std::string name(kIdeographPrefix);
        append_hex(name, cp, 4);
        return name;
    }
    const auto* codes = t::kNameRunFirstCode;
    const auto* run = std::upper_bound(codes, codes + t::kNameRunCount, cp);
    if (run == codes)
        return {};
    std::size_t r = static_cast<std::size_t>(run - codes) - 1;
    std::size_t next_entry =
        r + 1 < t::kNameRunCount ? t::kNameRunFirstEntry[r + 1] : t::kNameCount;
    std::size_t entry = t::kNameRunFirstEntry[r] + (cp - codes[r]);
    // A run ends where the next one's entries begin. If a run starts at entry 10 with code 0x100
    // and the next at entry 15, then 0x104 is entry 14, while 0x105 would reach 15 and lies in the
    // gap between runs.
    if (entry >= next_entry)
        return {};
    return entry_name(entry);
}

// `i` must be inside `s`. On malformed input the result is the single byte at `i`, marked invalid
// with length 1, so a caller can step over it and go on.
Utf8Char decode_utf8(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1, true};
    std::size_t len;
    char32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only values past
    // 0x10FFFF. That is why two-byte sequences need no range check at the end.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return {c, 1, false};
    }
    if (i + len > s.size())
        return {c, 1, false};
    for (std::size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return {c, 1, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values that fit a shorter form (E0 80 80 would be 0), surrogates, and anything past
    // the last code point.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return {c, 1, false};
    return {cp, len, true};
}

// `end` must be at least 1. Backs up over at most three continuation bytes to find where the last
// character may begin.
Utf8Char decode_utf8_before(std::string_view s, std::size_t end) {
    std::size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80)
        --begin;
    Utf8Char d = decode_utf8(s, begin);
    // The character must stop exactly at `end`. For an A followed by a stray 0x80, decoding from
    // the A succeeds but ends one byte short, so the stray byte is reported as invalid instead.
    if (d.valid && begin + d.len == end)
        return d;
    return {static_cast<unsigned char>(s[end - 1]), 1, false};
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        Utf8Char d = decode_utf8(s, i);
        if (!d.valid)
            return false;
        i += d.len;
    }
    return true;
}

// The caller has to pass a valid scalar value: a surrogate would come out as three bytes that
// decode_utf8 refuses.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string nfkc(std::string_view utf8) {
    utf8proc_uint8_t* out = nullptr;
    // COMPOSE with COMPAT selects NFKC. The length is passed explicitly, so zero bytes in the text
    // do not end it.
    auto n = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
        static_cast<utf8proc_ssize_t>(utf8.size()), &out,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
    // On an error, such as malformed UTF-8, the input comes back unchanged, so a caller cannot
    // tell failure from text that was already normal.
    if (n < 0)
        return std::string(utf8);
    // utf8proc allocates the buffer with malloc and leaves it to the caller, hence the copy and
    // then free.
    std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

} // namespace vexorin::unicode
