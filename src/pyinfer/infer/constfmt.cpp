/*
 * Gives a constant the text that Python's str() or format() would produce, and its truth value.
 * Each function visits the constant's variant and picks a branch by the exact type held; a text
 * branch with no answer returns an empty optional. `format_const` and `format_const_with_spec`
 * hand over to each other purely on whether the spec is empty, so the hand-over happens at most
 * once.
 */
#include "pyinfer/infer/constfmt.h"

#include <type_traits>
#include <variant>

#include "pyast/pyrepr.h"
#include "pyinfer/infer/format_spec.h"
#include "pyinfer/infer/number_format.h"

namespace vexorin {

namespace {

using C = ConstValue;

std::optional<std::string> big_int_text(const C::BigInt& big) {
    // A leading minus sign is not a digit: a negative number of exactly the maximum length is one
    // character longer and still has text.
    std::size_t digits = big.digits.size() - (big.digits.starts_with('-') ? 1 : 0);
    if (digits > kMaxIntDecimalDigits)
        return std::nullopt;
    return big.digits;
}

std::optional<std::string> format_str(std::string_view text, const FormatSpec& spec) {
    // A str accepts no type or `s`. Sign, `#`, grouping and `=` alignment are numeric options that
    // Python rejects for a str, so they give no text either.
    if (spec.type && *spec.type != 's')
        return std::nullopt;
    if (spec.sign || spec.alternate || spec.grouping || spec.align == '=')
        return std::nullopt;
    // Precision must cut before the width pads: with `5.2`, "hello" becomes "he" and is then
    // filled to 5. The other order would return only two characters.
    if (spec.has_precision)
        text = first_chars(text, spec.precision);
    return pad_to_width(text, spec, false);
}

} // namespace

std::optional<std::string> constant_str_text(const ConstValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            using T = std::decay_t<decltype(v)>;
            // The types are matched exactly, so a bool doesn't slip into the int branch. An
            // alternative added to the variant would land in the last branch and have no text
            // until it is given its own.
            if constexpr (std::is_same_v<T, C::NoneT>)
                return "None";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, C::BigInt>)
                return big_int_text(v);
            else if constexpr (std::is_same_v<T, double>)
                return float_repr(v);
            else if constexpr (std::is_same_v<T, C::Str>)
                return v.utf8.str();
            else
                return std::nullopt;
        },
        value.data);
}

std::optional<std::string> format_const(const ConstValue& value, std::string_view spec) {
    if (!spec.empty())
        return format_const_with_spec(value, spec);
    return std::visit(
        [&](const auto& v) -> std::optional<std::string> {
            using T = std::decay_t<decltype(v)>;
            // Only the kinds whose format() text `constant_str_text` doesn't supply are handled
            // here. The rest are passed on, including those it refuses, so their empty result
            // comes back unchanged.
            if constexpr (std::is_same_v<T, C::EllipsisT>)
                return "Ellipsis";
            else if constexpr (std::is_same_v<T, C::Complex> || std::is_same_v<T, C::Bytes>)
                return const_repr(value);
            else
                return constant_str_text(value);
        },
        value.data);
}

std::optional<std::string> format_const_with_spec(const ConstValue& value, std::string_view text) {
    if (text.empty())
        return format_const(value, text);
    // A spec that can't be parsed gives no text whatever the value is.
    auto spec = parse_format_spec(text);
    if (!spec)
        return std::nullopt;
    return std::visit(
        [&](const auto& v) -> std::optional<std::string> {
            using T = std::decay_t<decltype(v)>;
            // With a spec a bool is a number: True with `d` gives "1", while the empty spec gives
            // "True" through the other function.
            if constexpr (std::is_same_v<T, bool>)
                return format_int_in_base(v ? 1 : 0, *spec);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return format_int_in_base(v, *spec);
            else if constexpr (std::is_same_v<T, C::BigInt>)
                return format_big_int(v.digits, *spec);
            else if constexpr (std::is_same_v<T, double>)
                return apply_format_spec(v, *spec);
            else if constexpr (std::is_same_v<T, C::Str>)
                return format_str(v.utf8, *spec);
            else
                return std::nullopt; // complex is not modelled; the rest have no spec
        },
        value.data);
}

bool const_truth_value(const ConstValue& value) {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            // Zero and empty payloads are false. Both 0.0 and -0.0 compare equal to zero, and a
            // complex number is true as soon as one part is nonzero. The last branch answers true,
            // so a new alternative that can be empty or zero needs a branch of its own.
            if constexpr (std::is_same_v<T, C::NoneT>)
                return false;
            else if constexpr (std::is_same_v<T, bool>)
                return v;
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return v != 0;
            else if constexpr (std::is_same_v<T, double>)
                return v != 0.0; // a NaN is true
            else if constexpr (std::is_same_v<T, C::Complex>)
                return v.real != 0.0 || v.imag != 0.0;
            else if constexpr (std::is_same_v<T, C::Str>)
                return !v.utf8.empty();
            else if constexpr (std::is_same_v<T, C::StrCodePoints>)
                return !v.code_points.empty();
            else if constexpr (std::is_same_v<T, C::Bytes>)
                return !v.bytes.empty();
            else
                return true; // NotImplemented, Ellipsis, and a big int, never zero
        },
        value.data);
}

} // namespace vexorin
