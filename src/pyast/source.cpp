/*
 * Finds which codec a module's bytes are written in, decodes them and turns line breaks into "\n".
 * Detection looks at the first line and, only if that is blank or a comment, at the second; a
 * byte-order mark is set aside first and limits what may be declared. The result then goes through
 * one shared decoding step, which refuses codecs that do not give text. Reading a source
 * translates newlines after that step, while plain decoding returns its text as it is. Errors
 * travel as variant alternatives, so each stage checks for one before going on.
 */
#include "pyast/source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pyast/codecs.h"
#include "pyast/pyrepr.h"

namespace vexorin {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_space_tab_ff(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The bytes up to and including the first "\n" from `from`, or to the end.
std::string_view line_at(std::string_view bytes, std::size_t from) {
    std::size_t nl = bytes.find('\n', from);
    return bytes.substr(from,
                        nl == std::string_view::npos ? std::string_view::npos : nl + 1 - from);
}

bool valid_utf8(std::string_view line) {
    static const Codec* utf8 = lookup_codec("utf_8");
    return decode_bytes(*utf8, line).has_value();
}

// Whether every byte is below 0x80, eight at a time.
bool all_ascii(std::string_view bytes) {
    // The top bit of each of eight bytes; the test does not depend on the machine's byte order.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, as the bytes may start at an unaligned
        // address.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & kHighBits)
            return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// The text of a source's bytes in its codec. Most sources are UTF-8 and all ASCII, which
// is its own text: that is told by a word-wide scan instead of a walk over every sequence.
std::optional<std::string> decode_source_bytes(const Codec& codec, std::string_view bytes) {
    // The shortcut is for the UTF-8 family alone: in another codec, bytes below 0x80 need not
    // stand for themselves.
    if (codec.family == CodecFamily::Utf8 && all_ascii(bytes))
        return std::string(bytes);
    return decode_bytes(codec, bytes);
}

// The first declared name on a comment line, as written; empty when none.
std::string_view cookie_name(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_space_tab_ff(line[i]))
        ++i;
    if (i == line.size() || line[i] != '#')
        return {};
    std::string_view rest = line.substr(i + 1);
    rest = rest.substr(0, rest.find('\n'));
    // "coding" need not be a word of its own, so "# fileencoding=utf-8" counts. In "# coding
    // style, coding: latin-1" the first hit is followed by a space and passed over, and the second
    // gives "latin-1".
    for (std::size_t at = rest.find("coding"); at != std::string_view::npos;
         at = rest.find("coding", at + 1)) {
        std::size_t k = at + 6;
        if (k >= rest.size() || (rest[k] != ':' && rest[k] != '='))
            continue;
        ++k;
        while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t'))
            ++k;
        std::size_t begin = k;
        while (k < rest.size() && is_name_char(rest[k]))
            ++k;
        // With no name after the sign, as in "coding: *", the search goes on to the next "coding".
        if (k > begin)
            return rest.substr(begin, k - begin);
    }
    return {};
}

// The tokenizer's spelling of a declared name: the UTF-8 and Latin-1 forms
// get one name each, anything else stays as written.
std::string tokenizer_name(std::string_view name) {
    // Twelve characters are enough for the longest form below with its dash, "iso-latin-1-". Only
    // this copy is folded, so an unmatched name is returned with its own case and underscores.
    std::string head(name.substr(0, 12));
    for (char& c : head) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
    }
    // The dash keeps longer names apart: "UTF_8_sig" folds to "utf-8-sig" and gives "utf-8", but
    // "utf-80" is not taken for it.
    auto is_or_starts = [&](std::string_view form) {
        return head == form || head.starts_with(std::string(form) + "-");
    };
    if (is_or_starts("utf-8"))
        return "utf-8";
    if (is_or_starts("latin-1") || is_or_starts("iso-8859-1") || is_or_starts("iso-latin-1"))
        return "iso-8859-1";
    return std::string(name);
}

// What detection settled on. The codec is only pointed to, not owned, and the line is 1 or 2, the
// last one looked at.
struct Detection {
    std::string name;
    const Codec* codec;
    int line;
};

Detection default_detection(bool bom_seen, int line) {
    static const Codec* utf8 = lookup_codec("utf_8");
    return {bom_seen ? "utf-8-sig" : "utf-8", utf8, line};
}

// A first line that lets the second one carry the declaration.
bool blank_or_comment(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_space_tab_ff(line[i]))
        ++i;
    return i == line.size() || line[i] == '#' || line[i] == '\r' || line[i] == '\n';
}

// Settles the encoding from at most two lines. An error on either line ends detection at once, and
// a declaration on the first line wins without the second being read.
std::variant<Detection, std::string> detect(std::string_view bytes, std::string_view path) {
    if (bytes.empty())
        return default_detection(false, 1);
    std::string_view first = line_at(bytes, 0);
    bool bom_seen = false;
    std::string_view tested = first;
    if (first.size() > 2 && first.starts_with(kBom)) {
        // A line of three bytes has no "\n" after the mark, so the whole input is the mark and
        // there is nothing to test.
        if (first.size() == 3)
            return default_detection(true, 1);
        // The mark must go before the line is tested, or a "#" behind it would not be seen as the
        // line's first character.
        tested = first.substr(3);
        bom_seen = true;
    }
    CookieResult cookie = detect_coding_cookie(tested, path, bom_seen);
    if (auto* err = std::get_if<std::string>(&cookie))
        return *err;
    if (auto* found = std::get_if<CodingCookie>(&cookie))
        return Detection{found->name, found->codec, 1};
    if (!blank_or_comment(tested))
        return default_detection(bom_seen, 1);
    // Counted from the untrimmed first line, so the mark's three bytes are included. The result is
    // empty when the first line ran to the end of the input.
    std::string_view second = line_at(bytes, first.size());
    if (second.empty())
        return default_detection(bom_seen, 1);
    cookie = detect_coding_cookie(second, path, bom_seen);
    if (auto* err = std::get_if<std::string>(&cookie))
        return *err;
    if (auto* found = std::get_if<CodingCookie>(&cookie))
        return Detection{found->name, found->codec, 2};
    return default_detection(bom_seen, 2);
}

