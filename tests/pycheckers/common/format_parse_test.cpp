/*
 * Checks the parsers for Python's brace and printf-style format strings, largely by exhaustive
 * comparison with CPython. all_templates lists the short texts over an alphabet, cpython_verdicts
 * makes a Python script print one line per text in the same order, and the tests render the C++
 * result in the script's notation. Only the index ties a verdict to its template, so both
 * enumerations must stay in step. Smaller tests fix the chosen differences, the character
 * positions and the summaries.
 */
#include "pycheckers/common/format_parse.h"

#include <gtest/gtest.h>

#include "pycheckers/oracle.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Every text of length 0..max_len over the alphabet, in the order of Python's
// itertools.product for each length in turn.
std::vector<std::string> all_templates(std::string_view alphabet, int max_len) {
    // The empty text is the length 0 case, for which itertools.product with repeat=0 also yields
    // one item.
    std::vector<std::string> out{""};
    for (int len = 1; len <= max_len; ++len) {
        std::vector<std::size_t> digit(len, 0);
        for (;;) {
            std::string t;
            for (std::size_t d : digit)
                t += alphabet[d];
            out.push_back(t);
            // Counts like an odometer: the rightmost digit moves fastest, and a digit that reaches
            // the alphabet's size wraps to 0 and carries to the left. For "ab" and length 2 the
            // order is aa, ab, ba, bb. A carry past the leftmost digit makes k negative and ends
            // this length.
            int k = len - 1;
            while (k >= 0 && ++digit[k] == alphabet.size())
                digit[k--] = 0;
            if (k < 0)
                break;
        }
    }
    return out;
}

// CPython's line for each template of all_templates(alphabet, max_len): the script
// defines `verdict(t)` and gets the enumeration loop appended.
std::vector<std::string> cpython_verdicts(const std::string& verdict_fn, std::string_view alphabet,
                                          int max_len) {
    // The alphabet is pasted unescaped between single quotes, so it must not contain a quote, a
    // backslash or a line break. A verdict must also stay on one line, or the lines after it would
    // belong to the wrong templates.
    std::string script = verdict_fn + "\nimport itertools, sys\nout = []\n" + "for n in range(" +
                         std::to_string(max_len + 1) + "):\n" + "    for p in itertools.product(" +
                         "'" + std::string(alphabet) + "', repeat=n):\n" +
                         "        out.append(verdict(''.join(p)))\n" +
                         "sys.stdout.write('\\n'.join(out) + '\\n')\n";
    return testing::python_output_lines(script);
}

// Writes each field as (name|conversion|spec), with "-" for no conversion and nothing for no spec,
// matching fields() in the script. Narrowing the conversion to char is enough here because the
// templates are ASCII.
std::string field_list_text(const std::vector<FormatField>& fields) {
    std::string out;
    for (const FormatField& f : fields) {
        if (!f.field_name)
            continue; // a doubled brace: CPython folds it into the literal text
        out += "(" + *f.field_name + "|" +
               (f.conversion ? std::string(1, char(*f.conversion)) : std::string("-")) + "|" +
               f.spec.value_or("") + ")";
    }
    return out;
}

// The brackets keep empty names visible: the field {} gives "<>" rather than nothing.
std::string names_text(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += "<" + n + ">";
    return out;
}

