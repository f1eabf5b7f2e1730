/*
 * Checks the pieces behind the hint for a misspelled member: the full edit distance, the quicker
 * test for at most one edit, and the suffix that offers a candidate. The two distance functions
 * are held against each other on fixed and random texts. The last test looks up annotated names
 * through a class and its bases.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/typecheck/member.h"

namespace vexorin {
namespace {

using testing::CheckerFixture;
using testing::with_checker_module;

TEST(MemberEditDistance, CountsCodePoints) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // A swap of neighbours costs two edits ("ab" to "ba"), and a multi-byte letter counts as one:
    // "café" to "cafe" is 1 although é takes two bytes.
    const Case cases[] = {
        {"", "", 0},           {"", "abc", 3},    {"abc", "", 3},           {"colour", "color", 1},
        {"ab", "ba", 2},       {"x", "xy", 1},    {"kitten", "sitting", 3}, {"café", "cafe", 1},
        {"日本", "日本語", 1}, {"ab", "abcd", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(within_one_edit(c.a, c.b), c.distance <= 1) << c.a << " / " << c.b;
    }
}

// The one-pass test agrees with the full distance on every pair of short texts
// over a small alphabet with multi-byte letters.
TEST(MemberEditDistance, OnePassAgreesWithTwoRows) {
    const std::vector<std::string> letters = {"a", "b", "é", "日"};
    // The fixed seed gives the same pairs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto text = [&] {
        std::string s;
        // Lengths run from 0 to 4 letters, so empty texts are covered and close pairs are
        // frequent.
        for (int n = static_cast<int>(rng() % 5); n > 0; --n)
            s += letters[rng() % letters.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = text(), b = text();
        ASSERT_EQ(within_one_edit(a, b), edit_distance(a, b) <= 1) << a << " / " << b;
    }
}

TEST(MemberHintSuffix, FirstCandidateOneEditAway) {
    EXPECT_EQ(member_hint_suffix({"color"}, "colour"), "; maybe 'color'?");
    EXPECT_EQ(member_hint_suffix({"ba"}, "ab"), "");
    // Both candidates are one edit from "x"; list order decides, so "y" wins. An exact match, as
    // in the next case, is no hint.
    EXPECT_EQ(member_hint_suffix({"y", "xy"}, "x"), "; maybe 'y'?");
    EXPECT_EQ(member_hint_suffix({"x", "x"}, "x"), "");
    EXPECT_EQ(member_hint_suffix({}, "x"), "");
}

// A class that declares a name by annotation only excuses it; two classes that are
// each other's base still give an answer.
TEST(ClassDeclaresAnnotatedName, EndsOnBaseCycles) {
    with_checker_module("class A(B):\n    pass\nclass B(A):\n    pass\n", [](CheckerFixture& f) {
        const GNode a = f.nth(NodeKind::ClassDef, 0);
        const GNode b = f.nth(NodeKind::ClassDef, 1);
        EXPECT_FALSE(class_declares_annotated_name(f.graph, f.cache, a, "x"));
        EXPECT_FALSE(class_declares_annotated_name(f.graph, f.cache, b, "x"));
    });
    // B finds x through its base A, while y is a plain assignment without an annotation and does
    // not count.
    with_checker_module("class A:\n    x: int\n    y = 1\nclass B(A):\n    pass\n",
                        [](CheckerFixture& f) {
                            const GNode b = f.nth(NodeKind::ClassDef, 1);
                            EXPECT_TRUE(class_declares_annotated_name(f.graph, f.cache, b, "x"));
                            EXPECT_FALSE(class_declares_annotated_name(f.graph, f.cache, b, "y"));
                        });
}

} // namespace
} // namespace vexorin
