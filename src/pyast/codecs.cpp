#include "pyast/codecs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

using unicode::append_utf8;

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <typename Row, typename Key>
const Row* bisect(const auto& table, std::string_view name, Key key) {
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [&](const Row& row, std::string_view n) { return key(row) < n; });
    return it != table.end() && key(*it) == name ? &*it : nullptr;
}

const Codec* find_codec(std::string_view module) {
    return bisect<Codec>(CODEC_TABLE, module, [](const Codec& c) { return c.name; });
}

const CodecAlias* find_alias(std::string_view alias) {
    return bisect<CodecAlias>(CODEC_ALIASES, alias, [](const CodecAlias& a) { return a.alias; });
}

// Length of the valid UTF-8 sequence at `s[i]` (CPython's strict rules: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4 ? 4
                                               : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b == 0xE0)
        lo = 0xA0;
    else if (b == 0xED)
        hi = 0x9F;
    else if (b == 0xF0)
        lo = 0x90;
    else if (b == 0xF4)
        hi = 0x8F;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return len;
}

std::optional<std::string> decode_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Source text is nearly all ASCII: take it eight bytes at a time.
        if (std::uint64_t word; i + 8 <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        std::size_t len = utf8_sequence_length(bytes, i);
        if (len == 0)
            return std::nullopt;
        i += len;
    }
    return std::string(bytes);
}

std::optional<std::string> decode_table(const char32_t* table, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) {
        if (table == nullptr) {
            append_utf8(out, b);
            continue;
        }
        if (table[b] == kUndefinedByte)
            return std::nullopt;
        append_utf8(out, table[b]);
    }
    return out;
}

std::optional<std::string> decode_ascii(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (b >= 0x80)
            return std::nullopt;
    return std::string(bytes);
}

// One iconv conversion descriptor, closed on scope exit.
class Converter {
  public:
    Converter(const char* to, std::string_view from)
        : cd_(iconv_open(to, std::string(from).c_str())) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// The whole input through iconv into UTF-8; nothing on an invalid or
// incomplete sequence.
std::optional<std::string> iconv_all(const Converter& conv, std::string_view bytes) {
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t used = 0;
    bool flushing = false;
    for (;;) {
        char* op = out.data() + used;
        std::size_t out_left = out.size() - used;
        std::size_t r = flushing ? iconv(conv.get(), nullptr, nullptr, &op, &out_left)
                                 : iconv(conv.get(), &in, &in_left, &op, &out_left);
        used = out.size() - out_left;
        if (r != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        if (errno != E2BIG)
            return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

// The first character of `bytes` through iconv (into UTF-32LE): the bytes it
// took, 0 when iconv refuses it.
std::size_t iconv_one_char(const Converter& conv, std::string_view bytes, std::string& out) {
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    for (std::size_t size : {4, 8, 16}) {
        char buf[16];
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        char* op = buf;
        std::size_t out_left = size;
        iconv(conv.get(), &in, &in_left, &op, &out_left);
        std::size_t took = bytes.size() - in_left;
        if (took != 0) {
            for (std::size_t k = 0; k + 4 <= size - out_left; k += 4) {
                std::uint32_t cp;
                std::memcpy(&cp, buf + k, 4);
                append_utf8(out, cp);
            }
            return took;
        }
        if (errno != E2BIG)
            return 0;
    }
    return 0;
}

const MultibyteFix* find_fix(const Codec& codec, std::uint32_t key) {
    auto it = std::lower_bound(codec.fixes.begin(), codec.fixes.end(), key,
                               [](const MultibyteFix& f, std::uint32_t k) { return f.key < k; });
    return it != codec.fixes.end() && it->key == key ? &*it : nullptr;
}

std::size_t emit_fix(const MultibyteFix& fix, std::size_t length, std::string& out) {
    if (fix.code_point == kInvalidSequence)
        return 0;
    append_utf8(out, fix.code_point);
    if (fix.second)
        append_utf8(out, fix.second);
    return length;
}

// An euc_kr make-up sequence at `bytes` (which begins A4 D4) as its syllable:
// the 8 bytes it takes, 0 when it is not a valid one.
std::size_t euc_kr_makeup(std::string_view bytes, std::string& out) {
    if (bytes.size() < 8)
        return 0;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    if (b(2) != 0xA4 || b(4) != 0xA4 || b(6) != 0xA4)
        return 0;
    auto jamo = [](const std::array<std::uint8_t, 30>& table, unsigned char c) {
        return c >= 0xA1 && c <= 0xBE ? table[c - 0xA1] : 0xFF;
    };
    unsigned initial = jamo(EUC_KR_INITIALS, b(3));
    unsigned vowel = b(5) >= 0xBF && b(5) <= 0xD3 ? b(5) - 0xBF : 0xFF;
    unsigned final = b(7) == 0xD4 ? 0 : jamo(EUC_KR_FINALS, b(7));
    if (initial == 0xFF || vowel == 0xFF || final == 0xFF)
        return 0;
    append_utf8(out, 0xAC00 + initial * 588 + vowel * 28 + final);
    return 8;
}

// Stateless codecs, one character at a time: ASCII bytes stay ASCII unless a
// correction says otherwise (iconv's tables turn 0x5C into a currency sign for
// some codecs, CPython's for others), and the generated corrections bring the
// other sequences in line with CPython.
std::optional<std::string> decode_by_char(const Codec& codec, const Converter& conv,
                                          std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // Fixes are sorted by key, so those of single ASCII bytes come first.
    bool ascii_fixed = !codec.fixes.empty() && codec.fixes.front().key < (1u << 24 | 0x80);
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80 && !(ascii_fixed && find_fix(codec, 1u << 24 | lead))) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::string_view rest = bytes.substr(i);
        std::size_t took = 0;
        auto at = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(rest[k]));
        };
        const MultibyteFix* quad =
            rest.size() > 3 && at(1) >= '0' && at(1) <= '9'
                ? find_fix(codec, std::uint32_t{lead} << 24 | at(1) << 16 | at(2) << 8 | at(3))
                : nullptr;
        const MultibyteFix* triple =
            lead == 0x8F && rest.size() > 2
                ? find_fix(codec, 3u << 24 | lead << 16 | at(1) << 8 | at(2))
                : nullptr;
        const MultibyteFix* pair =
            rest.size() > 1 ? find_fix(codec, 2u << 24 | lead << 8 | at(1)) : nullptr;
        bool lead_alone = pair && pair->code_point == kLeadAlone;
        if (lead == 0xA4 && rest.size() > 1 && at(1) == 0xD4 && codec.name == "euc_kr")
            took = euc_kr_makeup(rest, out);
        else if (quad)
            took = emit_fix(*quad, 4, out);
        else if (triple)
            took = emit_fix(*triple, 3, out);
        else if (pair && !lead_alone)
            took = emit_fix(*pair, 2, out);
        else if (const MultibyteFix* single = find_fix(codec, 1u << 24 | lead))
            took = emit_fix(*single, 1, out);
        else
            // No character of these codecs is longer than four bytes; a longer
            // input only makes iconv convert ahead and back up.
            took = iconv_one_char(conv, rest.substr(0, lead_alone ? 1 : 4), out);
        if (took == 0)
            return std::nullopt;
        i += took;
    }
    return out;
}

