/*
 * Reports a non-UTF-8 codec, bidirectional controls and a few unescaped invisible or control
 * characters found in a file's raw bytes. check_unicode_source drives it: it settles the codec
 * name, works out one CodecPlan, splits the bytes into lines and sends its findings to the sink
 * line by line. A line is decoded when the plan's codec allows it, so that columns count
 * characters; otherwise the encoded characters are searched for in the bytes. Pure ASCII without
 * the listed controls leaves early, before a plan is made. The functions compare codec names as
 * text, so they rely on the form normalize_codec_name gives.
 */
#include "pycheckers/parse_phase/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/codecs.h"
#include "pyast/source.h"
#include "pyast/unicode.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

struct BomEntry {
    std::string_view bom;
    std::string_view codec;
};

// The four-byte marks stand first because file_codec takes the first entry that matches: FF FE 00
// 00 also begins with the UTF-16 mark FF FE, and would be taken for utf-16le if that row came
// earlier. Their explicit length keeps the NUL bytes in the view.
constexpr std::array<BomEntry, 5> UNICODE_BOM_TABLE = {{
    {std::string_view("\xFF\xFE\x00\x00", 4), "utf-32le"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "utf-32be"},
    {"\xEF\xBB\xBF", "utf-8"},
    {"\xFF\xFE", "utf-16le"},
    {"\xFE\xFF", "utf-16be"},
}};

constexpr std::array<char32_t, 10> BIDI_CONTROL_CHARS = {
    0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200F,
};

struct InvalidChar {
    char32_t cp;
    MsgIndex msgid;
};

// The scans go through this table row by row, so findings within one line come out in table order
// first and by position second: a backspace at column 9 precedes an escape at column 2.
constexpr std::array<InvalidChar, 6> INVALID_CHAR_TABLE = {{
    {0x08, msg::invalid_character_backspace},
    {0x0D, msg::invalid_character_carriage_return},
    {0x1A, msg::invalid_character_sub},
    {0x1B, msg::invalid_character_esc},
    {0x00, msg::invalid_character_nul},
    {0x200B, msg::invalid_character_zero_width_space},
}};

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// `pos` must not exceed s.size(), or the unsigned subtraction wraps round. `word` must be lower
// case, since only the characters of `s` are folded.
bool ascii_iequal_at(std::string_view s, std::size_t pos, std::string_view word) {
    if (s.size() - pos < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (ascii_lower(s[pos + k]) != word[k])
            return false;
    return true;
}

// One match of utf[ -]?(8|16|32)[ -]?(le|be|)?(?:sig)? (any case) at `pos`:
// its length and replacement, or a length of 0.
std::pair<std::size_t, std::string> codec_name_match(std::string_view s, std::size_t pos) {
    if (!ascii_iequal_at(s, pos, "utf"))
        return {0, {}};
    std::size_t at = pos + 3;
    auto separator = [&] {
        if (at < s.size() && (s[at] == ' ' || s[at] == '-'))
            ++at;
    };
    separator();
    std::string_view width;
    for (std::string_view w : {"8", "16", "32"})
        if (s.substr(at, w.size()) == w) {
            width = w;
            break;
        }
    if (width.empty())
        return {0, {}};
    at += width.size();
    // The separator is consumed even when no byte order or "sig" follows it, so "utf-8-" is
    // matched whole and becomes "utf-8".
    separator();
    std::string_view order;
    if (ascii_iequal_at(s, at, "le") || ascii_iequal_at(s, at, "be")) {
        order = s.substr(at, 2);
        at += 2;
    }
    // "sig" is counted in the length but left out of the replacement: "UTF-8-SIG" matches nine
    // characters and becomes "utf-8".
    if (ascii_iequal_at(s, at, "sig"))
        at += 3;
    return {at - pos, "utf-" + std::string(width) + std::string(order)};
}

// Rewrites matches wherever they occur in the name and lower-cases the result, so "UTF 16 LE"
// becomes "utf-16le". An underscore is not a separator here: "utf_8" stays as it is.
std::string normalize_codec_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        auto [len, replacement] = codec_name_match(name, i);
        if (len == 0) {
            out += name[i++];
            continue;
        }
        out += replacement;
        i += len;
    }
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

struct Codec0 {
    std::string name;
    std::uint32_t line;
};

