// Python format specs ("[[fill]align][sign][#][0][width][grouping][.precision][type]")
// and the widening, alignment and digit grouping that every presentation shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexorin {

// No constant text grows beyond this many bytes: such a result is refused before its
// buffer is allocated (CPython would build it; a linter has no use for it).
inline constexpr std::size_t kMaxConstTextBytes = 100'000'000;

struct FormatSpec {
    bool has_precision = false;
    std::uint64_t precision = 0;  // at most 2^63-1
    std::uint64_t width = 0;      // at most 2^63-1; 0 when absent
    char32_t fill = U' ';         // as written; see effective_fill
    std::optional<char> align;    // '<', '=', '>' or '^'
    std::optional<char> sign;     // '+', '-' or ' '
    std::optional<char> grouping; // ',' or '_'
    std::optional<char32_t> type; // judged by the presentation that reads it
    bool alternate = false;       // '#'
    bool zero = false;            // '0' before the width, with no fill written
};

// Parses a spec as CPython 3.12 does. Nothing for a spec CPython rejects whatever the
// value ("z", a width or precision above 2^63-1, "." without digits, characters after
// the type, a grouping the type does not take) and for one this program does not
// model (digits other than ASCII in the width or precision).
std::optional<FormatSpec> parse_format_spec(std::string_view spec);

// The fill in effect: "0" under the "0" flag, whatever the alignment.
char32_t effective_fill(const FormatSpec& spec);
// The alignment in effect: as written, else "=" for a number under the "0" flag, else
// ">" for numbers and "<" for text.
char effective_align(const FormatSpec& spec, bool numeric);

// Characters (not bytes) of UTF-8 text.
std::size_t count_chars(std::string_view utf8);

// The first `count` characters of UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view utf8, std::uint64_t count);

// The text widened to the format spec's width with its fill; "=" puts the fill after a
// leading sign and a "0b"/"0o"/"0x" prefix (either case). Nothing when the result
// would pass kMaxConstTextBytes.
std::optional<std::string> pad_to_width(std::string_view text, const FormatSpec& spec,
                                        bool numeric);

// The digits with `separator` between groups of `size`, counted from the right. When
// `min_width` is positive the digits are first widened with zeros, grouped as they
// go, until the grouped text is at least that wide (so a new group may begin).
std::string group_digits(std::string_view digits, char separator, std::size_t size,
                         std::int64_t min_width = 0);

// A formatted number in the parts that alignment and zero fill tell apart.
struct NumberText {
    char sign = 0;              // '-', '+', ' ', or 0 for none
    std::string_view prefix;    // "0x" and the like, after the sign
    std::string_view digits;    // the leading run of digits, which is grouped
    bool decimal_point = false; // a '.' after the digits
    std::string_view remainder; // fraction, exponent, '%', or the character of "c"
};

// Writes a number as CPython lays it out: [fill][sign][prefix][zero fill][grouped
// digits][.][remainder][fill]. A "0" fill with "=" alignment widens the digits and
// their groups rather than padding. `group_size` 0 means no grouping. Nothing when
// the result would pass kMaxConstTextBytes.
std::optional<std::string> layout_number(const NumberText& number, const FormatSpec& spec,
                                         std::size_t group_size);

} // namespace vexorin
