// The codec tables generated from CPython 3.12's encodings package
// (tools/gen_codecs.py writes codecs_gen.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vexorin {

// How the program decodes bytes with a codec.
enum class CodecFamily : std::uint8_t {
    Utf8 = 0,            // strict UTF-8
    Ascii = 1,           // bytes 0x00 to 0x7F only
    Latin1 = 2,          // each byte is the code point of the same value
    SingleByteTable = 3, // each byte through `Codec::table`
    ByteFallback = 4,    // no decoder of its own here: decoded like Latin1
    Undefined = 5,       // decoding always fails
    NotText = 6,         // a byte-to-byte codec: refused for source text
    Multibyte = 7,       // through iconv's `Codec::iconv_charset` (like Latin1 when absent)
};

// A sequence of one to four bytes that iconv decodes otherwise than CPython.
// `key` is length << 24 | the bytes (a four-byte sequence: its bytes alone).
// `code_point` is CPython's character (`second`, when not 0, its second code
// point), kInvalidSequence where CPython refuses the sequence, or kLeadAlone
// where CPython reads the pair's first byte as a character of its own.
struct MultibyteFix {
    std::uint32_t key;
    std::uint32_t code_point;
    std::uint32_t second;
};
inline constexpr std::uint32_t kInvalidSequence = 0xFFFFFFFF;
inline constexpr std::uint32_t kLeadAlone = 0xFFFFFFFE;

// Marks a byte that a single-byte table leaves undefined.
inline constexpr char32_t kUndefinedByte = 0xFFFE;

struct Codec {
    std::string_view name; // the codec's module name, e.g. "cp1252"
    CodecFamily family;
    const char32_t* table;               // 256 entries for SingleByteTable, else null
    std::string_view iconv_charset;      // Multibyte only
    bool char_by_char;                   // Multibyte: a stateless ASCII-compatible codec
    std::span<const MultibyteFix> fixes; // sorted by key
};

struct CodecAlias {
    std::string_view alias;
    std::string_view codec;
};

// Sorted by name (byte order).
extern const std::array<Codec, 118> CODEC_TABLE;
// Sorted by alias (byte order).
extern const std::array<CodecAlias, 324> CODEC_ALIASES;

// euc_kr's eight-byte Hangul make-up sequences (A4 D4, then A4 and a jamo
// byte three times): the initial and the final consonant index of a jamo byte
// (byte - 0xA1), 0xFF where the byte is none.  The vowel is byte - 0xBF.
extern const std::array<std::uint8_t, 30> EUC_KR_INITIALS;
extern const std::array<std::uint8_t, 30> EUC_KR_FINALS;

} // namespace vexorin