// Every template of up to six characters over the characters that steer the scan:
// the fields that CPython's parser yields, the nested field names, and the verdict.
TEST(FormatParse, BraceTemplatesAgreeWithCPythonParser) {
    VEXORIN_REQUIRE_PYTHON();
    constexpr std::string_view kAlphabet = "{}[]:!.a0r";
    // The script has two stages. An error among the outer fields gives a bare "E"; one that
    // appears only inside a nested spec keeps the outer fields and ends in " E". For "{a:{}}" the
    // line is "(a|-|{}) <a><>".
    const std::string verdict = R"(
import _string
def fields(t):
    return ''.join('(%s|%s|%s)' % (n, c or '-', s) for _, n, s, c in _string.formatter_parser(t)
                   if n is not None)
def names(t, out):
    for _, n, s, c in _string.formatter_parser(t):
        if n is None:
            continue
        out.append('<' + n + '>')
        if s:
            names(s, out)
def verdict(t):
    try:
        f = fields(t)
    except ValueError:
        return 'E'
    out = []
    try:
        names(t, out)
    except ValueError:
        return f + ' E'
    return f + ' ' + ''.join(out)
)";
    // Ten characters and lengths 0 to 6 make 1,111,111 templates; one more character of length
    // would make ten times as many.
    const auto templates = all_templates(kAlphabet, 6);
    const auto lines = cpython_verdicts(verdict, kAlphabet, 6);
    ASSERT_EQ(lines.size(), templates.size());
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const std::string& t = templates[k];
        std::string ours = "E";
        // Mirrors the script's two stages: ours stays "E" if the split fails, and a later failure
        // of parse_format_field replaces only the names part.
        if (auto fields = split_format_fields(t)) {
            std::vector<std::string> names;
            ours = field_list_text(*fields) + " " +
                   (parse_format_field(t, names) ? names_text(names) : "E");
        }
        // An assertion rather than an expectation, so the first mismatch ends the run instead of
        // reporting up to a million of them.
        ASSERT_EQ(ours, lines[k]) << "template " << t;
    }
}

// Marks numbers with # and texts with an opening quote, so the number 0 and the text "0" could not
// be confused. "0.x[1][k]" becomes "#0 .x [#1] ['k]".
std::string field_name_text(const FieldName& f) {
    std::string out(1, std::holds_alternative<std::int64_t>(f.first) ? '#' : '\'');
    out += std::holds_alternative<std::int64_t>(f.first)
               ? std::to_string(std::get<std::int64_t>(f.first))
               : std::get<std::string>(f.first);
    for (const FieldAccessor& a : f.accessors) {
        if (const auto* attr = std::get_if<FieldAttribute>(&a))
            out += " ." + attr->name;
        else if (const auto* num = std::get_if<FieldIndexNumber>(&a))
            out += " [#" + std::to_string(num->index) + "]";
        else
            out += " ['" + std::get<FieldIndexText>(a).text + "]";
    }
    return out;
}

TEST(FormatParse, FieldNamesAgreeWithCPythonSplit) {
    VEXORIN_REQUIRE_PYTHON();
    constexpr std::string_view kAlphabet = ".[]a0!-";
    // The accessors come from a lazy iterator that raises as it advances, so the list is built
    // inside the try block; otherwise a bad accessor would end the script.
    const std::string verdict = R"(
import _string
def part(v):
    return ('#%d' % v) if isinstance(v, int) else "'" + v
def verdict(t):
    try:
        first, rest = _string.formatter_field_name_split(t)
        acc = [(' .' + v) if is_attr else (' [' + part(v) + ']') for is_attr, v in rest]
    except ValueError:
        return 'E'
    return part(first) + ''.join(acc)
)";
    // Seven characters and lengths 0 to 6 make 137,257 names.
    const auto names = all_templates(kAlphabet, 6);
    const auto lines = cpython_verdicts(verdict, kAlphabet, 6);
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        auto parsed = parse_field_name(names[k]);
        ASSERT_EQ(parsed ? field_name_text(*parsed) : "E", lines[k]) << "name " << names[k];
    }
}

// Differences from CPython, each on purpose: only the ASCII digits make a number.
TEST(FormatParse, FieldNameRules) {
    auto arabic_one = parse_field_name("\xd9\xa1"); // CPython reads U+0661 as the number 1
    ASSERT_TRUE(arabic_one);
    EXPECT_EQ(std::get<std::string>(arabic_one->first), "\xd9\xa1");
    // A number beyond the int64 range fails the whole parse, both as first part and as index,
    // instead of falling back to text. The largest int64 value still parses.
    EXPECT_FALSE(parse_field_name("99999999999999999999"));
    EXPECT_FALSE(parse_field_name("a[99999999999999999999]"));
    auto max = parse_field_name("9223372036854775807");
    ASSERT_TRUE(max);
    EXPECT_EQ(std::get<std::int64_t>(max->first), 9223372036854775807LL);
}

