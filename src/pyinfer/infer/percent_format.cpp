/*
 * Carries out Python's `%` formatting of a string. `percent_format_text` walks the template,
 * copies the literal stretches, and takes every specifier through parsing, argument lookup,
 * conversion and padding. An `ArgCursor` lives through the whole walk and records which arguments
 * were used, so that leftovers are noticed at the end. A step that cannot give its text returns an
 * empty optional, which ends the walk with no partial result.
 */
#include "pyinfer/infer/percent_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/format_spec.h"
#include "pyinfer/infer/number_format.h"
#include "pyinfer/protocols/const_equality.h"

namespace vexorin {

namespace {

// These bound what `read_digits` accepts, and a larger number fails the whole format. The limits
// on text size are applied later, in `int_text`, `padded` and the functions they rely on.
constexpr std::uint64_t kMaxWidth = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kMaxPrecision = std::numeric_limits<std::int32_t>::max();

// `has_precision` tells ".0" from no precision at all: "%.0f" shows no fraction, "%f" shows six
// digits.
struct Specifier {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    std::uint64_t width = 0;
    bool has_precision = false;
    std::uint64_t precision = 0;
    char conversion = 0;
};

// Where the unkeyed arguments stand: the next tuple item, or whether the single
// value (or the mapping itself) may still be taken.
struct ArgCursor {
    // `next` serves tuples; `single_left` serves a single value and a mapping.
    std::size_t next = 0;
    bool single_left = true;
};

// An argument: a constant, or the whole mapping (for an unkeyed %s or %r).
struct Fetched {
    // One of the two pointers is set. They point into the caller's `PercentArgs`, which has to
    // outlive them.
    const ConstValue* value = nullptr;
    const PercentMapping* mapping = nullptr;
};

// Having no digits is not a failure but reads as 0, so a missing width is 0 and "%.f" has
// precision 0.
std::optional<std::uint64_t> read_digits(std::string_view t, std::size_t& pos, std::uint64_t max) {
    std::uint64_t value = 0;
    for (; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos) {
        std::uint64_t digit = static_cast<std::uint64_t>(t[pos] - '0');
        // Tested before multiplying, so `value` cannot overflow. With a maximum of 2147483647 and
        // 214748364 read so far, a 7 is accepted and an 8 is refused.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Flags, width, precision and length modifiers, then the conversion character.
std::optional<Specifier> parse_specifier(std::string_view t, std::size_t& pos) {
    Specifier spec;
    // Flags come in any order and may repeat. Zeros met here are flags, so "%05d" has the zero
    // flag and width 5.
    for (; pos < t.size(); ++pos) {
        char c = t[pos];
        if (c == '-')
            spec.left = true;
        else if (c == '+')
            spec.plus = true;
        else if (c == ' ')
            spec.space = true;
        else if (c == '#')
            spec.alternate = true;
        else if (c == '0')
            spec.zero = true;
        else
            break;
    }
    auto width = read_digits(t, pos, kMaxWidth);
    if (!width)
        return std::nullopt;
    spec.width = *width;
    if (pos < t.size() && t[pos] == '.') {
        ++pos;
        auto precision = read_digits(t, pos, kMaxPrecision);
        if (!precision)
            return std::nullopt;
        spec.has_precision = true;
        spec.precision = *precision;
    }
    // One length modifier is skipped; CPython reads a second one as the conversion.
    if (pos < t.size() && (t[pos] == 'h' || t[pos] == 'l' || t[pos] == 'L'))
        ++pos;
    // The template ended before a conversion character, as in "%5".
    if (pos >= t.size())
        return std::nullopt;
    // Whatever stands here is taken as the conversion, even the "*" of "%*d"; `converted_text`
    // turns down the ones it does not know.
    spec.conversion = t[pos++];
    return spec;
}

std::optional<Fetched> fetch_unkeyed(const PercentArgs& args, ArgCursor& cursor) {
    if (auto* tuple = std::get_if<PercentTuple>(&args)) {
        // More specifiers than items fails the format.
        if (cursor.next >= tuple->items.size())
            return std::nullopt;
        return Fetched{&tuple->items[cursor.next++], nullptr};
    }
    if (!cursor.single_left)
        return std::nullopt;
    cursor.single_left = false;
    if (auto* single = std::get_if<PercentSingle>(&args))
        return Fetched{&single->value, nullptr};
    return Fetched{nullptr, &std::get<PercentMapping>(args)};
}

// "%(key)": the key runs to the parenthesis that balances the opening one; a key
// holding parentheses itself is not modelled.
std::optional<Fetched> fetch_keyed(std::string_view t, std::size_t& pos, const PercentArgs& args,
                                   ArgCursor& cursor) {
    // `pos` enters on the opening parenthesis and leaves just past the closing one. For "(ab)s"
    // the key starts at 1 and the loop stops at 4, so the length is 4 - 1 - 1 = 2.
    std::size_t start = ++pos;
    int depth = 1;
    for (; pos < t.size() && depth > 0; ++pos)
        depth += t[pos] == '(' ? 1 : t[pos] == ')' ? -1 : 0;
    if (depth > 0)
        return std::nullopt;
    std::string_view key = t.substr(start, pos - 1 - start);
    auto* mapping = std::get_if<PercentMapping>(&args);
    if (!mapping || key.find('(') != std::string_view::npos)
        return std::nullopt;
    // A keyed value takes the one unkeyed turn: a later unkeyed %s finds none.
    cursor.single_left = false;
    for (const auto& [k, v] : mapping->entries) {
        // Keys held in another form than `Str` do not match, and a key that is not found fails the
        // format.
        auto* s = std::get_if<ConstValue::Str>(&k.data);
        if (s && s->utf8 == key)
            return Fetched{&v, nullptr};
    }
    return std::nullopt;
}

std::optional<std::string> repr_text(const ConstValue& value) {
    if (auto* s = std::get_if<ConstValue::Str>(&value.data))
        return python_str_repr(s->utf8);
    if (auto* s = std::get_if<ConstValue::StrCodePoints>(&value.data))
        return python_code_points_repr(s->code_points);
    return constant_str_text(value);
}

// Keys and values both appear as reprs, even under %s, as in "{'a': 1}".
std::optional<std::string> mapping_text(const PercentMapping& mapping) {
    std::string out = "{";
    for (std::size_t i = 0; i < mapping.entries.size(); ++i) {
        auto key = repr_text(mapping.entries[i].first);
        auto value = repr_text(mapping.entries[i].second);
        if (!key || !value)
            return std::nullopt;
        if (i > 0)
            out += ", ";
        out += *key;
        out += ": ";
        out += *value;
        // Tested after every entry, so a large mapping stops early.
        if (out.size() > kMaxConstTextBytes)
            return std::nullopt;
    }
    return out + "}";
}

// The magnitude digits and sign of an integer argument. Floats count only for the
// decimal conversions, as their exact integral part.
struct IntDigits {
    bool negative = false;
    std::string digits;
};

// Bools count as 1 and 0 in every base. Value kinds other than bool, int64 and finite double give
// nothing.
std::optional<IntDigits> int_digits(const ConstValue& value, int base, bool upper) {
    if (auto* b = std::get_if<bool>(&value.data))
        return IntDigits{false, *b ? "1" : "0"};
    if (auto* i = std::get_if<std::int64_t>(&value.data)) {
        // The negation is done unsigned because the smallest int64 has no positive counterpart.
        std::uint64_t magnitude =
            *i < 0 ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
        return IntDigits{*i < 0, digits_in_base(magnitude, base, upper)};
    }
    auto* d = std::get_if<double>(&value.data);
    if (!d || base != 10 || !std::isfinite(*d))
        return std::nullopt;
    // Truncation goes toward zero, so -3.7 gives "3" with a minus. For -0.5 the whole part is
    // -0.0, which is not below zero, and the text is "0" without a sign.
    double whole = std::trunc(*d);
    // The integral part of a double has at most 309 digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(whole), std::chars_format::fixed, 0);
    return IntDigits{whole < 0, std::string(buf, r.ptr)};
}

std::optional<std::string> int_text(const ConstValue& value, const Specifier& spec) {
    char c = spec.conversion;
    int base = c == 'o' ? 8 : c == 'x' || c == 'X' ? 16 : 10;
    auto n = int_digits(value, base, c == 'X');
    if (!n)
        return std::nullopt;
    // The precision is a minimum count of digits.
    if (spec.has_precision && spec.precision > kMaxConstTextBytes)
        return std::nullopt;
    // The order sign, prefix, zeros, digits is what `padded` takes apart again. "%.3d" of -5 gives
    // "-005", and "%#.4x" of 255 gives "0x00ff".
    std::string out = n->negative ? "-" : "";
    if (spec.alternate && base != 10)
        out += c == 'o' ? "0o" : c == 'x' ? "0x" : "0X";
    if (spec.has_precision && spec.precision > n->digits.size())
        out.append(spec.precision - n->digits.size(), '0');
    return out + n->digits;
}

std::optional<double> float_argument(const ConstValue& value) {
    if (auto* b = std::get_if<bool>(&value.data))
        return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<std::int64_t>(&value.data))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value.data))
        return *d;
    return std::nullopt;
}

std::optional<std::string> char_text(const ConstValue& value) {
    if (auto* i = std::get_if<std::int64_t>(&value.data)) {
        // Surrogates have no UTF-8 form: not modelled.
        if (*i < 0 || *i > 0x10FFFF || (*i >= 0xD800 && *i <= 0xDFFF))
            return std::nullopt;
        std::string out;
        unicode::append_utf8(out, static_cast<char32_t>(*i));
        return out;
    }
    if (auto* s = std::get_if<ConstValue::Str>(&value.data); s && count_chars(s->utf8) == 1)
        return s->utf8.str();
    return std::nullopt;
}

std::optional<std::string> converted_text(const Fetched& arg, const Specifier& spec) {
    char c = spec.conversion;
    if (c == 's' || c == 'r') {
        std::optional<std::string> text = arg.mapping ? mapping_text(*arg.mapping)
                                          : c == 'r'  ? repr_text(*arg.value)
                                                      : constant_str_text(*arg.value);
        // %r of a str held as code points is not modelled.
        if (c == 'r' && arg.value &&
            std::holds_alternative<ConstValue::StrCodePoints>(arg.value->data))
            return std::nullopt;
        // For text the precision is a maximum length: "%.2s" of "hello" gives "he".
        if (text && spec.has_precision)
            *text = std::string(first_chars(*text, spec.precision));
        return text;
    }
    // A whole mapping has a text for %s and %r alone; past this point `arg.value` is set.
    if (arg.mapping)
        return std::nullopt;
    switch (c) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return int_text(*arg.value, spec);
    case 'f':
    case 'F': {
        auto x = float_argument(*arg.value);
        if (!x)
            return std::nullopt;
        return fixed_float_text(*x, spec.has_precision ? spec.precision : 6, spec.alternate,
                                c == 'F');
    }
    case 'c':
        if (std::holds_alternative<bool>(arg.value->data))
            return std::nullopt; // not modelled
        return char_text(*arg.value);
    default:
        return std::nullopt; // e E g G a and unknown conversions
    }
}