std::optional<Codec0> file_codec(std::string_view bytes) {
    auto detected = detect_source_encoding(bytes, "<source>");
    if (auto* d = std::get_if<DetectedEncoding>(&detected))
        return Codec0{d->name, static_cast<std::uint32_t>(d->line)};
    // Reached when detection gave an error. A byte-order mark on the first line still names the
    // codec; without one there is no codec, and check_unicode_source reports nothing.
    std::string_view first = bytes.substr(
        0, bytes.find('\n') == std::string_view::npos ? bytes.size() : bytes.find('\n') + 1);
    for (const BomEntry& e : UNICODE_BOM_TABLE)
        if (starts_with(first, e.bom))
            return Codec0{std::string(e.codec), 1};
    return std::nullopt;
}

// The names without a byte order get the little-endian mark, in keeping with encode_char_in_codec,
// which writes them little-endian. An unlisted name gives an empty view.
std::string_view bom_of(std::string_view name) {
    if (name == "utf-16")
        return "\xFF\xFE";
    if (name == "utf-32")
        return {"\xFF\xFE\x00\x00", 4};
    for (const BomEntry& e : UNICODE_BOM_TABLE)
        if (e.codec == name)
            return e.bom;
    return {};
}

// Validates the whole piece before decoding, so the loop meets only well-formed sequences and a
// malformed piece gives nothing instead of a partial result.
std::optional<std::vector<char32_t>> decode_utf8_strict(std::string_view piece) {
    if (!unicode::is_valid_utf8(piece))
        return std::nullopt;
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < piece.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(piece, i);
        out.push_back(c.cp);
        i += c.len;
    }
    return out;
}

// How the pieces of one file are searched: worked out once per file.
struct CodecPlan {
    std::string name;
    const Codec* codec = nullptr; // for names other than "utf-8"
    // Bytes per code unit, by which scan_bytes divides a byte offset to get a position: 4 for
    // utf-32, 2 for utf-16, otherwise 1.
    std::size_t unit = 1;
    std::string line_end;
    std::vector<std::string> bidi_needles;
    // Parallel to INVALID_CHAR_TABLE; an entry is empty when the codec cannot write that
    // character.
    std::array<std::optional<std::string>, INVALID_CHAR_TABLE.size()> invalid_needles;
};

CodecPlan make_plan(std::string name) {
    CodecPlan plan;
    plan.unit = starts_with(name, "utf-32") ? 4 : starts_with(name, "utf-16") ? 2 : 1;
    plan.line_end = encode_char_in_codec('\n', name).value_or("\n");
    if (starts_with(name, "utf"))
        for (char32_t cp : BIDI_CONTROL_CHARS)
            if (auto enc = encode_char_in_codec(cp, name))
                plan.bidi_needles.push_back(std::move(*enc));
    for (std::size_t k = 0; k < INVALID_CHAR_TABLE.size(); ++k)
        plan.invalid_needles[k] = encode_char_in_codec(INVALID_CHAR_TABLE[k].cp, name);
    if (name != "utf-8")
        plan.codec = lookup_codec(normalize_encoding_name(name));
    // The name is moved only now because the steps above still read it.
    plan.name = std::move(name);
    return plan;
}

// An empty result means the piece cannot be decoded here, and the caller then searches its bytes
// instead.
std::optional<std::vector<char32_t>> decode_piece(std::string_view piece, const CodecPlan& plan) {
    if (plan.name == "utf-8")
        return decode_utf8_strict(piece);
    const Codec* codec = plan.codec;
    if (codec == nullptr)
        return std::nullopt;
    std::vector<char32_t> out;
    switch (codec->family) {
    case CodecFamily::Utf8:
        return decode_utf8_strict(piece);
    case CodecFamily::Ascii:
    case CodecFamily::Latin1:
        // One byte gives one code point, so positions equal byte offsets. For Latin-1 the byte's
        // value is the code point; for ASCII a byte from 128 up fails the whole piece.
        for (unsigned char b : piece) {
            if (codec->family == CodecFamily::Ascii && b >= 128)
                return std::nullopt;
            out.push_back(b);
        }
        return out;
    case CodecFamily::SingleByteTable:
        for (unsigned char b : piece) {
            if (codec->table[b] == kUndefinedByte)
                return std::nullopt;
            out.push_back(codec->table[b]);
        }
        return out;
    default:
        return std::nullopt;
    }
}

