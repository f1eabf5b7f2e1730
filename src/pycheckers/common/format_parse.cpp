/*
 * Turns Python's two kinds of format template into plain values: keys, types and argument counts
 * for `%`, and fields, names and accessors for str.format. The parse and split functions decode
 * the template into a local string of code points and scan it through views, so texts are copied
 * out before they return. On the `%` side one cursor passes between the main loop and the
 * specifier reader. On the brace side split_fields cuts one level, parse_format_field repeats that
 * for nested specs, and parse_brace_format sorts the collected names. The first fault ends a scan
 * and shows in the return value.
 */
#include "pycheckers/common/format_parse.h"

#include <algorithm>
#include <limits>
#include <set>

#include "pyast/unicode.h"
#include "pycheckers/common/code_points.h"

namespace vexorin {
namespace {

using Points = std::u32string_view;

// "%" is in the table, so "%%" takes the same path as a real conversion until record_percent_spec
// leaves it out.
constexpr std::u32string_view kPercentConversions = U"diouxXeEfFgGcrs%a";
constexpr std::u32string_view kPercentFlags = U"#0- +";

bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// An empty run is not a number, so an empty first part of a field name stays a text.
bool all_ascii_digits(Points s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

// The value of a run of ASCII digits; nothing beyond the signed 64-bit range.
std::optional<std::int64_t> digits_value(Points s) {
    std::int64_t v = 0;
    for (char32_t c : s) {
        const int d = int(c - U'0');
        // Tested before the multiplication, since signed overflow is undefined. With v =
        // 922337203685477580 a next digit 7 gives exactly the maximum and passes; for 8 the bound
        // drops to 922337203685477579 and the run is refused.
        if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// A cursor over a template's characters for the printf-style scan; every step that
// needs one more character reports the end.
struct PercentScan {
    Points t;
    std::size_t at = 0;
    bool more() const { return at < t.size(); }
    // Valid only while more() holds; after an advance() that returned false it would read past the
    // end.
    char32_t cur() const { return t[at]; }
    bool advance() { return ++at < t.size(); } // false: ran off the end
    bool skip_digits() {
        while (is_ascii_digit(cur()))
            if (!advance())
                return false;
        return true;
    }
    // A width or a precision: "*" (one more argument) or a run of digits.
    bool skip_star_or_digits(std::uint64_t& stars) {
        if (cur() != U'*')
            return skip_digits();
        ++stars;
        return advance();
    }
};

// One specifier, the scan standing on the character after its "%".  Returns false at
// the end of the template; `key` is set when the specifier has one.
bool read_percent_spec(PercentScan& s, std::optional<std::u32string_view>& key,
                       std::uint64_t& stars) {
    if (s.cur() == U'(') {
        if (!s.advance())
            return false;
        const std::size_t start = s.at;
        // Parentheses nest inside a key: in "%(a(b))s" the first ")" only brings the depth back to
        // 1, so the key is "a(b)".
        for (int depth = 1; depth > 0;) {
            depth += s.cur() == U'(' ? 1 : s.cur() == U')' ? -1 : 0;
            if (!s.advance())
                return false;
        }
        // The cursor is already one past the closing ")": in "%(ab)s" start is 2 and the cursor 5,
        // so the key has 5 - 1 - 2 = 2 characters.
        key = s.t.substr(start, s.at - 1 - start);
    }
    while (kPercentFlags.find(s.cur()) != Points::npos)
        if (!s.advance())
            return false;
    if (!s.skip_star_or_digits(stars))
        return false;
    // Digits may be missing after the ".", so "%.f" is complete.
    if (s.cur() == U'.' && (!s.advance() || !s.skip_star_or_digits(stars)))
        return false;
    // One length modifier is skipped. In "%lld" the second "l" is left standing, and the caller
    // refuses it as a conversion.
    if (s.cur() == U'h' || s.cur() == U'l' || s.cur() == U'L')
        if (!s.advance())
            return false;
    return true;
}

void record_percent_spec(PercentFormat& out, std::optional<std::u32string_view> key, char conv) {
    if (key) {
        std::string k = string_from_code_points(*key);
        if (std::find(out.keys.begin(), out.keys.end(), k) == out.keys.end())
            out.keys.push_back(k);
        out.key_types[k] = conv;
    } else if (conv != '%') {
        // The caller has already added the stars, so "%*d" counts 2 arguments but has one entry in
        // positional_types.
        ++out.arg_count;
        out.positional_types.push_back(conv);
    }
}

// --- str.format templates -------------------------------------------------------------

struct RawField {
    // All three members stay unset for a doubled brace; the views point into the caller's code
    // points.
    std::optional<Points> name;
    std::optional<char32_t> conversion;
    std::optional<Points> spec;
};

// One replacement field, `at` standing after its "{"; moves past the closing "}".
std::optional<RawField> read_brace_field(Points t, std::size_t& at) {
    RawField f;
    const std::size_t name_start = at;
    bool ended = false; // by "}", ":" or "!" outside brackets
    char32_t c = 0;
    while (at < t.size() && !ended) {
        c = t[at++];
        if (c == U'{')
            return std::nullopt;
        // Skips to the "]", which the next round takes as an ordinary character, so "{a[:]}" keeps
        // its ":" in the name. Without a "]" the scan runs to the end and the field is malformed.
        if (c == U'[') {
            while (at < t.size() && t[at] != U']')
                ++at;
            continue;
        }
        ended = c == U'}' || c == U':' || c == U'!';
    }
    if (!ended)
        return std::nullopt;
    f.name = t.substr(name_start, at - 1 - name_start);
    f.spec = Points{};
    if (c == U'}')
        return f;
    // The conversion is exactly one character, and "}" or ":" must follow: "{a!r:>5}" passes,
    // "{a!rs}" does not.
    if (c == U'!') {
        if (at >= t.size())
            return std::nullopt;
        f.conversion = t[at++];
        if (at >= t.size())
            return std::nullopt;
        c = t[at++];
        if (c == U'}')
            return f;
        if (c != U':')
            return std::nullopt;
    }
    const std::size_t spec_start = at;
    // In "{a:>{w}}" the first "}" takes the depth from 2 to 1 and the second ends the field, with
    // ">{w}" as its spec.
    for (int depth = 1; at < t.size();) {
        c = t[at++];
        depth += c == U'{' ? 1 : c == U'}' ? -1 : 0;
        if (depth == 0) {
            f.spec = t.substr(spec_start, at - 1 - spec_start);
            return f;
        }
    }
    return std::nullopt;
}

// Cuts one level only: a nested field stays unread inside its parent's spec. Literal text is
// dropped.
std::optional<std::vector<RawField>> split_fields(Points t) {
    std::vector<RawField> out;
    for (std::size_t at = 0; at < t.size();) {
        const char32_t c = t[at];
        if (c != U'{' && c != U'}') {
            ++at;
            continue;
        }
        if (at + 1 >= t.size())
            return std::nullopt;
        // Tested before the single braces, or "{{" would be read as the start of a field.
        if (t[at + 1] == c) {
            out.push_back(RawField{});
            at += 2;
            continue;
        }
        if (c == U'}')
            return std::nullopt;
        ++at;
        auto field = read_brace_field(t, at);
        if (!field)
            return std::nullopt;
        out.push_back(*field);
    }
    return out;
}

// Reads the accessor at `at`, which must lie inside the string, and moves `at` past it. In "a[0]b"
// the next call stands on "b", which starts no accessor, so the name fails.
std::optional<FieldAccessor> read_accessor(Points s, std::size_t& at) {
    if (s[at] == U'[') {
        const std::size_t close = s.find(U']', at + 1);
        if (close == Points::npos || close == at + 1)
            return std::nullopt;
        Points index = s.substr(at + 1, close - at - 1);
        at = close + 1;
        // "[3]" is a number, "[-1]" and "[x]" are texts; digits beyond the 64-bit range fail
        // instead of becoming a text.
        if (all_ascii_digits(index)) {
            auto v = digits_value(index);
            if (!v)
                return std::nullopt;
            return FieldIndexNumber{*v};
        }
        return FieldIndexText{string_from_code_points(index)};
    }
    if (s[at] == U'.') {
        // npos is the largest size_t, so min picks the nearer mark, or npos when there is neither.
        const std::size_t end = std::min(s.find(U'.', at + 1), s.find(U'[', at + 1));
        Points attr = s.substr(at + 1, end == Points::npos ? Points::npos : end - at - 1);
        if (attr.empty())
            return std::nullopt;
        at += 1 + attr.size();
        return FieldAttribute{string_from_code_points(attr)};
    }
    return std::nullopt;
}

} // namespace

PercentFormatResult parse_percent_format(std::string_view tmpl) {
    const std::u32string points = code_points_of(tmpl);
    PercentFormat out;
    PercentScan s{points};
    while (s.more()) {
        if (s.cur() != U'%') {
            ++s.at;
            continue;
        }
        if (!s.advance())
            return PercentIncomplete{};
        std::optional<std::u32string_view> key;
        std::uint64_t stars = 0;
        const bool complete = read_percent_spec(s, key, stars);
        out.arg_count += stars;
        if (!complete)
            return PercentIncomplete{};
        const char32_t conv = s.cur();
        // The reported position is that of the bad character, not of its "%": "ab%y" gives 3.
        if (kPercentConversions.find(conv) == Points::npos)
            return PercentUnsupportedChar{s.at};
        record_percent_spec(out, key, static_cast<char>(conv));
        ++s.at;
    }
    return out;
}

std::optional<std::vector<FormatField>> split_format_fields(std::string_view tmpl) {
    const std::u32string points = code_points_of(tmpl);
    auto raw = split_fields(points);
    if (!raw)
        return std::nullopt;
    std::vector<FormatField> out;
    out.reserve(raw->size());
    for (const RawField& r : *raw) {
        FormatField f;
        if (r.name)
            f.field_name = string_from_code_points(*r.name);
        f.conversion = r.conversion;
        if (r.spec)
            f.spec = string_from_code_points(*r.spec);
        out.push_back(std::move(f));
    }
    return out;
}

bool parse_format_field(std::string_view tmpl, std::vector<std::string>& names) {
    // Specs nest without limit ({a:{b:{c:...}}}), so pending templates are kept on a
    // work list instead of the call stack.  Every nested spec is a piece of the
    // template, so the fields of all levels view the one list of code points.
    struct Level {
        std::vector<RawField> fields;
        std::size_t next = 0;
    };
    const std::u32string points = code_points_of(tmpl);
    std::vector<Level> work;
    auto push = [&work](Points level_template) {
        auto fields = split_fields(level_template);
        if (!fields)
            return false;
        work.push_back(Level{std::move(*fields), 0});
        return true;
    };
    if (!push(points))
        return false;
    // Depth first: for "{a:{b}}{c}" the bottom level holds a and c; a pushes a level holding b,
    // which is used up and popped before c is taken.
    while (!work.empty()) {
        Level& top = work.back();
        if (top.next == top.fields.size()) {
            work.pop_back();
            continue;
        }
        const RawField f = top.fields[top.next++]; // a copy: a push moves the levels
        if (!f.name)
            continue;
        names.push_back(string_from_code_points(*f.name));
        if (f.spec && !f.spec->empty() && !push(*f.spec))
            return false;
    }
    return true;
}

// "0.name[3]" gives the number 0 as first part, then the attribute "name" and the index 3.
std::optional<FieldName> parse_field_name(std::string_view name) {
    const std::u32string points = code_points_of(name);
    const Points s = points;
    std::size_t at = std::min(s.find(U'.'), s.find(U'['));
    if (at == Points::npos)
        at = s.size();
    FieldName out;
    const Points first = s.substr(0, at);
    if (all_ascii_digits(first)) {
        auto v = digits_value(first);
        if (!v)
            return std::nullopt;
        out.first = *v;
    } else {
        out.first = string_from_code_points(first);
    }
    while (at < s.size()) {
        auto accessor = read_accessor(s, at);
        if (!accessor)
            return std::nullopt;
        out.accessors.push_back(std::move(*accessor));
    }
    return out;
}

std::optional<BraceFormat> parse_brace_format(std::string_view tmpl) {
    std::vector<std::string> names;
    if (!parse_format_field(tmpl, names))
        return std::nullopt;
    BraceFormat out;
    std::set<std::string> explicit_numbers;
    for (const std::string& name : names) {
        if (name.empty()) {
            ++out.auto_count;
            continue;
        }
        // Digit-only names are kept as texts, so "{0}{00}" counts two explicit numbers and no
        // 64-bit limit applies to them.
        if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            explicit_numbers.insert(name);
            continue;
        }
        auto parsed = parse_field_name(name);
        if (!parsed)
            return std::nullopt;
        // A number with accessors is counted in plain decimal form and also kept as a field:
        // "{0.a}" adds "0", the same entry as "{0}".
        if (const auto* n = std::get_if<std::int64_t>(&parsed->first))
            explicit_numbers.insert(std::to_string(*n));
        out.fields.push_back(std::move(*parsed));
    }
    out.explicit_count = explicit_numbers.size();
    return out;
}

ShownCharacter template_character_at(std::string_view tmpl, std::uint64_t index) {
    std::size_t pos = 0;
    // Characters differ in byte length, so the position is found by decoding from the start.
    for (std::uint64_t i = 0; i < index && pos < tmpl.size(); ++i)
        pos += unicode::decode_utf8(tmpl, pos).len;
    const char32_t cp = pos < tmpl.size() ? unicode::decode_utf8(tmpl, pos).cp : U'?';
    std::string one;
    unicode::append_utf8(one, cp);
    return {std::move(one), static_cast<std::uint32_t>(cp)};
}

} // namespace vexorin
