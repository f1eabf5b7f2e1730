// The stub texts of the typing, enum, namedtuple, pathlib and numpy tips, and the
// field-name rules of namedtuple checked against CPython's collections.namedtuple.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pyast/embedded_data.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/brains/dispatch.h"
#include "pyinfer/brains/enum_call.h"
#include "pyinfer/brains/library_stubs.h"
#include "pyinfer/brains/namedtuple_class.h"
#include "pyinfer/brains/typing_alias.h"
#include "pyinfer/brains/typing_constructs.h"
#include "pyinfer/loading/extenders.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// A stub's Python source paired with the label that failure messages print and the size table
// looks up.
struct StubText {
    std::string name;
    std::string text;
};

// Gathers the stub texts in one list, so the size check and both parsers see the same strings. An
// embedded file that can't be found becomes an empty text, which then fails the size and non-empty
// checks instead of throwing here.
std::vector<StubText> stub_texts() {
    std::vector<StubText> out = {
        {"enum_meta", std::string(embedded_file("brains/enum_meta.py").value_or(""))},
        {"metaclass", typing_alias_stub_source("T")},
        {"class_getitem", std::string(CLASS_GETITEM_STUB)},
        {"typeddict", std::string(TYPEDDICT_STUB)},
        {"type", std::string(TYPE_CLASS_STUB)},
        {"pathlib", std::string(PATHLIB_STUB)},
        {"ndarray", std::string(ndarray_stub())},
    };
    // The name array and numpy_function_stub share one index, so entry i of the names labels stub
    // i.
    for (std::size_t i = 0; i < kNumpyFunctionNames.size(); ++i)
        out.push_back({std::string(kNumpyFunctionNames[i]), std::string(numpy_function_stub(i))});
    return out;
}

TEST(TypingStubs, SizesAndBothParsers) {
    const std::vector<StubText> stubs = stub_texts();
    // Exact byte counts, so an edit to one of these stubs must change its number here too. The
    // numpy function stubs have no entry and are only parsed.
    const std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"enum_meta", 783}, {"metaclass", 164}, {"class_getitem", 62}, {"typeddict", 37},
        {"type", 68},       {"pathlib", 30},    {"ndarray", 7323}};
    for (const auto& [name, size] : sizes) {
        // ASSERT_NE ends the test on an unknown name, because the next line dereferences the
        // iterator.
        auto it = std::find_if(stubs.begin(), stubs.end(), [&](auto& s) { return s.name == name; });
        ASSERT_NE(it, stubs.end());
        EXPECT_EQ(it->text.size(), size) << name;
    }
    // The template is 166 bytes with its one "{0}".
    EXPECT_EQ(typing_alias_stub_source("{0}").size(), 166u);
    // Filling in "T" swaps the three bytes of "{0}" for one, which is why "metaclass" is listed
    // above as 166 - 3 + 1 = 164 bytes.
    EXPECT_EQ(typing_alias_stub_source("T").find("class T(metaclass=Meta):"), 130u);
    nlohmann::json texts = nlohmann::json::array();
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        for (const StubText& s : stubs) {
            EXPECT_FALSE(s.text.empty()) << s.name;
            // Each text has to build as a module in our own parser here; the same strings are
            // collected for CPython's ast.parse below.
            EXPECT_TRUE(build_module_from_source(*g, s.text, "")) << s.name;
            texts.push_back(s.text);
        }
    });
    // The engine checks need no Python, so they come before this line.
    VEXORIN_REQUIRE_PYTHON();
    RunResult r = run_python("import ast, json, sys\n"
                             "for t in json.load(sys.stdin):\n"
                             "    ast.parse(t)\n"
                             "print('ok')\n",
                             {}, texts.dump());
    // "ok" is printed only after the loop has parsed every text. A syntax error ends the script
    // earlier, and its traceback shows up through r.err.
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST(TypingStubs, NdarrayMethodsInByteOrder) {
    const std::string text(ndarray_stub());
    std::vector<std::string> names;
    // Finds each method by a newline, exactly four spaces and "def ", so deeper definitions don't
    // match. The ++at steps off the current match; without it find would return the same position
    // forever.
    for (std::size_t at = 0; (at = text.find("\n    def ", at)) != std::string::npos; ++at) {
        // The searched text is 9 bytes long (1 newline, 4 spaces, 4 for "def "), so the name
        // starts at at + 9 and runs up to the opening parenthesis.
        const std::size_t start = at + 9;
        names.push_back(text.substr(start, text.find('(', start) - start));
    }
    ASSERT_EQ(names.size(), 105u); // the constructor, then the one-line methods
    EXPECT_EQ(names.front(), "__init__");
    // The constructor stands first whatever its name, so it is taken out before the order check.
    // The other 104 names must be sorted by byte, where "_" (0x5F) comes after capitals and before
    // small letters.
    names.erase(names.begin());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Counted after the erase, so "__init__" is not among the 48.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("__"); }),
              48);
}