// Positions in first-recorded order; a position recorded again keeps its place.
struct Records {
    std::vector<std::pair<std::size_t, MsgIndex>> entries;
    std::unordered_map<std::size_t, std::size_t> index_of; // position -> entry
    void record(std::size_t pos, MsgIndex msgid) {
        // entries.size() is the index a new entry is about to take, so the map and the vector stay
        // in step. For a known position the map is unchanged and the later message replaces the
        // earlier one.
        auto [at, fresh] = index_of.try_emplace(pos, entries.size());
        if (fresh)
            entries.emplace_back(pos, msgid);
        else
            entries[at->second].second = msgid;
    }
};

// Calls `hit` with every occurrence of `needle` in `hay` unless one is at 0.
template <class Hay, class Needle, class Hit>
void occurrences(const Hay& hay, const Needle& needle, Hit hit) {
    std::vector<std::size_t> found;
    // The search resumes one element after a match, not after its end, so overlapping matches
    // count too.
    for (std::size_t at = hay.find(needle); at != Hay::npos; at = hay.find(needle, at + 1)) {
        if (at == 0)
            return;
        found.push_back(at);
    }
    for (std::size_t at : found)
        hit(at);
}

void scan_decoded(const std::vector<char32_t>& cps, Records& records) {
    std::u32string_view piece(cps.data(), cps.size());
    for (const InvalidChar& ic : INVALID_CHAR_TABLE) {
        // A carriage return right before the final line feed belongs to the line end and is not
        // reported. In "a\rb\r\n", of size 5, the one at 3 is skipped (5 - 2) and the one at 1 is
        // recorded.
        const bool crlf_end = ic.cp == 0x0D && piece.size() > 1 && piece.back() == 0x0A;
        occurrences(piece, ic.cp, [&](std::size_t at) {
            if (!(crlf_end && at == piece.size() - 2))
                records.record(at, ic.msgid);
        });
    }
}

void scan_bytes(std::string_view piece, const CodecPlan& plan, Records& records) {
    const std::string& line_end = plan.line_end;
    for (std::size_t k = 0; k < INVALID_CHAR_TABLE.size(); ++k) {
        const std::optional<std::string>& enc = plan.invalid_needles[k];
        if (!enc || piece.find(*enc) == std::string_view::npos)
            continue;
        const InvalidChar& ic = INVALID_CHAR_TABLE[k];
        // The same line-end exception, measured in encoded bytes. "a\r\n" in utf-16le takes 6
        // bytes, and its carriage return starts at 2, which is 6 - 2 * 2.
        const bool crlf_end =
            ic.cp == 0x0D && piece.ends_with(line_end) && piece.size() >= 2 * line_end.size();
        occurrences(piece, std::string_view(*enc), [&](std::size_t at) {
            if (!(crlf_end && at == piece.size() - 2 * line_end.size()))
                records.record(at / plan.unit, ic.msgid);
        });
    }
}

bool has_bidi_control(std::string_view piece, const CodecPlan& plan) {
    for (const std::string& needle : plan.bidi_needles)
        if (piece.find(needle) != piece.npos)
            return true;
    return false;
}

// Pieces keep their line end and are views into `bytes`. Input that ends with a line end gives no
// empty last piece, and empty input gives none at all. `line_end` must not be empty, or the loop
// would not advance.
std::vector<std::string_view> split_at(std::string_view bytes, std::string_view line_end) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t at = bytes.find(line_end); at != bytes.npos;
         at = bytes.find(line_end, begin)) {
        pieces.push_back(bytes.substr(begin, at + line_end.size() - begin));
        begin = at + line_end.size();
    }
    if (begin < bytes.size())
        pieces.push_back(bytes.substr(begin));
    return pieces;
}

// Must name the same ASCII characters as INVALID_CHAR_TABLE: text that passes plain_ascii is not
// searched, so a control missing here would go unreported.
bool reported_ascii_control(unsigned char b) {
    return b == 0x08 || b == 0x0D || b == 0x1A || b == 0x1B || b == 0x00;
}