// utf_16 and utf_32 read a byte-order mark and otherwise take little-endian
// order, as CPython does on this platform (iconv would take big-endian);
// utf_8_sig drops a leading mark.
std::pair<std::string_view, std::string_view> resolve_byte_order(std::string_view charset,
                                                                 std::string_view bytes) {
    auto starts = [&](std::string_view p) { return bytes.substr(0, p.size()) == p; };
    using namespace std::literals;
    if (charset == "UTF-16") {
        if (starts("\xFE\xFF"sv))
            return {"UTF-16BE", bytes.substr(2)};
        return {"UTF-16LE", starts("\xFF\xFE"sv) ? bytes.substr(2) : bytes};
    }
    if (charset == "UTF-8")
        return {charset, starts("\xEF\xBB\xBF"sv) ? bytes.substr(3) : bytes};
    if (charset == "UTF-32") {
        if (starts("\x00\x00\xFE\xFF"sv))
            return {"UTF-32BE", bytes.substr(4)};
        return {"UTF-32LE", starts("\xFF\xFE\x00\x00"sv) ? bytes.substr(4) : bytes};
    }
    return {charset, bytes};
}

// CPython designates GB 2312 in ISO-2022-JP-2 with the long form "ESC $ ( A",
// which iconv reads as text; the short form "ESC $ A" means the same.
std::string short_gb2312_designations(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t at = out.find("\x1B$(A"); at != std::string::npos;
         at = out.find("\x1B$(A", at))
        out.erase(at + 2, 1);
    return out;
}

std::optional<std::string> decode_multibyte(const Codec& codec, std::string_view bytes) {
    std::string rewritten;
    if (codec.iconv_charset == "ISO-2022-JP-2") {
        rewritten = short_gb2312_designations(bytes);
        bytes = rewritten;
    }
    auto [charset, body] = resolve_byte_order(codec.iconv_charset, bytes);
    if (charset == "UTF-8")
        return decode_utf8(body); // iconv's would take code points above U+10FFFF
    Converter conv(codec.char_by_char ? "UTF-32LE" : "UTF-8", charset);
    if (!conv.ok())
        return decode_table(nullptr, bytes); // this iconv lacks the codec
    if (codec.char_by_char)
        return decode_by_char(codec, conv, body);
    return iconv_all(conv, body);
}

} // namespace

std::string normalize_encoding_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool punct = false;
    for (char c : name) {
        if (!is_ascii_alnum(c) && c != '.') {
            punct = true;
            continue;
        }
        if (punct && !out.empty())
            out += '_';
        punct = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

const Codec* lookup_codec(std::string_view normalized) {
    const CodecAlias* alias = find_alias(normalized);
    if (!alias && normalized.find('.') != std::string_view::npos) {
        std::string dotless(normalized);
        std::replace(dotless.begin(), dotless.end(), '.', '_');
        alias = find_alias(dotless);
    }
    if (alias)
        if (const Codec* codec = find_codec(alias->codec))
            return codec;
    if (normalized.find('.') != std::string_view::npos)
        return nullptr;
    return find_codec(normalized);
}

std::optional<std::string> decode_bytes(const Codec& codec, std::string_view bytes) {
    switch (codec.family) {
    case CodecFamily::Utf8:
        return decode_utf8(bytes);
    case CodecFamily::Ascii:
        return decode_ascii(bytes);
    case CodecFamily::Latin1:
    case CodecFamily::ByteFallback:
        return decode_table(nullptr, bytes);
    case CodecFamily::SingleByteTable:
        return decode_table(codec.table, bytes);
    case CodecFamily::Multibyte:
        return decode_multibyte(codec, bytes);
    case CodecFamily::Undefined:
    case CodecFamily::NotText:
        break;
    }
    return std::nullopt;
}

} // namespace vexorin
