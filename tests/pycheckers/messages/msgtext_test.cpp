// Filling message templates: the hex and named slots match Python's "%" operator, an
// argument that already is its repr goes into a quoting slot as given, and sequences
// the filling does not know stay as written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"
#include "support/python.h"

namespace vexorin {
namespace {

std::string py_literal(std::string_view text) {
    std::string out = "bytes.fromhex('";
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : text) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "').decode()";
}

// Python's texts for a list of (template, operand) pairs, the operand a Python
// expression; one text per pair.
std::vector<std::string>
python_texts(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::ostringstream script;
    script << "import sys\nout = []\n";
    for (const auto& [templ, operand] : rows)
        script << "out.append(" << templ << " % " << operand << ")\n";
    script << "sys.stdout.buffer.write('\\0'.join(out).encode())\n";
    testing::RunResult r = testing::run_python(script.str());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t at; (at = r.out.find('\0', start)) != std::string::npos; start = at + 1)
        texts.push_back(r.out.substr(start, at - start));
    texts.push_back(r.out.substr(start));
    return texts;
}

TEST(MessageText, AgreesWithPythonPercentFormatting) {
    VEXORIN_REQUIRE_PYTHON();
    struct Case {
        std::string templ;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"Unused %s", {"os"}},
        {"Undefined variable %r", {"x"}},
        {"%r and %r", {"it's", "both ' and \""}},
        {"%r%r%r", {"\t", "\n\r\\", "\x01\x7f"}},
        {"%r %r %r %r", {"\u00e9", "\u00a0", "\u200b", "\U0001f600"}},
        {"%r", {"\u2028\ue000\U000e0001"}},
        {"100%% sure: %s%%", {"yes"}},
        {"%s args, %s", {"3", "\u00fcber"}},
        {"no placeholder", {}},
        {"'%s' in \"%s\"", {"a", "b"}},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Case& c : cases) {
        std::string operand = "(";
        for (const std::string& a : c.args)
            operand += py_literal(a) + ",";
        rows.push_back({py_literal(c.templ), operand + ")"});
    }
    const std::vector<std::string> expected = python_texts(rows);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(format_message_text(cases[i].templ, cases[i].args), expected[i])
            << cases[i].templ;
}

// Missing arguments fill nothing; what the filling does not know is copied as written,
// and an argument it cannot read as an integer goes into a hex slot unchanged.
TEST(MessageText, MissingArgumentsAndOtherSequences) {
    struct Case {
        const char* templ;
        std::vector<std::string> args;
        const char* want;
    };
    const Case cases[] = {
        {"%s", {}, ""},
        {"%r", {}, "''"},
        {"a %s b %r c %d", {"1"}, "a 1 b '' c "},
        {"50%", {}, "50%"},
        {"%c%%", {"1"}, "%c%"},
        {"%\u00e9", {}, "%\u00e9"},
        {"%s", {"a", "b"}, "a"},
        {"%d of %d", {"3", "4"}, "3 of 4"},
        // Not a slot the filling knows, or an argument a hex slot cannot read.
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_message_text(c.templ, c.args), c.want) << c.templ;
}

