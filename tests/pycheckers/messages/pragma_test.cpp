#include <gtest/gtest.h>

#include "pycheckers/messages/pragma.h"

namespace vexorin {
namespace {

TEST(Pragma, FindValue) {
    struct Case {
        const char* comment;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"# tevlor: disable=unused-import", "disable=unused-import"},
        {"#tevlor:disable=C0103", "disable=C0103"},
        {"# xtevlor: disable=C0103", std::nullopt},
        {"# x_tevlor: disable", std::nullopt},
        {"# x-tevlor: disable=C0103", "disable=C0103"},
        {"# \xc3\xa9tevlor: disable=C0103", std::nullopt}, // a letter before the marker
        {"# \xc2\xbbtevlor: disable=C0103", "disable=C0103"},
        {"# tevlor:", std::nullopt},
        {"# tevlor:;x", std::nullopt},
        {"# tevlor:#x", std::nullopt},
        {"# tevlor:   ", " "},
        {"# note tevlor: disable=x", "disable=x"},
        {"# tevlor: disable=x ; because", "disable=x "},
        {"# tevlor: disable=x # tevlor: enable=y", "enable=y"},
        {"# note # tevlor: disable=x", "disable=x"},
        {"# mytevlor: a tevlor: disable=z", "disable=z"},
        {"code # tevlor: enable=a # tevlor: disable=b", "enable=a "},
        {"no hash tevlor: disable=x", std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = find_pragma(c.comment);
        // Stops on a mismatch, so that when m holds a value, c.value does too and can be
        // dereferenced.
        ASSERT_EQ(m.has_value(), c.value.has_value()) << c.comment;
        if (m)
            EXPECT_EQ(m->value, *c.value) << c.comment;
    }
    auto m = find_pragma("x = 1  # tevlor: disable=x ; y");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->hash_position, 7u);
    // The end is exclusive and lands on the ';' at offset 27, so the value keeps the space before
    // it.
    EXPECT_EQ(m->value_end, 27u);
}

TEST(Pragma, Tokens) {
    using K = PragmaTokenKind;
    using T = std::vector<PragmaToken>;
    // A keyword is split off the front of a longer word, and the rest becomes a message string.
    EXPECT_EQ(tokenize_pragma("disable-foo"),
              (T{{K::Keyword, "disable"}, {K::MessageString, "-foo"}}));
    EXPECT_EQ(tokenize_pragma("disable=W"),
              (T{{K::Keyword, "disable"}, {K::Assign, "="}, {K::MessageNumber, "W"}}));
    // A lone lower-case letter yields no token, unlike the capital W above.
    EXPECT_EQ(tokenize_pragma("disable=w"), (T{{K::Keyword, "disable"}, {K::Assign, "="}}));
    EXPECT_EQ(tokenize_pragma("C0103,unused-import"),
              (T{{K::MessageString, "C0103"}, {K::MessageString, "unused-import"}}));
    // The longest keyword wins: "disable-next" is not read as "disable" plus "-next".
    EXPECT_EQ(tokenize_pragma("disable-next=x"),
              (T{{K::Keyword, "disable-next"}, {K::Assign, "="}}));
    EXPECT_EQ(tokenize_pragma("xdisable=ab"),
              (T{{K::MessageString, "xdisable"}, {K::Assign, "="}, {K::MessageString, "ab"}}));
}

TEST(Pragma, Parse) {
    using E = PragmaError;
    struct Case {
        const char* value;
        std::vector<Pragma> pragmas;
        std::optional<PragmaError> error;
    };
    const Case cases[] = {
        {"disable=unused-import", {{{"unused-import"}, "disable"}}, std::nullopt},
        {" ", {}, E{E::UnrecognizedOption, ""}},
        {"disable", {}, E{E::InvalidPragma, "disable"}},
        {"disable=", {}, E{E::InvalidPragma, "disable"}},
        {"=x", {}, E{E::InvalidPragma, ""}},
        {"skip-file=x", {}, E{E::UnrecognizedOption, "skip-file"}},
        {"foo=bar", {}, E{E::UnrecognizedOption, "foo"}},
        {"disable x", {}, E{E::InvalidPragma, "disable"}},
        {"enable=ab disable=cd", {{{"ab"}, "enable"}, {{"cd"}, "disable"}}, std::nullopt},
        {"enable=a disable=cd", {}, E{E::InvalidPragma, "enable"}}, // a lone letter is no name
        {"enable=ab disable", {{{"ab"}, "enable"}}, E{E::InvalidPragma, "disable"}},
        {"disable-next=line-too-long", {{{"line-too-long"}, "disable-next"}}, std::nullopt},
        {"disable=C0103, W0611", {{{"C0103", "W0611"}, "disable"}}, std::nullopt},
        {"disable=C0103 W0611", {{{"C0103", "W0611"}, "disable"}}, std::nullopt},
        {"skip-file", {{{}, "skip-file"}}, std::nullopt},
        {"disable-all", {{{}, "disable-all"}}, std::nullopt},
        {"disable-msg=W1", {{{"W1"}, "disable-msg"}}, std::nullopt},
        {"skip-file enable=ab", {{{}, "skip-file"}, {{"ab"}, "enable"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        PragmaParse p = parse_pragma(c.value);
        EXPECT_EQ(p.pragmas, c.pragmas) << c.value;
        EXPECT_EQ(p.error, c.error) << c.value;
    }
}

} // namespace
} // namespace vexorin
