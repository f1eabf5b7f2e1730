// Readers of format templates for the checkers: printf-style templates as the `%`
// operator reads them, and str.format templates as str.format reads them.  They build
// values and report malformed templates as failures; the calling checker picks the
// message.  Positions count characters (code points), not bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexorin {

struct PercentFormat {
    std::vector<std::string> keys;         // %(name)s keys, first appearance first
    std::map<std::string, char> key_types; // a later use of a key wins
    std::vector<char> positional_types;    // specifiers without a key, "%%" left out
    std::uint64_t arg_count = 0;           // positional arguments consumed, "*" included
};

struct PercentIncomplete {
    bool operator==(const PercentIncomplete&) const = default;
};
struct PercentUnsupportedChar {
    std::uint64_t index; // in characters from 0
    bool operator==(const PercentUnsupportedChar&) const = default;
};
using PercentFormatError = std::variant<PercentIncomplete, PercentUnsupportedChar>;

using PercentFormatResult = std::variant<PercentFormat, PercentFormatError>;
PercentFormatResult parse_percent_format(std::string_view tmpl);

// The character at a code-point index of a template, as the bad-format-character
// messages show it: its text and its code point; "?" past the end.
struct ShownCharacter {
    std::string text;
    std::uint32_t code_point = 0;
};
ShownCharacter template_character_at(std::string_view tmpl, std::uint64_t index);

// One replacement field of a str.format template, or a doubled brace (no name, no spec).
struct FormatField {
    std::optional<std::string> field_name;
    std::optional<char32_t> conversion;
    std::optional<std::string> spec; // present and empty for a field without ":"
};

// The fields in template order; nothing for a malformed template.  The field name is
// read as str.format reads it: from "[" to the next "]" nothing ends it.
std::optional<std::vector<FormatField>> split_format_fields(std::string_view tmpl);

// Appends the field names of the template, those nested in format specs included, in
// pre-order ({a:{b}}{c} gives a, b, c).  False for a malformed template (the names of
// the fields before the fault stay appended).
bool parse_format_field(std::string_view tmpl, std::vector<std::string>& names);

struct FieldAttribute {
    std::string name;
    bool operator==(const FieldAttribute&) const = default;
};
struct FieldIndexNumber {
    std::int64_t index;
    bool operator==(const FieldIndexNumber&) const = default;
};
struct FieldIndexText {
    std::string text;
    bool operator==(const FieldIndexText&) const = default;
};
using FieldAccessor = std::variant<FieldAttribute, FieldIndexNumber, FieldIndexText>;

struct FieldName {
    std::variant<std::int64_t, std::string> first; // a number when made of 0-9 only
    std::vector<FieldAccessor> accessors;
};
std::optional<FieldName> parse_field_name(std::string_view name);

struct BraceFormat {
    std::vector<FieldName> fields;    // names neither empty nor made of digits only
    std::uint64_t auto_count = 0;     // fields with an empty name
    std::uint64_t explicit_count = 0; // distinct explicit numbers, compared as texts
};
std::optional<BraceFormat> parse_brace_format(std::string_view tmpl);

} // namespace vexorin