bool is_numeric_conversion(char c) {
    return std::string_view("diuoxXfF").find(c) != std::string_view::npos;
}

// Sign, prefix and width: the numeric conversions take "+" or " " when their text has
// no sign, and a "0" flag pads with zeros after the sign and the "0x"-style prefix.
std::optional<std::string> padded(std::string_view text, const Specifier& spec) {
    if (spec.width > kMaxConstTextBytes)
        return std::nullopt;
    bool numeric = is_numeric_conversion(spec.conversion);
    char fill = numeric && spec.zero ? '0' : ' ';
    char sign = 0;
    // The sign is taken off so that zeros can go between it and the digits. For "%05d" of -5 it is
    // written first, the width drops to 4, three zeros follow, and the result is "-0005".
    if (numeric && !text.empty() && (text[0] == '-' || text[0] == '+')) {
        sign = text[0];
        text.remove_prefix(1);
    } else if (numeric && spec.plus) {
        sign = '+';
    } else if (numeric && spec.space) {
        sign = ' ';
    }
    std::uint64_t len = count_chars(text);
    std::uint64_t width = std::max(spec.width, len);
    std::string out;
    if (sign && fill != ' ')
        out += sign;
    // The sign uses up one column of the width. When the text already fills the width there is
    // nothing to pad, and `width` must not fall below `len`.
    if (sign && width > len)
        --width;
    // This has to agree with `int_text`, which writes a two-character prefix for the same flag and
    // conversions. Otherwise the removal below would eat digits.
    bool prefixed =
        spec.alternate && std::string_view("xXo").find(spec.conversion) != std::string_view::npos;
    std::string_view prefix;
    if (prefixed) {
        prefix = text.substr(0, 2);
        text.remove_prefix(2);
        if (fill != ' ')
            out += prefix;
        // The prefix is part of `len`, and `width` is at least `len`, so neither subtraction
        // wraps.
        width -= 2;
        len -= 2;
    }
    // The left flag beats the zero flag: "%-05d" of 5 skips this step and gets four spaces after
    // the digit.
    if (width > len && !spec.left) {
        out.append(width - len, fill);
        width = len;
    }
    // Space padding goes outside the sign and prefix, so they are written after it: "%#6x" of 255
    // gives two spaces and "0xff".
    if (fill == ' ') {
        if (sign)
            out += sign;
        out += prefix;
    }
    out += text;
    if (width > len)
        out.append(width - len, ' ');
    return out;
}

} // namespace

