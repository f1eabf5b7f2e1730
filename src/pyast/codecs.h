// Codec names as CPython's codec registry understands them, and decoding bytes
// with the codecs of `CODEC_TABLE`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyast/codecs_gen.h"

namespace vexorin {

// The registry's normalisation: ASCII letters lower-cased, ASCII letters,
// digits and "." kept, every other run of characters between two kept ones
// turned into one "_", leading and trailing ones dropped.
std::string normalize_encoding_name(std::string_view name);

// The codec CPython's registry finds for a normalised name, or null.
const Codec* lookup_codec(std::string_view normalized);

// `bytes` decoded with `codec` into UTF-8, or nothing when they are not valid in
// it.  NotText and Undefined codecs never decode.  A byte-order mark is kept
// (utf_16 and utf_32 read theirs, as CPython does).
std::optional<std::string> decode_bytes(const Codec& codec, std::string_view bytes);

} // namespace vexorin
