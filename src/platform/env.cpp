/*
 * Reads environment variables as checked text and turns such text into numbers. A variable that is
 * unset or fails the byte-by-byte UTF-8 check gives nullopt, so callers see both cases alike. The
 * 32-bit parser narrows the result of the 64-bit one.
 */
#include "platform/env.h"

#include <cstdlib>

namespace vexorin {
namespace {

// Well-formed UTF-8: no overlong forms, no surrogates.
bool is_utf8_text(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        if (len == 0 || i + len > s.size())
            return false;
        // The mask keeps the lead byte's payload bits: for three bytes, 0x7F >> 3 is 0x0F.
        std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms show only after decoding: C0 80 gives 0, below the two-byte minimum 0x80.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

std::optional<std::string> utf8_env(const char* name) {
    const char* v = std::getenv(name);
    if (v && is_utf8_text(v))
        return std::string(v);
    return std::nullopt;
}

std::optional<std::uint64_t> parse_unsigned_switch(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently:
        // 18446744073709551615 passes, but a last digit of 6 is refused.
        if (value > (UINT64_MAX - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::optional<std::uint32_t> parse_unsigned_switch_u32(std::string_view text) {
    auto v = parse_unsigned_switch(text);
    if (!v || *v > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

} // namespace vexorin