// Whether UTF-8 bytes can hold nothing the checker reports: ASCII without any of the
// table's control characters (the other characters it looks for are all non-ASCII).
// Eight bytes at a time: a word of ASCII bytes none of which is below 0x20 passes
// whole; a word with such a byte (a tab, a line feed) is looked at byte by byte.
bool plain_ascii(std::string_view bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & kHighs)
            return false;
        // Subtracting 0x20 from a smaller ASCII byte sets its high bit: 0x09 gives 0xE9, while
        // 0x41 gives 0x21. A borrow may also flag the byte above, which costs only the closer look
        // below.
        if (((word - 0x20 * kOnes) & ~word & kHighs) == 0)
            continue;
        for (std::size_t k = 0; k < 8; ++k)
            if (reported_ascii_control(static_cast<unsigned char>(p[i + k])))
                return false;
    }
    for (; i < n; ++i) {
        auto b = static_cast<unsigned char>(p[i]);
        if (b >= 0x80 || reported_ascii_control(b))
            return false;
    }
    return true;
}

// The names for which bom_of gives a mark. It is cut from the first line so that column 1 is the
// first real character.
constexpr std::array<std::string_view, 7> BOM_DROPPING_CODECS = {
    "utf-8", "utf-16", "utf-16le", "utf-16be", "utf-32", "utf-32le", "utf-32be",
};

} // namespace

std::optional<std::string> encode_char_in_codec(char32_t cp, std::string_view name) {
    std::string out;
    if (name == "utf-8") {
        unicode::append_utf8(out, cp);
    } else if (starts_with(name, "utf-16")) {
        // Writes a single 16-bit unit, so `cp` must be below 0x10000, as the characters of both
        // tables are. U+200B becomes 0B 20, or 20 0B for utf-16be.
        const auto v = static_cast<std::uint16_t>(cp);
        out = name == "utf-16be" ? std::string{char(v >> 8), char(v & 0xFF)}
                                 : std::string{char(v & 0xFF), char(v >> 8)};
    } else if (starts_with(name, "utf-32")) {
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((cp >> (8 * (name == "utf-32be" ? 3 - k : k))) & 0xFF);
    } else if (cp < 128) {
        out += static_cast<char>(cp);
    } else {
        return std::nullopt;
    }
    return out;
}

bool unicode_messages_enabled(const RunStates& states) {
    if (states.empty())
        return true;
    return states.any_enabled(flagged_messages([](MessageFlags f) { return f.unicode; }));
}

void check_unicode_source(std::string_view bytes, const UnicodeFindingSink& sink) {
    std::optional<Codec0> codec = file_codec(bytes);
    if (!codec)
        return;
    const std::string name = normalize_codec_name(codec->name);
    const bool wide = starts_with(name, "utf-16") || starts_with(name, "utf-32");
    // Sent before the early return below, so a file in another codec is reported whatever its text
    // holds.
    if (name != "utf-8")
        sink(UnicodeFinding{wide ? msg::invalid_unicode_codec : msg::bad_file_encoding, codec->line,
                            0});
    const bool utf8 = name == "utf-8";
    if (utf8 && plain_ascii(bytes))
        return;
    const CodecPlan plan = make_plan(name);
    // In utf-16le a line feed is 0A 00; splitting at the lone 0A would push the 00 into the next
    // line and shift it by a byte.
    const std::string line_end = wide ? plan.line_end : "\n";
    const bool drops_bom = std::find(BOM_DROPPING_CODECS.begin(), BOM_DROPPING_CODECS.end(),
                                     name) != BOM_DROPPING_CODECS.end();
    std::uint32_t n = 0;
    for (std::string_view piece : split_at(bytes, line_end)) {
        ++n;
        if (n == 1 && drops_bom && starts_with(piece, bom_of(name)))
            piece.remove_prefix(bom_of(name).size());
        if (utf8 && plain_ascii(piece))
            continue;
        if (has_bidi_control(piece, plan))
            sink(UnicodeFinding{msg::bidirectional_unicode, n, 0});
        // Fresh for each piece, as positions start again at 0 on each line.
        Records records;
        if (auto cps = decode_piece(piece, plan))
            scan_decoded(*cps, records);
        else
            scan_bytes(piece, plan, records);
        // Positions count from 0 and columns from 1, so position 4 is reported as column 5.
        for (auto& [pos, msgid] : records.entries)
            sink(UnicodeFinding{msgid, n, static_cast<std::uint32_t>(pos + 1)});
    }
}

} // namespace vexorin
