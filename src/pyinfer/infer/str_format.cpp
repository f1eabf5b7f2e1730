/*
 * Evaluates a str.format template over constants in one left-to-right pass, giving up at the first
 * thing it cannot reproduce. Literal text is copied; each field goes through read_field to split
 * it, find_argument to pick the constant, converted for an optional conversion, then plain or spec
 * formatting. The position, numbering mode and next automatic index live in eval_str_format and
 * are passed by reference, so fields must be handled in template order.
 */
#include "pyinfer/infer/str_format.h"

#include <limits>
#include <variant>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/format_spec.h"

namespace vexorin {

namespace {

// One replacement field: the text between its braces, split.
struct Field {
    // Both views point into the template, so a Field must not outlive it; conversion stays 0 when
    // the field has no "!" part.
    std::string_view name;
    char conversion = 0;
    std::string_view spec;
};

// Reads the field that starts after "{" at `pos`, as CPython splits it: the name runs
// to the first "!", ":" or "}" outside square brackets; one conversion character
// must be followed by ":" or "}"; the format spec runs to the brace that balances the
// field's own. Nothing for a malformed field or a nested spec (not modelled).
std::optional<Field> read_field(std::string_view t, std::size_t& pos) {
    Field field;
    std::size_t start = pos;
    char end = 0;
    while (pos < t.size()) {
        char c = t[pos++];
        if (c == '{')
            return std::nullopt;
        if (c == '[') {
            // Skips to the closing bracket, so braces, ":" and "!" inside an index do not end the
            // name: "a[x:y]!r}" gives the name "a[x:y]" and conversion r. With no "]" the scan
            // reaches the end and the field is rejected.
            while (pos < t.size() && t[pos] != ']')
                ++pos;
            continue;
        }
        if (c == '}' || c == ':' || c == '!') {
            end = c;
            break;
        }
    }
    if (!end)
        return std::nullopt;
    // pos is already past the terminator, hence the minus one: for "{0:>4}" the scan starts at 1
    // and stops with pos 3, so the name is t.substr(1, 1), "0".
    field.name = t.substr(start, pos - 1 - start);
    if (end == '}')
        return field;
    if (end == '!') {
        if (pos >= t.size())
            return std::nullopt;
        field.conversion = t[pos++];
        if (pos < t.size()) {
            char c = t[pos++];
            if (c == '}')
                return field;
            if (c != ':')
                return std::nullopt;
        }
    }
    std::size_t spec_start = pos;
    for (; pos < t.size(); ++pos) {
        if (t[pos] == '{')
            return std::nullopt; // nested fields in the format spec are not evaluated
        if (t[pos] == '}') {
            field.spec = t.substr(spec_start, pos - spec_start);
            ++pos;
            return field;
        }
    }
    return std::nullopt;
}

// Starts Unset and is fixed by the first positional field: "{}{0}" and "{0}{}" both fail, while
// keyword fields leave it alone.
enum class Numbering { Unset, Automatic, Manual };

// True for a non-empty name made of decimal digits of any script; ascii then tells whether all are
// below 0x80. After a false return ascii means nothing, since the scan may have stopped early.
bool all_decimal(std::string_view name, bool& ascii) {
    ascii = true;
    for (std::size_t i = 0; i < name.size();) {
        auto ch = unicode::decode_utf8(name, i);
        if (!ch.valid || !unicode::is_decimal(ch.cp))
            return false;
        ascii = ascii && ch.cp < 0x80;
        i += ch.len;
    }
    return !name.empty();
}

// Resolves a field name without copying: the pointer refers into positional or keywords and lives
// as long as they do. An empty name takes the next automatic index, digits are a manual index, and
// the rest is looked up as a keyword.
std::optional<const ConstValue*> find_argument(std::string_view name,
                                               const std::vector<ConstValue>& positional,
                                               const std::vector<StrFormatKeyword>& keywords,
                                               Numbering& numbering, std::size_t& auto_next) {
    if (name.find('.') != std::string_view::npos || name.find('[') != std::string_view::npos)
        return std::nullopt; // attribute and index lookups are not evaluated
    std::uint64_t index = 0;
    bool ascii = true;
    if (name.empty()) {
        if (numbering == Numbering::Manual)
            return std::nullopt;
        numbering = Numbering::Automatic;
        index = auto_next++;
    } else if (all_decimal(name, ascii)) {
        if (!ascii || numbering == Numbering::Automatic)
            return std::nullopt; // other scripts' digits are not modelled
        numbering = Numbering::Manual;
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        for (char c : name) {
            auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying so that index * 10 + digit stays within max,
            // 9223372036854775807. With index 922337203685477580, digit 7 passes but digit 8 is
            // refused, as (max - 8) / 10 is 922337203685477579.
            if (index > (max - digit) / 10)
                return std::nullopt;
            index = index * 10 + digit;
        }
    } else {
        for (const auto& keyword : keywords)
            if (keyword.name == name)
                return &keyword.value;
        return std::nullopt;
    }
    if (index >= positional.size())
        return std::nullopt;
    return &positional[index];
}

// ascii(): the repr with every character past ASCII escaped.
std::string ascii_escaped(std::string_view repr) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < repr.size();) {
        auto ch = unicode::decode_utf8(repr, i);
        i += ch.len;
        if (ch.cp < 0x80) {
            out += static_cast<char>(ch.cp);
            continue;
        }
        int digits = ch.cp <= 0xFF ? 2 : ch.cp <= 0xFFFF ? 4 : 8;
        out += '\\';
        out += digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += hex[(ch.cp >> shift) & 0xF];
    }
    return out;
}

