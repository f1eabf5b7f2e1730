// Turning the bytes of a Python source file into text as CPython 3.12 decodes
// it for compilation: byte-order mark, coding declaration on line 1 or 2,
// codec, universal newlines.  Nothing here reads a file: the path is only
// quoted in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/codecs_gen.h"

namespace vexorin {

// Byte offsets of line starts: 0, then i + 1 for every "\n" at offset i.
using LineStarts = std::vector<std::uint32_t>;

struct SourceText {
    std::string text;     // UTF-8, no byte-order mark, every line break "\n"
    std::string encoding; // "utf-8", "utf-8-sig" or the declared name
};

struct SourceError {
    enum class Kind : std::uint8_t {
        Declaration,     // the declaration is unusable (message set)
        NotTextEncoding, // a byte-to-byte codec was declared (message set)
        Undecodable,     // the bytes are not valid in the codec (no message)
    };
    Kind kind;
    std::string message;
};

struct DetectedEncoding {
    std::string name;
    int line; // 1 or 2: how many lines detection looked at
};

struct CodingCookie {
    std::string name;
    const Codec* codec;
};

// Nothing (no declaration on the line), a cookie, or an error message.
using CookieResult = std::variant<std::monostate, CodingCookie, std::string>;

std::variant<SourceText, SourceError> read_source(std::string_view bytes, std::string_view path);

// As read_source, but line breaks are left as they are; every failure, and
// codecs that never decode, give nothing.
std::optional<std::string> decode_with_codec(std::string_view bytes, std::string_view path);

// Only the detection: the encoding name and its line, or the error message.
std::variant<DetectedEncoding, std::string> detect_source_encoding(std::string_view bytes,
                                                                   std::string_view path);

// The coding declaration of one line (its bytes, "\n" included when present).
CookieResult detect_coding_cookie(std::string_view line, std::string_view path, bool bom_seen);

LineStarts build_line_starts(std::string_view text);

// 1-based line and 0-based byte column of a byte offset of `source.text` (its line
// starts found anew: for a lookup now and then).
std::pair<std::uint32_t, std::uint32_t> line_col_of_offset(const SourceText& source,
                                                           std::uint32_t offset);

} // namespace vexorin
