// The value of a literal constant, as the syntax tree stores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/const_text.h"

namespace vexorin {

// The tag numbers are part of the program's data formats (tree dumps, module
// snapshots): keep them as they are.
enum class ConstTag : std::uint8_t {
    None = 0,
    NotImplemented = 1,
    Ellipsis = 2,
    Bool = 3,
    Int = 4,
    Float = 5,
    Complex = 6,
    Str = 7,           // UTF-8 text
    StrCodePoints = 8, // a str that holds a surrogate (U+D800..U+DFFF), as code points
    Bytes = 9,
};

// CPython's default limit on the digits of a decimal integer literal.
inline constexpr std::size_t kMaxDecimalLiteralDigits = 4300;

struct ConstValue {
    struct NoneT {
        bool operator==(const NoneT&) const = default;
    };
    struct NotImplementedT {
        bool operator==(const NotImplementedT&) const = default;
    };
    struct EllipsisT {
        bool operator==(const EllipsisT&) const = default;
    };
    // An int of 2^63 and above: canonical decimal text (an optional '-', digits, no
    // underscores, no base prefix), whatever the literal's base.
    struct BigInt {
        std::string digits;
        bool operator==(const BigInt&) const = default;
    };
    struct Complex {
        double real = 0, imag = 0;
        bool operator==(const Complex&) const = default;
    };
    struct Str {
        ConstText utf8;
        bool operator==(const Str&) const = default;
    };
    struct StrCodePoints {
        std::vector<std::uint32_t> code_points;
        bool operator==(const StrCodePoints&) const = default;
    };
    struct Bytes {
        ConstText bytes;
        bool operator==(const Bytes&) const = default;
    };

    // Alternative index order: None, NotImplemented, Ellipsis, bool, small int, big int,
    // float, complex, str, code-point str, bytes.
    using Data = std::variant<NoneT, NotImplementedT, EllipsisT, bool, std::int64_t, BigInt, double,
                              Complex, Str, StrCodePoints, Bytes>;
    Data data;

    static ConstValue none() { return {NoneT{}}; }
    static ConstValue not_implemented() { return {NotImplementedT{}}; }
    static ConstValue ellipsis() { return {EllipsisT{}}; }
    static ConstValue boolean(bool b) { return {b}; }
    static ConstValue integer(std::int64_t v) { return {v}; }
    static ConstValue big_integer(std::string digits) { return {BigInt{std::move(digits)}}; }
    static ConstValue floating(double v) { return {v}; }
    static ConstValue complex(double re, double im) { return {Complex{re, im}}; }
    static ConstValue str(ConstText utf8) { return {Str{std::move(utf8)}}; }
    static ConstValue str_code_points(std::vector<std::uint32_t> cps) {
        return {StrCodePoints{std::move(cps)}};
    }
    static ConstValue bytes(ConstText b) { return {Bytes{std::move(b)}}; }
    // The int of a Python integer literal ("0x_ff", "1_000", "0o17", "0b1", "123"): the
    // small form below 2^63, else canonical decimal digits. Nothing for text that is no
    // integer literal, and for a decimal literal of more than kMaxDecimalLiteralDigits
    // digits, which CPython refuses to convert.
    static std::optional<ConstValue> from_int_literal(std::string_view literal);

    ConstTag tag() const;
    // True only for an int held as the number 0 (a big int is never zero).
    bool is_int_zero() const;

    // Equal tags and equal contents (so 1, 1.0 and True differ; floats compare by value).
    bool operator==(const ConstValue&) const = default;
};

// The digit an ASCII character stands for in bases up to 36 (letters of either case
// from 10); 99 for anything else, so one comparison with the base rejects it.
inline int ascii_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

} // namespace vexorin