TEST(FormatParse, SplitKeepsDoubledBracesAndCountsCharacters) {
    // Three entries come out: one for each doubled brace and one for the real field. The literal é
    // adds none, and the spec keeps its nested {w} as raw text.
    auto fields = split_format_fields("{{}}\xc3\xa9{0!r:>{w}}");
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_FALSE((*fields)[0].field_name);
    EXPECT_FALSE((*fields)[0].spec);
    EXPECT_EQ((*fields)[2].field_name, "0");
    EXPECT_EQ((*fields)[2].conversion, U'r');
    EXPECT_EQ((*fields)[2].spec, ">{w}");
    std::vector<std::string> names;
    // Unlike the split, this call goes into specs. An outer name comes before the names nested in
    // its spec, and those before the next field.
    ASSERT_TRUE(parse_format_field("{a:{b}}{c}", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// Builds 10,000 fields, each inside the spec of the one before, with all closing braces at the
// end. A parser that recursed once per level would take that many stack frames.
TEST(FormatParse, DeeplyNestedSpecsNeedNoDeepStack) {
    std::string t;
    for (int k = 0; k < 10000; ++k)
        t += "{a:";
    t += std::string(10000, '}');
    std::vector<std::string> names;
    ASSERT_TRUE(parse_format_field(t, names));
    EXPECT_EQ(names.size(), 10000u);
}

TEST(FormatParse, BraceSummary) {
    auto s = parse_brace_format("{} {} {0} {0} {1.x} {name[0]}");
    ASSERT_TRUE(s);
    // Plain {} and {0} fields show up only in the counts, while {1.x} and {name[0]}, which have
    // accessors, are kept in fields in source order.
    EXPECT_EQ(s->auto_count, 2u);
    EXPECT_EQ(s->explicit_count, 2u);
    ASSERT_EQ(s->fields.size(), 2u);
    EXPECT_EQ(field_name_text(s->fields[0]), "#1 .x");
    EXPECT_EQ(field_name_text(s->fields[1]), "'name [#0]");
    // {0} and {00} mean the same index but count as two. A spec or a conversion does not stop a
    // nameless field from being automatic.
    auto zeros = parse_brace_format("{0} {00} {:>3} {!r}");
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->explicit_count, 2u);
    EXPECT_EQ(zeros->auto_count, 2u);
    // An empty index and an unclosed brace both fail the entire template, with no partial summary.
    EXPECT_FALSE(parse_brace_format("{a[]}"));
    EXPECT_FALSE(parse_brace_format("{"));
}

// -------------------------------------------------------------------------------------
// printf-style templates

std::string percent_text(const PercentFormatResult& r) {
    // Gives the same three verdicts as the script: "U" with the position of an unsupported
    // character, "I" for an incomplete template, and "OK".
    if (const auto* e = std::get_if<PercentFormatError>(&r)) {
        if (const auto* u = std::get_if<PercentUnsupportedChar>(e))
            return "U " + std::to_string(u->index);
        return "I";
    }
    return "OK";
}

// The verdict of `template % args` against ours, with arguments that every
// conversion accepts: a tuple of ints, or (for a template with keys) a mapping that
// answers every key and also converts as a number.  Templates where CPython stops at
// an argument error before the scan ends are left out.
TEST(FormatParse, PercentVerdictsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    constexpr std::string_view kAlphabet = "%(a)*.5lsd-y";
    // The tuple of 40 values is far more than five characters can consume, so the TypeError about
    // unconverted arguments means that the template itself was read to its end and counts as "OK".
    // Any unforeseen ValueError becomes a "V" line, which percent_text cannot produce, so it fails
    // the comparison instead of passing unnoticed.
    const std::string verdict = R"(
import re
class U(int):
    pass
class M(dict):
    def __missing__(self, key): return U(65)
    def __index__(self): return 65
    def __float__(self): return 65.0
TUPLE = tuple(U(65) for _ in range(40))
def verdict(t):
    args = M() if '(' in t else TUPLE
    try:
        t % args
    except ValueError as e:
        m = re.search(r'at index (\d+)', str(e))
        if m:
            return 'U ' + m.group(1)
        return 'I' if str(e).startswith('incomplete format') else 'V ' + str(e)
    except TypeError as e:
        return 'OK' if str(e).startswith('not all arguments converted') else 'T'
    return 'OK'
)";
    // Twelve characters and lengths 0 to 5 make 271,453 templates.
    const auto templates = all_templates(kAlphabet, 5);
    const auto lines = cpython_verdicts(verdict, kAlphabet, 5);
    ASSERT_EQ(lines.size(), templates.size());
    std::size_t compared = 0, modified_percent = 0;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        if (lines[k] == "T")
            continue;
        // Named rule: a "%" conversion after a key, flag, width, precision or length
        // modifier ("%5%", "%(a)%") is accepted as "%%" is; CPython rejects it there.
        if (lines[k].starts_with("U ")) {
            // The reported index counts characters, which equals the string offset in this ASCII
            // alphabet. An unsupported character comes after the % that opened the conversion, so
            // at - 1 is valid. For "%5%" the index is 2 and the character before it is 5, so the
            // template is skipped.
            const std::size_t at = std::stoul(lines[k].substr(2));
            if (templates[k][at] == '%' && templates[k][at - 1] != '%') {
                ++modified_percent;
                continue;
            }
        }
        ++compared;
        ASSERT_EQ(percent_text(parse_percent_format(templates[k])), lines[k])
            << "template " << templates[k];
    }
    // Keeps the comparison meaningful: if skipped verdicts grew to a quarter of the templates, the
    // loop above could pass while checking too little. The second check shows that the named rule
    // really occurs.
    EXPECT_GT(compared, templates.size() * 3 / 4);
    EXPECT_GT(modified_percent, 0u);
}