// A hex slot takes its integer as decimal text; the flags and width pad as Python does.
TEST(MessageText, HexAsPythonWritesIt) {
    VEXORIN_REQUIRE_PYTHON();
    struct Case {
        const char* templ;
        const char* decimal;
    };
    const Case cases[] = {
        {"(%#02x)", "65"},  {"(%#02x)", "0"}, {"(%#02x)", "1114111"},
        {"%#02x", "-5"},    {"%x", "255"},    {"%#x", "10"},
        {"%#05x", "1"},     {"%#05x", "-1"},  {"%05x", "171"},
        {"[%5x]", "171"},   {"[%#6x]", "-2"}, {"%#02x", "18446744073709551615"},
        {"%%%#02x%%", "7"},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Case& c : cases)
        rows.push_back({py_literal(c.templ), std::string("(") + c.decimal + ",)"});
    const std::vector<std::string> want = python_texts(rows);
    ASSERT_EQ(want.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(format_message_text(cases[i].templ, {cases[i].decimal}), want[i])
            << cases[i].templ << " " << cases[i].decimal;
}

// The messages that show a bad format character: its repr, its code point in hex and
// its index, against Python filling the same template.
TEST(MessageText, BadCharacterMessagesMatchPython) {
    VEXORIN_REQUIRE_PYTHON();
    struct Case {
        MsgIndex msg;
        const char* character;
        const char* code_point;
        const char* index;
    };
    const Case cases[] = {
        {msg::bad_format_character, "y", "121", "3"},
        {msg::bad_format_character, "'", "39", "0"},
        {msg::logging_unsupported_format, "\u00e9", "233", "12"},
        {msg::logging_unsupported_format, "\U0001f600", "128512", "1"},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Case& c : cases)
        rows.push_back(
            {py_literal(message_def(c.msg).text),
             "(" + py_literal(c.character) + ", " + c.code_point + ", " + c.index + ")"});
    const std::vector<std::string> want = python_texts(rows);
    ASSERT_EQ(want.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(message_text(c.msg, {c.character, c.code_point, c.index}), want[i])
            << c.character;
    }
}

// Named slots take the arguments in order, as Python fills them from a mapping.
TEST(MessageText, NamedSlotsInOrder) {
    VEXORIN_REQUIRE_PYTHON();
    struct Case {
        const char* templ;
        std::vector<std::string> args;
        const char* mapping;
    };
    const Case cases[] = {
        {"%(a)s and %(b)s", {"x", "y"}, "{'a': 'x', 'b': 'y'}"},
        {"%(long name)s!", {"\u00fcber"}, "{'long name': '\u00fcber'}"},
        {"%(q)r", {"it's"}, "{'q': \"it's\"}"},
        {"100%% %(n)s", {"4"}, "{'n': '4'}"},
        {"%(v)#02x", {"65"}, "{'v': 65}"},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Case& c : cases)
        rows.push_back({py_literal(c.templ), c.mapping});
    const std::vector<std::string> want = python_texts(rows);
    ASSERT_EQ(want.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(format_message_text(cases[i].templ, cases[i].args), want[i]) << cases[i].templ;
    const std::string flag_alias =
        message_text(msg::implicit_flag_alias, {"<Perm.RW: 3>", "<Perm.R: 1> (3 & 1 = 1)"});
    EXPECT_EQ(flag_alias,
              "Flag member <Perm.RW: 3> shares bit positions with <Perm.R: 1> (3 & 1 = 1)");
}

// A repr the code built itself fills a quoting slot bare; other arguments still quote.
TEST(MessageText, ArgumentAlreadyItsRepr) {
    struct Case {
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {message_text(msg::duplicate_key, {as_repr("1.5")}), "Duplicate key 1.5 in dictionary"},
        {message_text(msg::duplicate_value, {as_repr("'\\ud800'")}),
         "Duplicate value '\\ud800' in set"},
        {message_text(msg::redundant_unittest_assert, {"assertTrue", as_repr("b'a'")}),
         "Redundant use of assertTrue with constant value b'a'"},
        {message_text(msg::invalid_format_index, {as_repr("0"), "a[0]"}),
         "Using invalid lookup key 0 in format specifier 'a[0]'"},
        {message_text(msg::invalid_format_index, {"0", as_repr("a[0]")}),
         "Using invalid lookup key '0' in format specifier a[0]"},
        {format_message_text("%s=%r", {as_repr("'k'"), as_repr("v")}), "'k'=v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// A named template of the data file fills like a message's own.
TEST(MessageText, NamedTemplate) {
    const std::string got = format_message_text(message_template(MsgText::CannotImport),
                                                {"pkg.bad", "invalid syntax (bad.py, line 1)"});
    EXPECT_EQ(got, "Cannot import 'pkg.bad' due to 'invalid syntax (bad.py, line 1)'");
}

} // namespace
} // namespace vexorin