TEST(TypingStubs, WordsAndIdentifiers) {
    // Besides space and tab, U+3000 and U+0085 separate words, and runs of separators at either
    // end give no empty words.
    EXPECT_EQ(split_words("  a\tb\u3000c\u0085d  "),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // U+001C does not separate words. The literal is cut in two because a \x escape takes every
    // hex digit that follows, so "\x1cb" would be read as one escape.
    EXPECT_EQ(split_words("a\x1c"
                          "b"),
              (std::vector<std::string>{"a\x1c"
                                        "b"}));
    EXPECT_TRUE(split_words(" \n ").empty());
    // Only a space causes a name to be dropped; "d\te" holds a tab and stays.
    EXPECT_EQ(drop_names_with_space({"a b", "c", "d\te"}), (std::vector<std::string>{"c", "d\te"}));
    // Letters and numerals outside ASCII count too: U+2167 may start a name and U+0661 may
    // continue one, while an empty text is refused.
    const std::vector<std::pair<std::string, bool>> idents = {
        {"x", true},    {"_x1", true},    {"1x", false},     {"", false},   {"caf\u00e9", true},
        {"a-b", false}, {"\u2167", true}, {"a\u0661", true}, {"a b", false}};
    for (const auto& [text, ok] : idents)
        EXPECT_EQ(is_identifier_text(text), ok) << text;
    // A bad name is replaced by an underscore and its position, counted from 0: the repeated "a"
    // at 1 becomes "_1", the keyword "def" at 2 "_2", "_b" at 3 "_3" and "1" at 4 "_4".
    EXPECT_EQ(rename_field_names({"a", "a", "def", "_b", "1"}),
              (std::vector<std::string>{"a", "_1", "_2", "_3", "_4"}));
}

TEST(TypingStubs, NamedtupleSourceText) {
    // Compares the whole generated text, including the comma that makes ('x',) a tuple and the
    // four spaces left after the last newline.
    EXPECT_EQ(namedtuple_class_source("P", {"x"}),
              "\nclass P(tuple):\n    __slots__ = ()\n    _fields = ('x',)\n"
              "    def _asdict(self):\n        return self.__dict__\n    @classmethod\n"
              "    def _make(cls, iterable, new=tuple.__new__, len=len):\n"
              "        return new(cls, iterable)\n    def _replace(self, x=None):\n"
              "        return self\n    def __getnewargs__(self):\n        return tuple(self)\n"
              "    x = property(lambda self: self[0], doc='Alias for field number 0')\n    ");
    // With no fields the tuple is written as () and _replace keeps a bare comma after self, which
    // Python accepts.
    const std::string none = namedtuple_class_source("P", {});
    EXPECT_NE(none.find("    _fields = ()\n"), std::string::npos);
    EXPECT_NE(none.find("def _replace(self, ):"), std::string::npos);
}

// One namedtuple case: the type name, the field names as one string or as a list,
// and rename.  A quirk row gives our own answer where CPython's differs.
struct NamedtupleCase {
    std::string type_name;
    std::optional<std::string> spec; // a field-names string
    std::vector<std::string> listed; // else a list of names
    bool rename = false;
    // Two levels of optional: an empty outer one means our answer must equal CPython's, and a
    // filled outer one with an empty inner one means we refuse the names.
    std::optional<std::optional<std::vector<std::string>>> quirk;
};

// Prepares the names as CPython does for a string: commas turn into spaces, then the text is
// split. A listed set of names skips both steps, so an empty name in a list survives to be judged.
std::optional<std::vector<std::string>> our_fields(const NamedtupleCase& c) {
    std::vector<std::string> names = c.listed;
    if (c.spec) {
        std::string text = *c.spec;
        std::replace(text.begin(), text.end(), ',', ' ');
        names = split_words(text);
    }
    return namedtuple_fields_checked(c.type_name, names, c.rename);
}

TEST(TypingStubs, NamedtupleFieldsAgreeWithCPython) {
    using Names = std::vector<std::string>;
    // The loops below give 14 specs x 5 type names x 2 rename settings = 140 cases, and the rows
    // added by hand bring the total to 151.
    std::vector<NamedtupleCase> cases;
    const std::vector<std::string> specs = {"x y",
                                            "x, y",
                                            "x,y",
                                            "x x",
                                            "_x",
                                            "x def",
                                            "",
                                            " , ",
                                            "a a def _b 1",
                                            "x\ty\nz",
                                            "caf\u00e9 \u00fcber",
                                            "a\u0661 b",
                                            "x _0 x",
                                            "1 2"};
    // Renaming applies to fields only, so "class" and "1P" are refused under both settings. "_P"
    // is fine as a type name, though a field may not start with an underscore.
    const std::vector<std::string> types = {"P", "class", "_P", "1P", "P\u00e9"};
    for (const std::string& t : types)
        for (const std::string& s : specs)
            for (bool rename : {false, true})
                cases.push_back({t, s, {}, rename, std::nullopt});
    for (bool rename : {false, true}) {
        cases.push_back({"P", std::nullopt, {"p", "q"}, rename, std::nullopt});
        cases.push_back({"P", std::nullopt, {"1", "2"}, rename, std::nullopt});
        // An empty name is no identifier, so this is refused without rename and gives "a", "_1",
        // "_2" with it.
        cases.push_back({"P", std::nullopt, {"a", "", "a"}, rename, std::nullopt});
    }
    // Names holding a space are dropped, not rejected or renamed.
    cases.push_back({"P", std::nullopt, {"a b", "c"}, false, Names{"c"}});
    // CPython would rename "a b" to "_0" and keep both fields, so this row differs from it just as
    // the refusal without rename does.
    cases.push_back({"P", std::nullopt, {"a b", "c"}, true, Names{"c"}});
    // Only White_Space separates words; CPython's split also cuts at U+001C..U+001F.
    const std::optional<std::optional<Names>> refused{std::optional<Names>()};
    // CPython sees two fields, "a" and "b"; here the text stays one word that is no identifier, so
    // it is refused.
    cases.push_back({"P",
                     "a\x1f"
                     "b",
                     {},
                     false,
                     refused});
    // The identifier test is Alphabetic/numeric, not XID: U+24B6 (CIRCLED LATIN
    // CAPITAL LETTER A, So) may start a name here, U+00B7 (Po) may continue one in
    // Python.
    cases.push_back({"P", "\u24b6", {}, false, Names{"\u24b6"}});
    cases.push_back({"P", "a\u00b7b", {}, false, refused});

    // A string spec is sent as a string and not as our split words, so that CPython does its own
    // splitting.
    nlohmann::json rows = nlohmann::json::array();
    for (const NamedtupleCase& c : cases)
        rows.push_back(
            {c.type_name, c.spec ? nlohmann::json(*c.spec) : nlohmann::json(c.listed), c.rename});
    VEXORIN_REQUIRE_PYTHON();
    RunResult r =
        run_python("import collections, json, sys\n"
                   "out = []\n"
                   "for t, f, rename in json.load(sys.stdin):\n"
                   "    try:\n"
                   "        out.append(list(collections.namedtuple(t, f, rename=rename)._fields))\n"
                   "    except (ValueError, TypeError):\n"
                   "        out.append(None)\n"
                   "print(json.dumps(out))\n",
                   {}, rows.dump());
    // Stops before the parse, since a failed script leaves no JSON to read. The size check after
    // it keeps expected[i] in step with cases[i].
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json expected = nlohmann::json::parse(r.out);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const NamedtupleCase& c = cases[i];
        const std::optional<Names> ours = our_fields(c);
        // Null stands for a refusal, while an empty array is an accepted tuple without fields, as
        // for the spec "". The two must not be mixed up.
        const std::optional<Names> theirs =
            expected[i].is_null() ? std::nullopt : std::optional(expected[i].get<Names>());
        // A quirk row must match our recorded answer and also still differ from CPython's, so a
        // row that no longer marks a difference fails instead of going stale.
        if (c.quirk) {
            EXPECT_EQ(ours, *c.quirk) << rows[i].dump();
            EXPECT_NE(ours, theirs) << "no longer a quirk: " << rows[i].dump();
        } else {
            EXPECT_EQ(ours, theirs) << rows[i].dump();
        }
    }
}

} // namespace
} // namespace vexorin::testing