// An equal key keeps its place and its first form and takes the new value, as in a Python dict.
// The search is linear, and entries stay in insertion order.
void insert_mapping_entry(PercentMapping& mapping, ConstValue key, ConstValue value) {
    // Strs held as code points are equal by content too: the mapping's text shows them.
    auto same_key = [&](const ConstValue& old) {
        auto* a = std::get_if<ConstValue::StrCodePoints>(&old.data);
        auto* b = std::get_if<ConstValue::StrCodePoints>(&key.data);
        return a && b ? *a == *b : mapping_keys_equal(old, key);
    };
    for (auto& [old_key, old_value] : mapping.entries) {
        if (same_key(old_key)) {
            old_value = std::move(value);
            return;
        }
    }
    mapping.entries.emplace_back(std::move(key), std::move(value));
}

// A minus wins over both flags, and `plus` wins over `space`.
std::string format_int_with_sign(std::int64_t value, bool plus, bool space, int base, bool upper) {
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = digits_in_base(magnitude, base, upper);
    if (value < 0)
        return "-" + digits;
    if (plus)
        return "+" + digits;
    return space ? " " + digits : digits;
}

std::optional<std::string> percent_format_text(std::string_view t, const PercentArgs& args) {
    std::string out;
    ArgCursor cursor;
    for (std::size_t pos = 0; pos < t.size();) {
        std::size_t next = t.find('%', pos);
        // The literal runs up to the next percent sign, or to the end of the template when there
        // is none.
        std::string_view literal =
            t.substr(pos, next == std::string_view::npos ? t.size() - pos : next - pos);
        if (out.size() + literal.size() > kMaxConstTextBytes)
            return std::nullopt;
        out += literal;
        if (next == std::string_view::npos)
            break;
        pos = next + 1;
        // Only a directly following percent sign is an escape, and it uses no argument. In "%5%"
        // the second sign is read as a conversion and fails.
        if (pos < t.size() && t[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        std::optional<Fetched> keyed;
        // The key stands before the flags, so it is read first and moves `pos` on to where
        // `parse_specifier` begins.
        if (pos < t.size() && t[pos] == '(') {
            keyed = fetch_keyed(t, pos, args, cursor);
            if (!keyed)
                return std::nullopt;
        }
        auto spec = parse_specifier(t, pos);
        if (!spec)
            return std::nullopt;
        // A keyed value is used as it is; otherwise the cursor moves on by one argument.
        auto arg = keyed ? keyed : fetch_unkeyed(args, cursor);
        if (!arg)
            return std::nullopt;
        auto text = converted_text(*arg, *spec);
        if (!text)
            return std::nullopt;
        auto piece = padded(*text, *spec);
        if (!piece || out.size() + piece->size() > kMaxConstTextBytes)
            return std::nullopt;
        out += *piece;
    }
    // Every argument must be used, except that a mapping need not be.
    if (auto* tuple = std::get_if<PercentTuple>(&args); tuple && cursor.next < tuple->items.size())
        return std::nullopt;
    if (std::holds_alternative<PercentSingle>(args) && cursor.single_left)
        return std::nullopt;
    return out;
}

} // namespace vexorin