TEST(FormatParse, PercentSummary) {
    struct Row {
        const char* tmpl;
        std::vector<std::string> keys;
        std::string positional;
        std::uint64_t arg_count;
    };
    // A star takes an argument without adding a type, so "%*.*f" needs three arguments but lists
    // only f; with a key, "%(a)*d" still counts one for its star. Parentheses balance inside a
    // key, which makes "a(b)c" a single key, and an empty key is kept. Length modifiers such as l
    // and L leave no trace in the types.
    const Row rows[] = {
        {"%s %d", {}, "sd", 2},
        {"100%%", {}, "", 0},
        {"%(a)s %(b)d %(a)r", {"a", "b"}, "", 0},
        {"%*.*f", {}, "f", 3},
        {"%(a)*d", {"a"}, "", 1},
        {"%(a(b)c)s", {"a(b)c"}, "", 0},
        {"%()s", {""}, "", 0},
        {"\xc3\xa9%ld %Lf", {}, "df", 2},
    };
    for (const Row& row : rows) {
        auto r = parse_percent_format(row.tmpl);
        ASSERT_TRUE(std::holds_alternative<PercentFormat>(r)) << row.tmpl;
        const auto& f = std::get<PercentFormat>(r);
        EXPECT_EQ(f.keys, row.keys) << row.tmpl;
        EXPECT_EQ(std::string(f.positional_types.begin(), f.positional_types.end()), row.positional)
            << row.tmpl;
        EXPECT_EQ(f.arg_count, row.arg_count) << row.tmpl;
    }
    auto repeated = std::get<PercentFormat>(parse_percent_format("%(a)s %(b)d %(a)r"));
    // The last use of a key decides its type: a appears with s and then with r, while keys lists
    // it once.
    EXPECT_EQ(repeated.key_types.at("a"), 'r');
    EXPECT_EQ(repeated.key_types.at("b"), 'd');
    // Positions count characters: the é before the fault is one.
    EXPECT_EQ(percent_text(parse_percent_format("\xc3\xa9%y")), "U 2");
}

} // namespace
} // namespace vexorin