std::string not_text_message(std::string_view name) {
    return python_str_repr(name) +
           " is not a text encoding; use codecs.open() to handle arbitrary codecs";
}

// Detection and decoding without newline translation.
std::variant<std::pair<std::string, std::string>, SourceError>
detect_and_decode(std::string_view bytes, std::string_view path) {
    auto detected = detect(bytes, path);
    if (auto* err = std::get_if<std::string>(&detected))
        return SourceError{SourceError::Kind::Declaration, std::move(*err)};
    auto& d = std::get<Detection>(detected);
    // Has to come before decoding, so that a byte-to-byte codec gets its own message and not a
    // plain decoding failure.
    if (d.codec->family == CodecFamily::NotText)
        return SourceError{SourceError::Kind::NotTextEncoding, not_text_message(d.name)};
    // Detection names the encoding "utf-8-sig" when it saw a mark; the mark is dropped here so
    // that it does not become part of the text.
    if (d.name.ends_with("-sig") && bytes.starts_with(kBom))
        bytes.remove_prefix(3);
    std::optional<std::string> text = decode_source_bytes(*d.codec, bytes);
    if (!text)
        return SourceError{SourceError::Kind::Undecodable, {}};
    return std::pair{std::move(*text), std::move(d.name)};
}

void translate_newlines(std::string& text) {
    std::size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return;
    // Works in place: the write position never passes the read position, as no break grows.
    // "a\r\nb\rc" becomes "a\nb\nc", with 5 of its 6 bytes kept by the final resize.
    std::size_t out = cr;
    for (std::size_t i = cr; i < text.size();) {
        // text[i] is "\r": it becomes "\n", and a "\n" right after it goes.
        text[out++] = '\n';
        i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        std::size_t next = text.find('\r', i);
        std::size_t end = next == std::string::npos ? text.size() : next;
        // The stretch up to the next "\r" moves as a block; source and target can overlap, which
        // memcpy would not allow.
        std::memmove(text.data() + out, text.data() + i, end - i);
        out += end - i;
        i = end;
    }
    text.resize(out);
}

} // namespace

// The line must be valid UTF-8 before its declaration is even looked for, so a line with stray
// bytes is an error whatever codec it names.
CookieResult detect_coding_cookie(std::string_view line, std::string_view path, bool bom_seen) {
    if (!valid_utf8(line))
        return "invalid or missing encoding declaration for " + python_str_repr(path);
    std::string_view written = cookie_name(line);
    if (written.empty())
        return std::monostate{};
    std::string name = tokenizer_name(written);
    // The lookup uses the normalized name, while the cookie and the messages keep the tokenizer's
    // spelling.
    const Codec* codec = lookup_codec(normalize_encoding_name(name));
    if (!codec)
        return "unknown encoding for " + python_str_repr(path) + ": " + name;
    if (bom_seen) {
        // After a mark only UTF-8 may be declared. Spellings such as "UTF_8" pass, since the name
        // is already folded here.
        if (name != "utf-8")
            return "encoding problem for " + python_str_repr(path) + ": utf-8";
        name = "utf-8-sig";
    }
    return CodingCookie{std::move(name), codec};
}

std::variant<DetectedEncoding, std::string> detect_source_encoding(std::string_view bytes,
                                                                   std::string_view path) {
    auto detected = detect(bytes, path);
    if (auto* err = std::get_if<std::string>(&detected))
        return std::move(*err);
    auto& d = std::get<Detection>(detected);
    return DetectedEncoding{std::move(d.name), d.line};
}

std::variant<SourceText, SourceError> read_source(std::string_view bytes, std::string_view path) {
    auto decoded = detect_and_decode(bytes, path);
    if (auto* err = std::get_if<SourceError>(&decoded))
        return std::move(*err);
    auto& [text, encoding] = std::get<0>(decoded);
    translate_newlines(text);
    return SourceText{std::move(text), std::move(encoding)};
}

std::optional<std::string> decode_with_codec(std::string_view bytes, std::string_view path) {
    auto decoded = detect_and_decode(bytes, path);
    if (auto* ok = std::get_if<0>(&decoded))
        return std::move(ok->first);
    return std::nullopt;
}

LineStarts build_line_starts(std::string_view text) {
    // Braces make this one entry of value 0. "a\nb\n" gives 0, 2, 4: a final "\n" adds a start
    // equal to the text's size.
    LineStarts starts{0};
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        starts.push_back(static_cast<std::uint32_t>(i + 1));
    return starts;
}

std::pair<std::uint32_t, std::uint32_t> line_col_of_offset(const SourceText& source,
                                                           std::uint32_t offset) {
    const LineStarts starts = build_line_starts(source.text);
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    auto line = static_cast<std::uint32_t>(it - starts.begin());
    return {line, offset - starts[line - 1]};
}

} // namespace vexorin