std::optional<ConstValue> converted(const ConstValue& value, char conversion) {
    if (conversion != 's' && conversion != 'r' && conversion != 'a')
        return std::nullopt;
    std::optional<std::string> text;
    auto* s = std::get_if<ConstValue::Str>(&value.data);
    // Only a string under r or a needs the quoting repr; other constants use constant_str_text for
    // all three conversions.
    if (s && conversion != 's')
        text = python_str_repr(s->utf8);
    else
        text = constant_str_text(value);
    if (!text)
        return std::nullopt;
    // The result is a string constant, so a spec after a conversion applies to text: "{!s:>4}"
    // over 7 pads the string "7", not the number.
    return ConstValue::str(conversion == 'a' ? ascii_escaped(*text) : *text);
}

} // namespace

std::optional<std::string> eval_str_format(std::string_view t,
                                           const std::vector<ConstValue>& positional,
                                           const std::vector<StrFormatKeyword>& keywords) {
    std::string out;
    Numbering numbering = Numbering::Unset;
    std::size_t auto_next = 0;
    for (std::size_t pos = 0; pos < t.size();) {
        std::size_t brace = t.find_first_of("{}", pos);
        std::size_t stop = brace == std::string_view::npos ? t.size() : brace;
        if (out.size() + (stop - pos) > kMaxConstTextBytes)
            return std::nullopt;
        out.append(t, pos, stop - pos);
        if (brace == std::string_view::npos)
            break;
        pos = brace + 1;
        if (pos < t.size() && t[pos] == t[brace]) { // "{{" and "}}"
            out += t[brace];
            ++pos;
            continue;
        }
        if (t[brace] == '}')
            return std::nullopt;
        // read_field moves pos past the field's closing brace, where the next round of the loop
        // goes on.
        auto field = read_field(t, pos);
        if (!field)
            return std::nullopt;
        auto arg = find_argument(field->name, positional, keywords, numbering, auto_next);
        if (!arg)
            return std::nullopt;
        std::optional<ConstValue> conv;
        if (field->conversion) {
            conv = converted(**arg, field->conversion);
            if (!conv)
                return std::nullopt;
        }
        const ConstValue& value = conv ? *conv : **arg;
        auto text = field->spec.empty() ? constant_str_text(value)
                                        : format_const_with_spec(value, field->spec);
        if (!text || out.size() + text->size() > kMaxConstTextBytes)
            return std::nullopt;
        out += *text;
    }
    return out;
}

} // namespace vexorin
